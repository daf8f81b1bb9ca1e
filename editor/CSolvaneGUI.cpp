/*
 * Connects the plug-in's editor window to its DSP, its controller and the host. User edits travel
 * from the Dispatcher's signals to the Router's slots, while host calls for parameters and
 * automation go straight to the Router. State and compatibility calls may come from any thread:
 * those arriving off the editor thread are queued through m_relay, whose thread counts as the
 * editor's. The constructor has to run on that thread, and the destructor takes the parts down in
 * an order their dependencies require.
 */
#include "editor/CSolvaneGUI.h"

#include "editor/CSolvaneController.h"
#include "editor/CSolvaneMidiLearn.h"
#include "editor/PageActions.h"
#include "editor/QDataStreamQt43.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "kzShell/kzQtGUI/ChildPainter.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/ParameterConnection.h"
#include "kzShell/kzQtGUI/kzApplication.h"
#include "kzShell/kzQtGUI/kzContextMenu.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzModalDialogs.h"
#include "kzShell/kzQtGUI/kzWidgetSupport.h"
#include "parameters/kzDSP.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

using kivPlugin::IDSPInterface;

// The Dispatcher's signals and the Router's slots they reach.
struct RouterLink {
    const char* signal;
    const char* slot;
};

// The signatures are matched as text, so each must equal the declaration, argument types included.
// The last slot takes only two of its signal's three arguments, as Qt allows for trailing ones.
const RouterLink kRouterLinks[] = {
    {"beginValueChange(kivPlugin::IDSPInterface*,long)", "touchParameter(kivPlugin::IDSPInterface*,long)"},
    {"valueChanged(kivPlugin::IDSPInterface*,long,float)", "editParameter(kivPlugin::IDSPInterface*,long,float)"},
    {"endValueChange(kivPlugin::IDSPInterface*,long)", "releaseParameter(kivPlugin::IDSPInterface*,long)"},
    {"stateChanged()", "activateCompareLight()"},
    {"automationStateRequested(kivPlugin::IDSPInterface*,long)",
        "resendAutomationState(kivPlugin::IDSPInterface*,long)"},
    {"someValueChanged(kivPlugin::IDSPInterface*,long,float)", "onSomeValueChanged(kivPlugin::IDSPInterface*,long)"},
};

// Serves both as the name of the action and as the class of the page it creates.
constexpr const char* kIncompatibleSettingsPage = "IncompatibleSettingsPage";

// P1_LO_KEY, P1_HI_KEY .. P4_LO_KEY, P4_HI_KEY.
constexpr long kKeyRangeParameters[] = {20, 21, 45, 46, 70, 71, 95, 96};

} // namespace

bool SVGUIInterProcess::restoreState(QByteArray bytes, bool isPreset)
{
    // A queued call arrives here on the editor thread, so the editor's restoreState() now takes
    // its direct path instead of queuing again.
    return editor->restoreState(bytes.constData(), static_cast<long>(bytes.size()), isPreset);
}

