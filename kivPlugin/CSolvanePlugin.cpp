#include "kivPlugin/CSolvanePlugin.h"

#include "editor/Action.h"
#include "kivPlugin/InterfaceIds.h"
#include "kivPlugin/PassThroughMidiInput.h"
#include "kivPlugin/kzStreamInfo.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <cstring>

CSolvanePlugin::CSolvanePlugin(kivPlugin::CExternalInterfaceAdapter* adapter)
    : m_adapter(adapter)
    , m_streamInfo(std::make_unique<kzStreamInfo>())
{
    setId(kivPlugin::kPluginInstanceId);
    registerInterface(m_streamInfo.get(), m_streamInfo->getId());
}

CSolvanePlugin::~CSolvanePlugin() = default;

void CSolvanePlugin::release()
{
    delete this;
}

void CSolvanePlugin::idle()
{
    if (m_dspInterface)
        m_dspInterface->idle();
    if (m_assignments)
        m_assignments->idle();
    if (std::unique_ptr<Action> action = takeOldestDeferredAction())
        action->trigger();
}

void CSolvanePlugin::guiIdle()
{
    if (m_editorInterface)
        m_editorInterface->idle();
}

bool CSolvanePlugin::setChunk(std::uint32_t id, const void* data, int size)
{
    return m_dspInterface ? m_dspInterface->setData(id, data, size) : false;
}

void* CSolvanePlugin::getChunk(std::uint32_t id, int* size)
{
    if (!m_dspInterface)
        return nullptr;
    int length = 0;
    const void* data = m_dspInterface->getData(id, &length);
    if (!data || length <= 0)
        return nullptr;
    void* copy = std::malloc(static_cast<std::size_t>(length));
    if (!copy)
        return nullptr;
    std::memcpy(copy, data, static_cast<std::size_t>(length));
    if (size)
        *size = length;
    return copy;
}

bool CSolvanePlugin::isIncompatible()
{
    return m_incompatible.load(std::memory_order_relaxed);
}

void CSolvanePlugin::queueDeferredAction(Action* action)
{
    if (!action)
        return;
    // Actions run on the user-interface thread; one made on a state thread
    // moves there now, while this thread still owns it.
    QCoreApplication* const app = QCoreApplication::instance();
    if (app && !action->parent() && action->thread() == QThread::currentThread() && app->thread() != action->thread())
        action->moveToThread(app->thread());
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    m_deferredActions.emplace_back(action);
}

int CSolvanePlugin::deferredActionCount() const
{
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    return static_cast<int>(m_deferredActions.size());
}

std::unique_ptr<Action> CSolvanePlugin::takeOldestDeferredAction()
{
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    if (m_deferredActions.empty())
        return nullptr;
    std::unique_ptr<Action> action = std::move(m_deferredActions.front());
    m_deferredActions.pop_front();
    return action;
}
