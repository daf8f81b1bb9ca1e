/*
 * Bridges a host-owned window and event loop to a Qt editor. Attaching hands the editor its parent
 * window and then starts the run loop services; removal stops them before detaching, and the
 * destructor stops them again for a view that was never removed. What was started is recorded in
 * members, so stopping undoes just that and may be repeated. Keys take a separate path: both
 * handlers go through sendKey, which translates the key and sends it to the focused Qt widget.
 */
#include "host/KivVstView.h"

#include "host/KivVstController.h"
#include "host/KivVstProcess.h"
#include "platform/vst3/KeyCodes.h"
#include "platform/win/Timer.h"
#include "platform/x11/QtDisplay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>

#include <utility>

using namespace vst3;

namespace {

struct KeyRow {
    int16 code;
    int qtKey;
};

const KeyRow kKeys[] = {
    {KEY_BACK, Qt::Key_Backspace},
    {KEY_RETURN, Qt::Key_Return},
    {KEY_END, Qt::Key_End},
    {KEY_HOME, Qt::Key_Home},
    {KEY_LEFT, Qt::Key_Left},
    {KEY_UP, Qt::Key_Up},
    {KEY_RIGHT, Qt::Key_Right},
    {KEY_DOWN, Qt::Key_Down},
    {KEY_ENTER, Qt::Key_Enter},
    {KEY_DELETE, Qt::Key_Delete},
    {KEY_SHIFT, Qt::Key_Shift},
    {KEY_CONTROL, Qt::Key_Control},
    {KEY_ALT, Qt::Key_Alt},
};

// Qt's events of the editor thread: window-system input, timers, posted events.
void serveQt()
{
    // Without a Qt application, or on a thread other than the application's, this does nothing.
    const QCoreApplication* const app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        QCoreApplication::processEvents();
}

} // namespace

// Hands Qt its X input as soon as the server sends some.
class KivVstView::DisplayWatch : public FObject, public Linux::IEventHandler {
public:
    tresult queryInterface(const TUID queriedIid, void** obj) override
    {
        return answerInterfaces<Linux::IEventHandler>(this, queriedIid, obj);
    }
    VST3_REFCOUNT_METHODS

    void onFDIsSet(Linux::FileDescriptor) override { serveQt(); }

protected:
    // Protected, so other code cannot delete a watch that the run loop may still reference; it has
    // to call release().
    ~DisplayWatch() override = default;
};

KivVstView::KivVstView(KivVstController* controller, kivPlugin::IShellGUIInterface* editor)
    : EditorView(controller)
    , m_owner(controller)
    , m_editor(editor)
{
    // Both stay 0 without an editor, which gives an empty rectangle.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (m_editor)
        m_editor->getSize(&width, &height);
    setRect(ViewRect{0, 0, static_cast<int32>(width), static_cast<int32>(height)});
}

KivVstView::~KivVstView()
{
    stopRunLoopServices();
}

tresult KivVstView::onWheel(float)
{
    return kResultFalse;
}

tresult KivVstView::onSize(ViewRect*)
{
    return kResultFalse;
}

tresult KivVstView::onFocus(TBool)
{
    return kResultFalse;
}

tresult KivVstView::canResize()
{
    return kResultFalse;
}

tresult KivVstView::checkSizeConstraint(ViewRect*)
{
    return kResultFalse;
}

void KivVstView::attachedToParent()
{
    m_parent = getSystemWindow();
    if (m_editor)
        m_editor->attach(m_parent, 0, 0);
    EditorView::attachedToParent();
    startRunLoopServices();
}

void KivVstView::removedFromParent()
{
    stopRunLoopServices();
    m_parent = nullptr;
    // The editor goes with the instance: once that is gone there is nothing to detach.
    if (m_editor && m_owner && m_owner->editor() == m_editor)
        m_editor->detach();
    EditorView::removedFromParent();
}