CSolvaneGUI::CSolvaneGUI(kiv::CInterfaceComponent* instance, AssignmentFiles* files)
    : kiv::QtGui(nullptr, Qt::FramelessWindowHint | Qt::CustomizeWindowHint)
    , m_instance(instance)
{
    setFocusPolicy(Qt::ClickFocus);
    hide();
    setId(kivPlugin::kEditorId);

    auto* const dsp = kiv::queryInterfaceAs<IDSPInterface>(instance, kivPlugin::kDspInterfaceId);
    // The instance's DSP counts as a Router only if it both maps host parameters and is a QObject.
    // Otherwise m_router stays null, and parameter calls from the host have no effect.
    QObject* const router = dynamic_cast<kivPlugin::IHostParameterMap*>(dsp) ? dynamic_cast<QObject*>(dsp) : nullptr;
    m_router = router ? dsp : nullptr;
    m_assignments = kiv::queryInterfaceAs<kivPlugin::IEditorAssignments>(instance, kivPlugin::kMidiInputId);
    m_automation = kiv::queryInterfaceAs<kivPlugin::IAutomationInterface>(instance, kivPlugin::kAutomationId);
    m_menuColours.setDefaultColors();
    // Made on the constructing thread, which onEditorThread() compares against from then on.
    m_relay = std::make_unique<SVGUIInterProcess>(this);

    Ui_MainFrame::setupUi(this);

    kzDSP* root = kiv::queryInterfaceAs<kzDSP>(instance, kivPlugin::kRootDspId);
    // Without a separate root DSP the instance's own DSP stands in, if it is a kzDSP; root may
    // still be null after this.
    if (!root)
        root = dynamic_cast<kzDSP*>(dsp);
    m_rootDsp = root;
    m_dispatcher = new Dispatcher(root);

    setDispatcherProperty(PluginFrame, m_dispatcher);
    if (router) {
        // The void* was made from an IDSPInterface*, so a reader has to cast it back to exactly
        // that type; another base of the same object may have a different address.
        PluginFrame->setProperty("router", QVariant::fromValue<void*>(m_router));
        connectRouter(router);
    }
    connect(m_dispatcher, qOverload<IDSPInterface*, long, QPoint>(&Dispatcher::contextMenuRequested), this,
        &CSolvaneGUI::contextMenuRequested);

    m_controller = new CSolvaneController(root, instance, m_router, m_assignments, true, files);
    m_controller->setName(CSolvaneController::kNodeName);
    connect(m_controller, &CSolvaneController::pageCreated, this, &CSolvaneGUI::enterPage);
    connect(m_controller, &CSolvaneController::pageAboutToBeDestroyed, this, &CSolvaneGUI::leavePage);
    // Widgets of a new page know nothing of the current automation state, so the Router is asked
    // for its lights after each page switch.
    if (router)
        KZ_CHECKED_CONNECT(
            connectBySignature(m_controller, "pageCreated()", router, "resetAutomationLightsFromCache()"));
    // Registered at construction, so the name already works when attach() or
    // setSettingsCompatible() asks for it.
    m_controller->registerAction(
        kIncompatibleSettingsPage, new CreatePageAction(m_controller, kIncompatibleSettingsPage));
}

void CSolvaneGUI::connectRouter(QObject* router)
{
    // The Router answers one editor at a time.
    QObject::disconnect(router, nullptr, nullptr, nullptr);
    for (const RouterLink& link : kRouterLinks)
        KZ_CHECKED_CONNECT(connectBySignature(m_dispatcher, link.signal, router, link.slot));
}

CSolvaneGUI::~CSolvaneGUI()
{
    // The learn node was built on the controller and has to go before it. Deleting the controller
    // still takes down a page, which happens while the Dispatcher exists.
    delete m_midiLearn;
    m_midiLearn = nullptr;
    delete m_controller;
    m_controller = nullptr;
    delete m_dispatcher;
    m_dispatcher = nullptr;
    // Nothing may find the Dispatcher through the frame any more.
    setDispatcherProperty(PluginFrame, nullptr);
    // Deleted now, on the editor thread: a deferred deletion asked for
    // outside Qt's event delivery would never run inside a host. A restore
    // still queued for the relay goes with it.
    m_relay.reset();
    delete m_contextMenu.data();
}

bool CSolvaneGUI::onEditorThread() const
{
    return QThread::currentThread() == m_relay->thread();
}

void CSolvaneGUI::attach(void* parentWindow, int dx, int dy)
{
    kiv::QtGui::attach(parentWindow, dx, dy);
    // No root DSP of this instrument offers asynchronous MIDI: there is no
    // keyboard controller to make.
    auto* const settings = dynamic_cast<kivPlugin::ISettingsState*>(m_instance);
    if (settings && settings->isIncompatible())
        m_controller->triggerAction(kIncompatibleSettingsPage);
    // Drops the connection of an earlier attach; otherwise each request would be answered twice.
    QObject::disconnect(m_automationConnection);
    m_attachedAutomation = kiv::queryInterfaceAs<kivPlugin::IAutomationInterface>(m_instance, kivPlugin::kAutomationId);
    if (!m_attachedAutomation)
        return;
    // Index -1 stands for no parameter, so this call only asks whether automation is available. If
    // it is refused, the pointer goes back to null and automationRequestedAt() ignores requests.
    if (!m_attachedAutomation->requestAutomation(-1)) {
        m_attachedAutomation = nullptr;
        return;
    }
    if (kzApplication* const app = kzApplication::instance())
        m_automationConnection =
            connect(app, &kzApplication::requestAutomationAt, this, &CSolvaneGUI::automationRequestedAt);
}

