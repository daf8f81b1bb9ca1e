/*
 * Builds one plug-in instance in two steps, each on demand: queryInterface starts the DSP side or
 * the editor when its id is first asked for, and the base class then answers from what was
 * registered. The DSP side comes first, because the editor and the controller bind to the Router
 * and the root DSP. m_building marks a build in progress, so that nested queries don't start
 * another. The destructor detaches and releases the editor, deletes the controller and releases
 * the Router, in that order.
 */
#include "kivPlugin/Ormel2Plugin.h"

#include "editor/AssignmentFiles.h"
#include "editor/CSolvaneController.h"
#include "editor/Notification.h"
#include "editor/NotificationFactory.h"
#include "editor/Ormel2Controller.h"
#include "editor/Ormel2GUI.h"
#include "kivPlugin/RootDsp.h"
#include "kivPlugin/Router.h"
#include "kivPlugin/contracts/DataIds.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "kivPlugin/contracts/kzStreamInfo.h"
#include "kivPlugin/gdl_InstanceAssignments.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "parameters/R7ObserverChain.h"

#include <QApplication>

namespace {

// A missing application and a plain QCoreApplication both end in null here, so both count as "no
// widgets".
bool hasWidgetApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

kivPlugin::CPlugin* createOrmel2Plugin(kivPlugin::CExternalInterfaceAdapter* adapter)
{
    return new Ormel2Plugin(adapter);
}

// A namespace-scope object: its constructor runs during static initialisation, so no other code
// has to call it.
const kiv::CFactoryRegistration<kivPlugin::PluginFactory> initPluginInstanceFactory(
    "KIVPluginInstance", &createOrmel2Plugin);

} // namespace

Ormel2Plugin::Ormel2Plugin(kivPlugin::CExternalInterfaceAdapter* adapter)
    : CSolvanePlugin(adapter)
{
    registerInterface(this, kivPlugin::kPostInitId);
}

Ormel2Plugin::~Ormel2Plugin()
{
    // Null when no widget application was present during either build; then there is nothing to
    // save.
    if (m_assignmentFiles)
        m_assignmentFiles->saveLast();
    // The keeper lets go first, so it isn't left with a pointer to the editor released below.
    m_editorState.setEditor(nullptr);
    if (m_editor) {
        // Clears the Router's Dispatcher only if it is this editor's; one set by someone else
        // stays.
        if (m_router && m_router->dispatcher() == m_editor->dispatcher())
            m_router->setDispatcher(nullptr);
        if (m_controller) {
            // The controller outlives the editor by a few lines and must not keep pointers into
            // it.
            m_controller->setEditor(nullptr);
            m_controller->setNotificationFactory(nullptr);
        }
        m_editorInterface = nullptr;
        Ormel2GUI* const editor = m_editor;
        // Cleared before the release, so a call that comes back meanwhile finds no editor.
        m_editor = nullptr;
        static_cast<kivPlugin::IShellGUIInterface*>(editor)->release();
    }
    delete m_controller;
    m_controller = nullptr;
    if (m_router) {
        m_dspInterface = nullptr;
        Router* const router = m_router;
        m_router = nullptr;
        m_rootDsp = nullptr;
        // Router::release deletes the Router, whose destructor releases the root DSP. That is why
        // m_rootDsp is only cleared above and not deleted.
        static_cast<kivPlugin::IDSPInterface*>(router)->release();
    }
}

kiv::CInterfaceComponent* Ormel2Plugin::queryInterface(const int& id)
{
    // A query made while a side is being built answers what is registered so
    // far; it never starts a second build.
    if (!m_building) {
        // The null checks make each build happen once. An editor build refused for want of a
        // widget application leaves m_editor null, so a later query tries again.
        if (id == kivPlugin::kDspInterfaceId && !m_router)
            buildDspSide();
        else if (id == kivPlugin::kEditorId && !m_editor)
            buildEditor();
    }
    return CSolvanePlugin::queryInterface(id);
}

void Ormel2Plugin::idle()
{
    CSolvanePlugin::idle();
    if (m_controller)
        m_controller->applyPendingProgram();
}

