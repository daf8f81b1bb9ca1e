#pragma once

#include "editor/Notification.h"
#include "kivPlugin/contracts/DataIds.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "kzShell/kzQtGUI/Dispatcher.h"

#include <QString>

#include <cstdint>
#include <string>

class QObject;

// What the preset list offers the path notification: the current preset's
// path, handed over whenever the root DSP's preset path changes.
class PresetPathTarget {
public:
    virtual ~PresetPathTarget() = default;
    virtual void setCurrentPath(int callerId, const QString& path) = 0;
};

// The editor's notification hook of its Dispatcher: for the data ids the
// editor shows it makes the notification that puts the item into the bound
// widget; for any other id none, and the Dispatcher then reads the target
// part as an attribute path.
//
//   162-165 category names   TextNotification          push button
//   166-169 patch names      TextNotification          frame
//   182-187 levels           FloatValueNotification    meter
//   3000 preset name         PartNameNotification      push button
//   3001 preset path         PathNotification          the preset list
//   'fx1c', 'fx2c' captions  DynamicTextNotification   knob
class NotificationFactory : public UserNotificationFactory {
public:
    static constexpr int kPresetPathId = static_cast<int>(kivPlugin::kPresetPathId);
    static constexpr int kPresetNameId = static_cast<int>(kivPlugin::kPresetNameId);
    static constexpr int kFirstCategoryId = 162;
    static constexpr int kFirstPatchNameId = 166;
    static constexpr int kFirstLevelId = 182;
    static constexpr int kLastLevelId = 187;
    static constexpr int kPartCount = 4;
    // A category's part patch parameter lies this far above its data id.
    static constexpr int kCategoryToPatchParameter = 4;
    // Preset name buttons keep this much of their width free of text.
    static constexpr int kNameMargin = 40;

    // A new notification holding (source, id, widget), or null for an id the
    // editor does not show. The target text is not read.
    Notification* createNotification(
        QObject* widget, std::string target, kivPlugin::IDSPInterface* source, int id) override;

    // What every notification of the factory holds; nothing is owned.
    class BaseNotification : public Notification {
    public:
        BaseNotification(kivPlugin::IDSPInterface* source, int id, QObject* widget);

        kivPlugin::IDSPInterface* source() const { return m_source; }
        int id() const { return m_id; }
        QObject* widget() const { return m_widget; }

    protected:
        // The text item up to its first zero byte, as UTF-8; empty when the
        // item is missing or has no bytes.
        QString readText(std::uint32_t id) const;

    private:
        kivPlugin::IDSPInterface* m_source;
        int m_id;
        QObject* m_widget;
    };

    // A category name on a part's load button, a patch name on a part's name frame.
    class TextNotification : public BaseNotification {
    public:
        using BaseNotification::BaseNotification;
        bool trigger() override;
        // The load button's form of a category name "NNNN rest": numbers
        // above 27 count from 28 (54 and 55 swap places) in three figures.
        static QString categoryButtonText(const QString& name);
    };

    // A level into a meter.
    class FloatValueNotification : public BaseNotification {
    public:
        using BaseNotification::BaseNotification;
        bool trigger() override;
    };

    // The preset name on the patch name button, shortened in the middle.
    class PartNameNotification : public BaseNotification {
    public:
        using BaseNotification::BaseNotification;
        bool trigger() override;
    };

    // An effect knob's caption: the second knob of an effect reads the
    // second caption, every other knob the first; a knob without one hides.
    class DynamicTextNotification : public BaseNotification {
    public:
        using BaseNotification::BaseNotification;
        bool trigger() override;
        // The data item a knob of that name reads for the change id.
        static std::uint32_t captionId(int changeId, const QString& objectName);
    };

    // The preset path into the preset list.
    class PathNotification : public BaseNotification {
    public:
        using BaseNotification::BaseNotification;
        bool trigger() override;
        int callerId = 0;
    };
};