void CSolvaneGUI::detach()
{
    // The menu is closed while the window is still attached to its parent.
    if (m_contextMenu)
        m_contextMenu->close();
    if (m_attachedAutomation)
        QObject::disconnect(m_automationConnection);
    kiv::QtGui::detach();
    hidePopups();
}

void CSolvaneGUI::idle()
{
    m_dispatcher->flushPending();
    if (m_firstIdle) {
        m_firstIdle = false;
        m_controller->showInfoText(QLatin1String(CSolvaneController::kProductName));
    }
    IDSPInterface* moved = nullptr;
    int index = -1;
    // takeLastApplied() stands before the test for a display, so it is called on each idle even
    // when there is nothing to show the result on.
    if (m_assignments && m_assignments->takeLastApplied(&moved, &index) && moved && index >= 0 &&
        m_controller->display())
        m_controller->display()->someValueChanged(moved, index);
    kiv::QtGui::idle();
}

void CSolvaneGUI::setParameter(long index, float value)
{
    // Indexes outside the range of int are dropped, not cut down: where long has 64 bits,
    // 4294967296 would otherwise turn into parameter 0.
    if (m_router && index >= 0 && index <= INT32_MAX)
        m_router->setParameter(static_cast<int>(index), value);
}

void CSolvaneGUI::setAutomationState(long index, int state)
{
    auto* const states = dynamic_cast<kivPlugin::IAutomationStates*>(m_router);
    if (states && index >= 0 && index <= INT32_MAX)
        states->setAutomationState(static_cast<int>(index), state);
}

long CSolvaneGUI::getParameterAt(int x, int y)
{
    QWidget* const widget = childAt(x, y);
    auto* const hostMap = dynamic_cast<kivPlugin::IHostParameterMap*>(m_router);
    if (!widget || !m_dispatcher || !hostMap)
        return -1;
    // The first parameter the host knows decides the answer, and later ones are not tried. It is
    // reported only if the widget's "automationLayer" is a number above 0; a missing property
    // reads as no number and gives -1.
    for (const kzDSP::kzParameter& parameter : m_dispatcher->findParameter(widget)) {
        const int hostIndex = hostMap->hostIndexOfParameter(parameter.dsp, parameter.index);
        if (hostIndex < 0)
            continue;
        bool isNumber = false;
        const int layer = widget->property("automationLayer").toInt(&isNumber);
        return isNumber && layer > 0 ? hostIndex : -1;
    }
    return -1;
}

void CSolvaneGUI::automationRequestedAt(QWidget* widget, QPoint pos)
{
    // The application asks for every widget it has; only this editor's are answered here.
    if (!m_attachedAutomation || !widget || !isAncestorOf(widget))
        return;
    // pos is relative to the widget, while getParameterAt() looks up children by the editor's own
    // coordinates.
    const QPoint at = widget->mapTo(this, pos);
    const long hostIndex = getParameterAt(at.x(), at.y());
    if (hostIndex >= 0)
        m_attachedAutomation->requestAutomation(hostIndex);
}

const char* CSolvaneGUI::saveState(int* bytes)
{
    QByteArray state;
    {
        QDataStreamQt43 stream(&state, QIODevice::WriteOnly);
        saveControllerState(stream);
    }
    // The controller writes nothing while no page is shown. The caller then gets null, and its
    // byte count is left untouched.
    if (state.isEmpty())
        return nullptr;
    // The editor keeps the buffer: the returned pointer holds until the next saveState() or the
    // editor's end, and the caller must not free it.
    m_stateBuffer = std::make_unique<char[]>(static_cast<std::size_t>(state.size()));
    std::memcpy(m_stateBuffer.get(), state.constData(), static_cast<std::size_t>(state.size()));
    if (bytes)
        *bytes = state.size();
    return m_stateBuffer.get();
}

