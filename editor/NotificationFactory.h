#pragma once

#include "kivPlugin/contracts/DataIds.h"
#include "kivPlugin/contracts/Interfaces.h"

#include <string>

class Notification;
class QObject;

// Stand-in for the editor's notification factory. Like the editor's own it
// gives a notification only for the preset path (data id 3001).
class NotificationFactory {
public:
    static constexpr int kPresetPathId = static_cast<int>(kivPlugin::kPresetPathId);

    virtual ~NotificationFactory() = default;

    // A new notification the caller owns, or null for an id it does not show.
    virtual Notification* createNotification(
        QObject* widget, std::string target, kivPlugin::IDSPInterface* dsp, int id);
};
