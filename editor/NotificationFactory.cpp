#include "editor/NotificationFactory.h"

#include "editor/Notification.h"

Notification* NotificationFactory::createNotification(
    QObject* widget, std::string, kivPlugin::IDSPInterface* dsp, int id)
{
    return id == kPresetPathId ? new Notification(dsp, id, widget) : nullptr;
}
