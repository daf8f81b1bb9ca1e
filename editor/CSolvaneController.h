#pragma once

#include "editor/ActionRegistry.h"
#include "editor/AssignmentFiles.h"
#include "editor/MultiPurposeDisplay.h"
#include "editor/Page.h"
#include "kiv/Component.h"
#include "kiv/Node.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "kivPlugin/contracts/Interfaces.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class Action;
class BlurThread;
class QDataStream;
class QWidget;
class SolvaneContentInterface;

// The product family's editor-side controller node, "SV_Controller" below
// the root DSP's node: it owns the family's named actions (forms reach them
// as "./SV_Controller/<name>"), shows one page at a time in the page frame,
// keeps every page's last state and writes and reads the editor's page
// state for the host.
//
// On every page switch the page left stores its state here and the new
// page gets back the state its class had. A full-screen page gets a picture
// of the page frame as it was, and a blurred copy from a blur thread, which
// the controller waits for before it goes.
//
// Editor thread only.
class CSolvaneController : public QObject, public kiv::Node {
    Q_OBJECT

public:
    static constexpr const char* kNodeName = "SV_Controller";
    static constexpr const char* kProductName = "Ormel!2";
    // Stands for the default page action in triggerAction.
    static constexpr const char* kDefaultPageName = "_defaultpage_";
    static constexpr const char* kMissingContentPage = "MissingContentPage";

    // Nothing passed in is owned. With assignmentActions the node also
    // carries the assignment-file actions of the setup page (the editor's
    // node; a MIDI-learn menu's node has none), run on files, the
    // instance's; without files the node makes its own, which reads
    // "Last.kivMIDI" now. A node without files takes the startup snapshot.
    CSolvaneController(kiv::INode* parent, kiv::CInterfaceComponent* instance, kivPlugin::IDSPInterface* dsp,
        kivPlugin::IEditorAssignments* assignments, bool assignmentActions, AssignmentFiles* files = nullptr);
    // Shows no page (the shown page's state is kept), waits for the blur
    // threads, deletes the actions and leaves the parent node.
    ~CSolvaneController() override;

    // The page action, then the page states, as QDataStream writes a QString
    // and a QMap<QString, QByteArray>; nothing while no page is shown.
    virtual bool saveState(QDataStream& stream);
    // Shows the page of the stored page action, unless isPreset or the
    // missing-content page is shown, then replaces the page states, which
    // apply at each page's next showing. Only page actions run: a state
    // names no other command. True.
    virtual bool restoreState(QDataStream& stream, bool isPreset);
    // Takes the action; one registered under the same name before stops
    // running and goes with the node.
    virtual void registerAction(QString name, Action* action);
    // "_defaultpage_" stands for the default page action; an unknown name does nothing.
    virtual void triggerAction(QString name);

    IAttribute* getAttribute(std::string name) override;
    bool hasAttribute(std::string name) override;

    // Triggers the action by name from the next delivery of Qt's posted events.
    void showPageDelayed(QString name);
    // The text in the display line, when there is one.
    void showInfoText(QString text);

    // Shows a page for a registered creator action, which becomes the
    // current page action; null and nothing changed for another action.
    Page* createPage(Action* creator, QString pageClass);
    // Switches to a page of that class (an empty class only removes the
    // shown page); null when no page was made.
    Page* showPage(QString pageClass);
    void storePageState();

    // The blur thread's treatment of a full-screen page's background.
    static QImage blurImage(QImage picture);

    // The assignments as the last controller made found them, for a reset.
    static QByteArray startupAssignments();

    // Asks for a file and loads it; sets the loaded-from-file flag unless cancelled.
    void loadAssignmentsDialog(QWidget* parent);
    // Asks for a file name (".kivMIDI" appended when missing) and writes the
    // assignments there; failures are silent.
    void saveAssignmentsDialog(QWidget* parent);
    // See AssignmentFiles; nothing without assignment actions.
    void resetAssignments();
    const QString& assignmentFolder() const;
    const QString& defaultAssignmentFolder() const;
    bool loadedFromFile() const { return m_files && m_files->loadedFromFile(); }

    Page* currentPage() const { return m_page.data(); }
    const QString& currentPageClass() const { return m_pageClass; }
    const QString& currentPageAction() const { return m_pageAction; }
    const QString& defaultPageAction() const { return m_defaultPageAction; }
    void setDefaultPageAction(QString name) { m_defaultPageAction = std::move(name); }
    QWidget* pageFrame() const { return m_pageFrame; }
    void setPageFrame(QWidget* frame) { m_pageFrame = frame; }
    QWidget* footer() const { return m_footer; }
    void setFooter(QWidget* footer) { m_footer = footer; }
    MultiPurposeDisplay* display() const { return m_display; }
    void setDisplay(MultiPurposeDisplay* display) { m_display = display; }
    SolvaneContentInterface* contentOwner() const { return m_contentOwner; }
    void setContentOwner(SolvaneContentInterface* owner) { m_contentOwner = owner; }
    const QMap<QString, QByteArray>& pageStates() const { return m_pageStates; }
    Action* action(const QString& name) const { return m_actions.find(name); }
    const QString& productName() const { return m_productName; }
    kiv::CInterfaceComponent* instance() const { return m_instance; }
    kivPlugin::IDSPInterface* dspInterface() const { return m_dsp; }
    kivPlugin::IEditorAssignments* assignments() const { return m_assignments; }
    // Blur threads started and not yet deleted.
    int blurThreadCount();

Q_SIGNALS:
    void pageCreated();
    void pageAboutToBeDestroyed();

public Q_SLOTS:
    // Nothing in this instrument loads through it: its preset list loads
    // through the instrument controller.
    void loadItem(int callerId, QString path, int actionIndex);
    void onDelayTimer();

private:
    QImage pictureOfPageFrame() const;
    void startBlur(Page* page, const QImage& picture);
    void waitForBlurThreads();

    kiv::CInterfaceComponent* m_instance;
    kivPlugin::IDSPInterface* m_dsp;
    QPointer<Page> m_page;
    QString m_pageClass;
    QString m_pageAction;
    QString m_defaultPageAction;
    QString m_delayedAction;
    QPointer<QWidget> m_pageFrame;
    QPointer<QWidget> m_footer;
    QString m_productName;
    QPointer<MultiPurposeDisplay> m_display;
    SolvaneContentInterface* m_contentOwner = nullptr;
    kivPlugin::IEditorAssignments* m_assignments;
    QMap<QString, QByteArray> m_pageStates;
    ActionRegistry m_actions;
    AssignmentFiles* m_files = nullptr;
    std::unique_ptr<AssignmentFiles> m_ownFiles;
    QList<QPointer<BlurThread>> m_blurThreads;
};
