#pragma once

#include "editor/SolvaneContentInterface.h"
#include "kiv/Component.h"
#include "kiv/Node.h"
#include "kivPlugin/contracts/Interfaces.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

class NotificationFactory;
class Router;

// The instrument's controller node, the child "OrmelController" of the root
// DSP node: it finds the content folder in the per-user settings and opens
// the content archive into the root DSP when it is made. It is also the
// component the plug-in instance answers under ids 5 and 6 (an empty program
// list until the preset list exists) and keeps the fields the instance
// fills. It owns no actions and keeps no presets yet.
class Ormel2Controller : public QObject,
                         public SolvaneContentInterface,
                         public kiv::Node,
                         public kiv::CInterfaceComponent,
                         public kivPlugin::IProgramListInterface,
                         public kivPlugin::IProgramChangeInterface {
    Q_OBJECT

public:
    static constexpr const char* kNodeName = "OrmelController";
    static constexpr const char* kContentFileName = "Ormel2.big";
    static constexpr const char* kContentListingName = "content.txt";

    // Loads the content of the folder kept under contentSettingsKey (by
    // default the Program Files folder's Kivvora/Ormel!2) into the root DSP
    // node, when that node offers kivPlugin::IRootContent. Settings files
    // that are not regular files (a FIFO would hold the host until a writer
    // came) are not read: the default folder is used.
    Ormel2Controller(kiv::INode* rootDspNode, kiv::CInterfaceComponent* instance);
    ~Ormel2Controller() override;

    // Opens folder + "Ormel2.big" into the root DSP's content and rebuilds
    // its content lists; false when the file is missing or does not open.
    // With the content's debug flag set, also writes "content.txt" into the
    // current folder. Changes neither the settings nor contentMissing.
    bool loadContent(const QString& folder) override;
    QString contentSettingsKey() override { return QStringLiteral("Content"); }
    // Whether the content failed to load when the controller was made.
    bool contentMissing() const { return m_contentMissing; }

    kiv::CInterfaceComponent* instance() const { return m_instance; }
    void setRouter(Router* router) { m_router = router; }
    Router* router() const { return m_router; }
    void setEditor(QObject* editor) { m_editor = editor; }
    QObject* editor() const { return m_editor; }
    void setNotificationFactory(NotificationFactory* factory) { m_notificationFactory = factory; }
    NotificationFactory* notificationFactory() const { return m_notificationFactory; }
    // The widget that shows the preset path; null until something gives one.
    void setDisplayWidget(QObject* widget) { m_displayWidget = widget; }
    QObject* displayWidget() const { return m_displayWidget; }

    // The part-load menu last shown: owned, without a Qt parent; a new one
    // replaces and deletes the previous one.
    void setPartLoadMenu(QMenu* menu);
    QMenu* partLoadMenu() const { return m_partLoadMenu; }
    // The preset menu: made once with the editor as its Qt parent, which may
    // delete it before the controller goes, hence the guarded pointer.
    void setPatchMenu(QMenu* menu) { m_patchMenu = menu; }
    QMenu* patchMenu() const { return m_patchMenu; }

    // Loads the preset named "Default"; false: there is no preset list yet.
    bool loadDefaultPreset() { return false; }

    int getProgramCount() override { return 0; }
    bool getProgramName(unsigned int index, char* buffer, unsigned int* size) override;
    bool getProgramFullName(unsigned int index, char* buffer, unsigned int* size) override;
    void setProgram(unsigned int) override { }
    int getProgram() override { return -1; }

    // The last MIDI program number received, -1 before any.
    int lastProgram() const { return m_lastProgram; }

public Q_SLOTS:
    // A MIDI program change from the assignment table; the preset list steps
    // with the direction of the numbers once it exists.
    void programChange(int index);

private:
    kivPlugin::IRootContent* m_rootContent;
    bool m_contentMissing = false;
    kiv::CInterfaceComponent* m_instance;
    Router* m_router = nullptr;
    QObject* m_editor = nullptr;
    NotificationFactory* m_notificationFactory = nullptr;
    QObject* m_displayWidget = nullptr;
    int m_lastProgram = -1;
    QPointer<QMenu> m_partLoadMenu;
    QPointer<QMenu> m_patchMenu;
};
