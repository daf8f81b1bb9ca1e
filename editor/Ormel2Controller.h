#pragma once

#include "Libs/kivPresetBrowser/src/PresetBrowserInterfaces.h"
#include "editor/ActionRegistry.h"
#include "editor/SolvaneContentInterface.h"
#include "kiv/Component.h"
#include "kiv/Node.h"

#include <QMap>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <vector>

class Action;
class NotificationFactory;
class PresetBrowser;
class QAction;
class QWidget;
class Router;
class kzDSP;

namespace kivPlugin {
class IDSPInterface;
class IRootContent;
} // namespace kivPlugin

// The instrument's controller node, the child "OrmelController" of the root
// DSP node. When made it opens the content archive of the folder kept in the
// per-user settings into the root DSP, registers the instrument's named
// actions (found as attributes: "./OrmelController/SavePatch") and scans the
// preset folder. It loads and saves preset files, builds the part-load menu,
// and is the program list and program change component (ids 5 and 6) that
// the plug-in instance answers. User-interface thread, except setProgram
// and the program-list queries, which the host may make from its threads.
class Ormel2Controller : public QObject,
                         public SolvaneContentInterface,
                         public kiv::Node,
                         public kivPresetBrowser::ProgramChangeDefaultImpl,
                         public kivPresetBrowser::ProgramListDefaultImpl,
                         public kivPresetBrowser::LoadDefaultPresetImpl,
                         public kiv::CInterfaceComponent {
    Q_OBJECT

public:
    static constexpr const char* kNodeName = "OrmelController";
    static constexpr const char* kContentFileName = "Ormel2.big";
    static constexpr const char* kContentListingName = "content.txt";
    static constexpr const char* kProductName = "Ormel!2";
    static constexpr const char* kPresetExtension = ".tfx";
    static constexpr const char* kPresetFolderName = "Presets";
    // The part rows the part-load menu sets: category and patch of part A;
    // parts B to D follow.
    static constexpr int kFirstCategoryRow = 162;
    static constexpr int kFirstPatchRow = 166;
    // The part-load menu's "None": no category, the patch row's top.
    static constexpr int kNoCategory = -1;
    static constexpr int kNoPatch = 127;

    // Loads the content of the folder kept under contentSettingsKey (by
    // default the Program Files folder's Kivvora/Ormel!2) into the root DSP
    // node, when that node offers kivPlugin::IRootContent. Settings files
    // that are not regular files (a FIFO would hold the host until a writer
    // came) are not read: the default folder is used. instance is the
    // plug-in instance (its chunks travel in the preset files).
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

    // Takes the action; one registered before under the same name stops
    // running and is deleted with the controller.
    virtual void registerAction(QString name, Action* action);
    // An unknown name does nothing.
    virtual void triggerAction(QString name);
    Action* action(const QString& name) const { return m_actions.find(name); }
    IAttribute* getAttribute(std::string name) override;
    bool hasAttribute(std::string name) override;

    PresetBrowser* getPresetBrowser() override { return m_presetBrowser; }
    PresetBrowser* presetBrowser() const { return m_presetBrowser; }
    // The preset folder, ending with '/'; empty when none was found.
    const QString& presetFolder() const { return m_presetFolder; }

    kiv::CInterfaceComponent* instance() const { return m_instance; }
    kzDSP* rootDsp() const { return m_rootDsp; }
    void setRouter(Router* router) { m_router = router; }
    Router* router() const { return m_router; }
    void setEditor(QObject* editor) { m_editor = editor; }
    QObject* editor() const { return m_editor; }
    void setNotificationFactory(NotificationFactory* factory) { m_notificationFactory = factory; }
    NotificationFactory* notificationFactory() const { return m_notificationFactory; }
    // The object the instance binds the preset path (3001) to: the preset
    // list unless something gives another.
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

    // Builds the part-load menu of the content's patch banks for part and
    // pops it up at globalPos without waiting.
    void showPartLoadMenu(QPoint globalPos, int part);
    // Saves a preset: Shift held overwrites the current preset's file, else
    // the save dialog asks; button parents the dialogs.
    void saveSettings(QWidget* button);

    // The last MIDI program number received, -1 before any.
    int lastProgram() const { return m_lastProgram; }

Q_SIGNALS:
    void partLoaded();

public Q_SLOTS:
    // Applies the preset file presetFolder + path (relative, with extension).
    void loadItem(int callerId, QString path, int actionIndex);
    // A MIDI program change: a rising number steps to the next preset, a
    // falling one to the previous (127 then 0 rises, 0 then 127 falls).
    void programChange(int index);

private Q_SLOTS:
    void loadPart(QAction* action);

private:
    void registerActions();
    void setPresetName(const QString& name);
    kivPlugin::IDSPInterface* routerDsp() const;

    kzDSP* m_rootDsp;
    kivPlugin::IRootContent* m_rootContent;
    bool m_contentMissing = false;
    ActionRegistry m_actions;
    QPointer<QMenu> m_partLoadMenu;
    QPointer<QMenu> m_patchMenu;
    QObject* m_editor = nullptr;
    PresetBrowser* m_presetBrowser = nullptr;
    Router* m_router = nullptr;
    kiv::CInterfaceComponent* m_instance;
    QString m_presetFolder;
    NotificationFactory* m_notificationFactory = nullptr;
    QObject* m_displayWidget = nullptr;
    int m_lastProgram = -1;
};