bool CSolvaneGUI::restoreState(const char* data, long bytes, bool isPreset)
{
    // QByteArray counts in int, hence the upper limit. Zero bytes with a valid pointer are
    // accepted and empty the stored page states.
    if (!data || bytes < 0 || bytes > INT32_MAX)
        return false;
    const QByteArray copy(data, static_cast<int>(bytes));
    if (!onEditorThread()) {
        // The caller's buffer is gone by the time the editor thread runs it.
        QMetaObject::invokeMethod(
            m_relay.get(), "restoreState", Qt::QueuedConnection, Q_ARG(QByteArray, copy), Q_ARG(bool, isPreset));
        // Means only that the restore was queued; its outcome is not known here.
        return true;
    }
    QDataStreamQt43 stream(copy);
    return restoreControllerState(stream, isPreset);
}

bool CSolvaneGUI::restoreControllerState(QDataStream& stream, bool isPreset)
{
    m_controller->restoreState(stream, isPreset);
    return true;
}

bool CSolvaneGUI::saveControllerState(QDataStream& stream)
{
    m_controller->saveState(stream);
    return true;
}

void CSolvaneGUI::setSettingsCompatible(bool compatible)
{
    if (!onEditorThread()) {
        // The relay is the context object, so a call still queued when the destructor deletes it
        // is dropped and never touches a dead editor.
        QMetaObject::invokeMethod(
            m_relay.get(), [this, compatible] { setSettingsCompatible(compatible); }, Qt::QueuedConnection);
        return;
    }
    // The switch is delayed so that no page is deleted inside the caller's own call. Becoming
    // compatible again leaves the page alone unless it is the incompatible-settings one.
    if (!compatible)
        m_controller->showPageDelayed(kIncompatibleSettingsPage);
    else if (m_controller->currentPageAction() == QLatin1String(kIncompatibleSettingsPage))
        m_controller->showPageDelayed(m_controller->defaultPageAction());
}

void CSolvaneGUI::enterPage() { }

void CSolvaneGUI::leavePage() { }

bool CSolvaneGUI::isKeyRangeParameter(long parameterIndex)
{
    // The low and high keys form pairs 25 apart: 45 and 46 match, 47 does not.
    return std::find(std::begin(kKeyRangeParameters), std::end(kKeyRangeParameters), parameterIndex) !=
        std::end(kKeyRangeParameters);
}

void CSolvaneGUI::contextMenuRequested(IDSPInterface* dsp, long parameterIndex, QPoint pos)
{
    if (!kiv::queryInterfaceAs<kivPlugin::IEditorAssignments>(m_instance, kivPlugin::kMidiInputId))
        return;
    // The indexes in the table belong to the root DSP; the same number on another DSP is a
    // different parameter and gets the ordinary menu.
    if (dsp && dsp == m_rootDsp && isKeyRangeParameter(parameterIndex)) {
        // Node and menu live on the stack, so execMenu() must not return before the menu has
        // closed. The node is declared first and is therefore destroyed after the menu that holds
        // its action.
        CSolvaneMidiLearn keyLearn(m_controller, dsp, m_assignments, parameterIndex);
        kzContextMenu menu(this);
        menu.setColors(m_menuColours.colour);
        menu.applyStyle();
        menu.addAction(keyLearn.makeKeyLearnQAction());
        kzModalDialogs::execMenu(&menu, pos);
        return;
    }
    // The previous node takes its menu entries with it.
    delete m_midiLearn;
    // Kept in a member because popup() returns at once and the entries are still needed while the
    // menu is open.
    m_midiLearn = new CSolvaneMidiLearn(m_controller, dsp, m_assignments, parameterIndex);
    if (!m_contextMenu) {
        m_contextMenu = new kzContextMenu(this);
        m_contextMenu->setColors(m_menuColours.colour);
        m_contextMenu->applyStyle();
    } else {
        m_contextMenu->clear();
    }
    m_midiLearn->fillMenu(m_contextMenu);
    // A parameter without any entries gets no menu at all, rather than an empty box.
    if (!m_contextMenu->isEmpty())
        m_contextMenu->popup(pos);
}