void KivVstView::startRunLoopServices()
{
    // A repeated attach drops the earlier registrations first; overwriting the members would leak
    // them.
    stopRunLoopServices();
    // The plug frame is where a Linux host hands out its run loop; the host
    // context may have one too.
    IPtr<Linux::IRunLoop> runLoop = queryAs<Linux::IRunLoop>(getFrame());
    // Tracks the object that offered the run loop, since the timer call below takes that object
    // and not the loop.
    FUnknown* source = getFrame();
    if (!runLoop && m_owner) {
        source = m_owner->getHostContext();
        runLoop = queryAs<Linux::IRunLoop>(source);
    }
    if (!runLoop)
        return;
    const KivVstProcess* const processor = m_owner ? m_owner->processor() : nullptr;
    const std::uintptr_t timer = processor ? processor->timerId() : 0;
    // Recorded only when the move succeeded, so stopping leaves a timer alone that this view did
    // not move.
    if (timer && platform::win::setTimerRunLoop(timer, source))
        m_tickTimer = timer;
    const int descriptor = platform::x11::qtConnectionDescriptor();
    if (descriptor < 0)
        return;
    auto* const watch = new DisplayWatch();
    if (runLoop->registerEventHandler(watch, descriptor) != kResultOk) {
        // The refused watch still has its creation reference, which is dropped here.
        watch->release();
        return;
    }
    m_displayWatch = watch;
    m_runLoop = runLoop.get();
    // The local smart pointer lets go at the end of this function, so the raw member needs its own
    // reference for the later unregister call.
    m_runLoop->addRef();
}

void KivVstView::stopRunLoopServices()
{
    if (m_tickTimer) {
        platform::win::setTimerRunLoop(std::exchange(m_tickTimer, 0), nullptr);
    }
    if (m_displayWatch) {
        // The member is cleared before the calls out, so a nested stop finds nothing left to do.
        // The watch is unregistered before its reference goes, and the run loop is released last
        // because unregistering needs it.
        DisplayWatch* const watch = std::exchange(m_displayWatch, nullptr);
        if (m_runLoop)
            m_runLoop->unregisterEventHandler(watch);
        watch->release();
    }
    if (m_runLoop)
        std::exchange(m_runLoop, nullptr)->release();
}

int KivVstView::vstKeyCodeToQtKey(char16 key, int16 keyCode)
{
    for (const KeyRow& row : kKeys) {
        if (row.code == keyCode)
            return row.qtKey;
    }
    // Qt's letter key codes equal the capitals: 'c' gives 99 - 97 + 65 = 67, which is Qt::Key_C.
    // Other characters pass unchanged, and a key with neither a listed code nor a character gives
    // 0.
    return key >= u'a' && key <= u'z' ? key - u'a' + u'A' : key;
}

Qt::KeyboardModifiers KivVstView::qtModifiers(int16 modifiers)
{
    Qt::KeyboardModifiers qt;
    if (modifiers & kShiftKey)
        qt |= Qt::ShiftModifier;
    // Either host flag gives Control.
    if (modifiers & (kCommandKey | kControlKey))
        qt |= Qt::ControlModifier;
    if (modifiers & kAlternateKey)
        qt |= Qt::AltModifier;
    return qt;
}

QString KivVstView::keyEventText(char16 key, Qt::KeyboardModifiers modifiers)
{
    // Keys known only by their code carry no text, instead of a NUL character.
    if (key == 0)
        return QString();
    const QString text(QChar(static_cast<ushort>(key)));
    // Only letters change: '1' with Shift stays "1".
    return modifiers & Qt::ShiftModifier ? text.toUpper() : text.toLower();
}

tresult KivVstView::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    return sendKey(true, key, keyCode, modifiers);
}

tresult KivVstView::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
    return sendKey(false, key, keyCode, modifiers);
}

tresult KivVstView::sendKey(bool down, char16 key, int16 keyCode, int16 modifiers)
{
    // The cast also fails for a null instance or a non-widget application, where there is no focus
    // widget to ask for.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return kResultFalse;
    QWidget* const focus = QApplication::focusWidget();
    if (!focus)
        return kResultFalse;
    const Qt::KeyboardModifiers qt = qtModifiers(modifiers);
    // The event can live on the stack because sendEvent is synchronous and takes no ownership. The
    // last arguments mark a single press, not an auto-repeat.
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, vstKeyCodeToQtKey(key, keyCode), qt,
        keyEventText(key, qt), false, 1);
    const bool delivered = QCoreApplication::sendEvent(focus, &event);
    // A key the widget ignored is reported as unused, which leaves it to the host.
    return delivered && event.isAccepted() ? kResultTrue : kResultFalse;
}