void Ormel2Plugin::buildDspSide()
{
    m_building = true;
    m_router = new Router();

    auto* const parent = dynamic_cast<kivPlugin::IDSPParentInterface*>(m_adapter);
    auto* const automation = kiv::queryInterfaceAs<kivPlugin::IAutomationInterface>(this, kivPlugin::kAutomationId);
    // The parent is null when the adapter doesn't implement that interface; createRootDsp accepts
    // this.
    m_rootDsp = kivPlugin::createRootDsp(parent, m_streamInfo.get(), automation);
    m_rootDsp->setName("Ormel2");

    // Ownership passes to the Router here. It must precede the next line, since a Router without a
    // root DSP reports 0 parameters and the state list would stay empty.
    m_router->setRootDsp(m_rootDsp);
    m_router->growAutomationStates(m_router->getParameterCount(false));

    if (Kiv::R7::R7ObserverChain* chain = Kiv::R7::R7ObserverChain::install(m_rootDsp))
        chain->add(m_router);

    // The assignment table receives the address of this cell, not the node pointer itself, so the
    // cell is kept as a member.
    m_rootNodeCell = std::make_unique<kiv::INode*>(m_rootDsp);
    m_router->setAutomation(automation);

    m_controller = new Ormel2Controller(m_rootDsp, this);
    m_controller->setRouter(m_router);
    registerInterface(m_controller, kivPlugin::kProgramListId);
    registerInterface(m_controller, kivPlugin::kProgramChangeId);

    m_dspInterface = m_router;

    auto* const rootAssignments = dynamic_cast<kivPlugin::IRootAssignments*>(m_rootDsp);
    m_assignments =
        std::make_unique<gdl_InstanceAssignments>(parent, m_router, m_rootDsp, m_rootNodeCell.get(), rootAssignments);
    // The defaults go into the table before the root DSP is pointed at it.
    if (rootAssignments) {
        rootAssignments->addDefaultAssignments(m_assignments.get());
        rootAssignments->setAssignments(m_assignments.get());
    }
    QObject::connect(
        m_assignments.get(), &InstanceAssignments::programChange, m_controller, &Ormel2Controller::programChange);

    // Registered only now that the Router is wired, so a query made during the build can't obtain
    // it half-connected.
    registerInterface(m_router, kivPlugin::kDspInterfaceId);
    registerInterface(dynamic_cast<kiv::CInterfaceComponent*>(m_rootDsp), kivPlugin::kRootDspId);
    registerInterface(m_assignments.get(), m_assignments->getId());
    if (auto* const content = dynamic_cast<kivPlugin::IRootContent*>(m_rootDsp))
        content->startLoadWorker();
    m_building = false;
    // As early as the editor used to read them, which was at once.
    if (hasWidgetApplication())
        makeAssignmentFiles();
}

void Ormel2Plugin::makeAssignmentFiles()
{
    // Relies on the assignment table being registered already, so call this only after
    // buildDspSide.
    auto* const table = kiv::queryInterfaceAs<kivPlugin::IEditorAssignments>(this, kivPlugin::kMidiInputId);
    m_assignmentFiles = std::make_unique<AssignmentFiles>(table, QLatin1String(CSolvaneController::kProductName));
}

kivPlugin::IShellGUIInterface* Ormel2Plugin::builtEditor()
{
    return m_editor;
}

bool Ormel2Plugin::canBuildEditor()
{
    return m_editor || hasWidgetApplication();
}

void Ormel2Plugin::buildEditor()
{
    // Widgets need a widget application; a host that runs only Qt's core
    // gets no editor.
    if (!hasWidgetApplication())
        return;
    // The editor asks for the Router; the DSP side must exist before it does.
    if (!m_router)
        buildDspSide();
    if (!m_assignmentFiles)
        makeAssignmentFiles(); // the application came after the DSP side
    // Set after buildDspSide, which clears the flag when it ends; set any earlier, it would be
    // lost.
    m_building = true;
    m_editor = new Ormel2GUI(this, m_assignmentFiles.get());
    registerInterface(m_editor, m_editor->getId());
    m_editorInterface = m_editor;

    NotificationFactory* const factory = m_editor->notificationFactory();
    Dispatcher* const dispatcher = m_editor->dispatcher();
    // The editor connects its Dispatcher's gestures to the Router's slots;
    // the Router keeps the Dispatcher for its lock and automation states.
    m_router->setDispatcher(dispatcher);
    m_controller->setEditor(m_editor);
    m_controller->setNotificationFactory(factory);

    if (QObject* const widget = m_controller->displayWidget()) {
        // The preset path and name: shown by the controller's display widget.
        for (const std::uint32_t id : {kivPlugin::kPresetPathId, kivPlugin::kPresetListId}) {
            if (Notification* notification = factory->createNotification(widget, "user:", m_rootDsp, id))
                dispatcher->bindParameter(widget, m_rootDsp, id, notification);
        }
    }
    m_building = false;
    // Comes last, so the keeper receives an editor that is already connected to the Router and the
    // controller.
    m_editorState.setEditor(m_editor);
}

bool Ormel2Plugin::postInit()
{
    // True means the load was requested, not that it succeeded.
    if (!m_controller)
        return false;
    m_controller->loadDefaultPreset();
    return true;
}
