#include "kzShell/kzQtGUI/Dispatcher.h"

#include "editor/Notification.h"

#include <algorithm>

Dispatcher::Dispatcher(kzDSP* root, QObject* parent) : QObject(parent), m_root(root) {}

Dispatcher::~Dispatcher()
{
    disconnectObject(nullptr);
}

void Dispatcher::sendAutomationState(kivPlugin::IDSPInterface*, int, int) {}

void Dispatcher::refreshAllConnections() {}

void Dispatcher::bindParameter(QObject* widget, kivPlugin::IDSPInterface* dsp, int id, Notification* notification)
{
    if (!widget) {
        delete notification;
        return;
    }
    m_dataBindings.push_back({widget, dsp, id, notification});
    connect(widget, &QObject::destroyed, this, &Dispatcher::disconnectObject, Qt::UniqueConnection);
}

void Dispatcher::disconnectObject(QObject* obj)
{
    auto gone = [obj](const DataBinding& binding) { return !obj || binding.widget == obj; };
    for (DataBinding& binding : m_dataBindings) {
        if (gone(binding)) {
            delete binding.notification;
            binding.notification = nullptr;
        }
    }
    m_dataBindings.erase(std::remove_if(m_dataBindings.begin(), m_dataBindings.end(), gone), m_dataBindings.end());
}

void Dispatcher::disableNotify()
{
    m_notifyEnabled = false;
}

void Dispatcher::enableNotify()
{
    m_notifyEnabled = true;
    refreshAllConnections();
}
