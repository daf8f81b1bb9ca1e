/*
 * Steers how Qt events reach their receivers and holds small platform helpers for the rest of the
 * program. On the main thread notify first runs the filters for Ctrl clicks, a missing Alt
 * modifier, focus and keys, then passes what is left to deliver, which flushes pending repaints
 * after the outermost event. The filters share one delivery state and rely on their order, because
 * some of them answer the event themselves. The helpers choose the Qt platform, install the native
 * event filter, read modifier keys, write debug output and find application folders.
 */
#include "kzShell/kzQtGUI/kzApplication.h"

#include "kiv/Text.h"
#include "kzShell/kzQtGUI/ChildPainter.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/FolderLocations.h"
#include "platform/win/ForegroundWindow.h"
#include "platform/win/KeyState.h"
#include "platform/win/NativeMouseFilter.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// Atomic, so the callback can be set on one thread while another one queries it.
std::atomic<kzApplication::HostQueryCallback> g_hostQuery{nullptr};

constexpr std::size_t kDebugLogSize = 512;

// Process-wide delivery state; the user-interface thread only.
struct DeliveryState {
    // A press in an item view's viewport sends arrow keys to that view.
    QPointer<QAbstractItemView> keyTarget;
    QEvent::Type lastArrowType = QEvent::None;
    int lastArrowKey = 0;
    std::chrono::steady_clock::time_point lastArrowTime;
    bool firstDelivery = true;
};

DeliveryState& deliveryState()
{
    static DeliveryState state;
    return state;
}

bool isMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

bool altKeyDown()
{
    // The sign bit of the key state is set while the key is held, which makes the value negative.
    return platform::win::getAsyncKeyState(platform::win::kVkMenu) < 0;
}

QPoint rounded(const QPointF& point)
{
    return QPoint(qRound(point.x()), qRound(point.y()));
}

// Runs before notify checks the thread, so it must stay away from the delivery state. An event
// that is not a QMouseEvent is reported at 0, 0.
void reportPress(QObject* receiver, QEvent* event)
{
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    const QPoint at = mouse ? rounded(mouse->localPos()) : QPoint();
    const QByteArray name = receiver->objectName().toLocal8Bit();
    const char* className = receiver->metaObject()->className();
    std::printf("got MouseButtonPress event for %s de %s %d %d\n", name.constData(), className, at.x(), at.y());
    std::fflush(stdout);
    kzDebugLog("got MouseButtonPress event for %s de %s, %dx%d\n", name.constData(), className, at.x(), at.y());
}

template <typename T> bool is(QObject* o)
{
    return qobject_cast<T*>(o) != nullptr;
}

// Sets the remaining arrow-key state and answers whether the key repeats
// the last arrow key of its kind too soon.
bool isArrowRepeat(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down)
        return false;
    DeliveryState& state = deliveryState();
    const auto now = std::chrono::steady_clock::now();
    const auto since = now > state.lastArrowTime ? now - state.lastArrowTime : state.lastArrowTime - now;
    // Type and key must both match, so a release right after its press passes. A repeat returns
    // before the time is stored, so the interval counts from the last arrow event let through.
    if (event->type() == state.lastArrowType && event->key() == state.lastArrowKey &&
        since < std::chrono::milliseconds(kzApplication::kArrowRepeatMs))
        return true;
    state.lastArrowType = event->type();
    state.lastArrowKey = event->key();
    state.lastArrowTime = now;
    return false;
}

bool focusAcceptsKeys(QWidget* f)
{
    // StrongFocus consists of the tab and click bits; comparing with the whole mask demands both.
    return f &&
        ((f->focusPolicy() & Qt::StrongFocus) == Qt::StrongFocus || is<QLineEdit>(f) || is<QTextEdit>(f) ||
            is<QAbstractItemView>(f));
}

} // namespace

// QApplication keeps the reference to argc, so argc and argv must outlive this object.
kzApplication::kzApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{ }

kzApplication::~kzApplication() = default;

void kzApplication::setHostQueryCallback(HostQueryCallback callback)
{
    g_hostQuery.store(callback);
}

long kzApplication::queryHost(int query, void* argument)
{
    // Loaded once, so the pointer tested is the one called even if another thread replaces it
    // meanwhile.
    const HostQueryCallback callback = g_hostQuery.load();
    return callback ? callback(query, argument) : 0;
}

// Null when no application exists or when it is of another class.
kzApplication* kzApplication::instance()
{
    return qobject_cast<kzApplication*>(QCoreApplication::instance());
}

bool kzApplication::notify(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress)
        reportPress(receiver, event);
    // Off the main thread nothing of the delivery state may be touched.
    if (QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    if (type == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        // A drop without a source comes from another application; it starts out as a copy before
        // the receiver sees it.
        if (!drop->source())
            drop->setDropAction(Qt::CopyAction);
    }
    // Must precede the Alt repair, which sends a new event through notify again. The first pass
    // clears the remembered press on a release, so the second pass cannot request automation once
    // more.
    if (filterCtrlClick(receiver, event))
        return true;
    if (repairAlt(receiver, event))
        return true;
    // Comes before delivery, so any focus the receiver takes while handling the press has the last
    // word.
    if (type == QEvent::MouseButtonPress)
        takeFocusOnPress(receiver);

    // Takes the count back on each way out of notify. Events that are not mouse events have a null
    // pointer and leave the count alone.
    struct MouseDepth {
        int* depth;
        ~MouseDepth()
        {
            if (depth)
                --*depth;
        }
    } mouse{isMouseEvent(type) ? &mouseDepth : nullptr};
    if (mouse.depth)
        ++mouseDepth;

    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        bool result = false;
        if (filterKey(receiver, static_cast<QKeyEvent*>(event), &result))
            return result;
    }
    const bool result = deliver(receiver, event);
    if (type == QEvent::Drop)
        settleDropAction(static_cast<QDropEvent*>(event));
    return result;
}

// A Ctrl press with the left button remembers its receiver, and the next release on the same
// receiver emits requestAutomationAt. The answer is true only when the press must not be
// delivered; releases always go on to the receiver.
bool kzApplication::filterCtrlClick(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (!mouse || !(mouse->buttons() & Qt::LeftButton) || !(mouse->modifiers() & Qt::ControlModifier))
            return false;
        ctrlClickTarget.pending = true;
        ctrlClickTarget.target = receiver;
        if (modifierSource && (modifierSource->modifierFlags(receiver, event) & kzModifierSource::kConsumePress)) {
            event->accept();
            return true;
        }
        // Ctrl+Alt asks for automation only: the press is not delivered.
        return altKeyDown();
    }
    if (type == QEvent::MouseButtonRelease) {
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        const bool sameTarget = ctrlClickTarget.pending && ctrlClickTarget.target == receiver;
        // Cleared on any release, so a press is never matched with a later, unrelated release.
        ctrlClickTarget.pending = false;
        ctrlClickTarget.target = nullptr;
        if (sameTarget && mouse && receiver->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(receiver);
            // The active popup and the active modal widget themselves are never automation
            // targets.
            if (widget != QApplication::activePopupWidget() && widget != QApplication::activeModalWidget())
                Q_EMIT requestAutomationAt(widget, rounded(mouse->localPos()));
        }
    }
    return false;
}

// Replaces a mouse event that lacks the Alt modifier while the key is held. The copy passes
// through notify from the start, and since it carries the modifier it is not repaired again. The
// original is never delivered.
bool kzApplication::repairAlt(QObject* receiver, QEvent* event)
{
    if (!isMouseEvent(event->type()))
        return false;
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse || (mouse->modifiers() & Qt::AltModifier) || !altKeyDown())
        return false;
    QMouseEvent repaired(mouse->type(), QPointF(rounded(mouse->localPos())), QPointF(rounded(mouse->screenPos())),
        mouse->button(), mouse->buttons(), mouse->modifiers() | Qt::AltModifier);
    QCoreApplication::sendEvent(receiver, &repaired);
    return true;
}

void kzApplication::takeFocusOnPress(QObject* receiver)
{
    DeliveryState& state = deliveryState();
    if (!receiver->isWidgetType()) {
        state.keyTarget = nullptr;
        return;
    }
    auto* widget = static_cast<QWidget*>(receiver);
    // Line edits are left out: raising the window and giving it the focus is done only for other
    // widgets.
    if (!is<QLineEdit>(widget)) {
        platform::win::setForegroundWindow(widget);
        widget->window()->setFocus(Qt::OtherFocusReason);
        QApplication::setActiveWindow(widget);
    }
    // Each press ends the earlier redirection; only a press inside an item view sets a new one.
    state.keyTarget = nullptr;
    // This is the object name Qt gives to the viewport of its scroll areas, so the view is
    // searched for among the viewport's parents.
    if (widget->objectName() == QLatin1String("qt_scrollarea_viewport")) {
        for (QWidget* a = widget->parentWidget(); a; a = a->parentWidget()) {
            if (auto* view = qobject_cast<QAbstractItemView*>(a)) {
                state.keyTarget = view;
                break;
            }
        }
    }
}

// True means the key is dealt with and notify returns *result; false leaves the key to normal
// delivery, with *result unset.
bool kzApplication::filterKey(QObject* receiver, QKeyEvent* event, bool* result)
{
    if (isArrowRepeat(event)) {
        *result = true;
        return true;
    }
    QAbstractItemView* const target = deliveryState().keyTarget.data();
    // Redirects any key but Space, unless the receiver is a line edit or combo box that needs it
    // itself. The view's window must be active and no popup open. This calls QApplication
    // directly, so deliver and its repaint flush are bypassed.
    if (target && target->window() == QApplication::activeWindow() && !QApplication::activePopupWidget() &&
        !is<QLineEdit>(receiver) && !is<QComboBox>(receiver) && event->key() != Qt::Key_Space) {
        *result = QApplication::notify(target, event);
        return true;
    }
    QWidget* const focus = QApplication::focusWidget();
    if (focusAcceptsKeys(focus))
        return false;
    // Reached when no widget has the focus or the focused one does not take keys. A combo box gets
    // keys only while its list is visible; otherwise some active window is enough. Failing that,
    // the key is swallowed and reported as unhandled.
    bool deliverable = false;
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        deliverable = combo->view() && combo->view()->isVisible();
    else
        deliverable =
            QApplication::activeModalWidget() || QApplication::activePopupWidget() || QApplication::activeWindow();
    if (deliverable)
        return false;
    *result = false;
    return true;
}

bool kzApplication::deliver(QObject* receiver, QEvent* event)
{
    // Events sent while another is being handled go straight through; only the outermost one does
    // the work below.
    if (notifyDepth != 0)
        return QApplication::notify(receiver, event);
    notifyDepth = 1;
    const QEvent::Type type = event->type();
    const bool result = QApplication::notify(receiver, event);
    // Painting events are left out, so that painting does not itself set off another round of
    // repaints.
    if (type != QEvent::Paint && type != QEvent::UpdateRequest) {
        DeliveryState& state = deliveryState();
        if (state.firstDelivery) {
            state.firstDelivery = false;
            // Handles window show requests still waiting in the queue, once, after the first event
            // that is not a painting event.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::ShowWindowRequest);
        }
        flushPendingRepaints();
    }
    // Reset only after the flush, so events raised by the repaints count as nested and do not
    // flush again.
    notifyDepth = 0;
    return result;
}

void kzApplication::settleDropAction(QDropEvent* drop)
{
    // Within the class this name finds the static function inherited from QGuiApplication, not the
    // free function below.
    if (keyboardModifiers() & Qt::AltModifier)
        drop->setDropAction(Qt::CopyAction);
    else if (drop->dropAction() != Qt::IgnoreAction)
        drop->setDropAction(Qt::MoveAction);
    // Comes last and overrides the move set above: a drop from another application that allows
    // copying ends as a copy, even if it was ignored.
    if (!drop->source() && (drop->possibleActions() & Qt::CopyAction))
        drop->setDropAction(Qt::CopyAction);
}

// While a modal widget is open, mouse button events for windows that belong to no Qt widget are
// swallowed and the modal widget is activated instead. Everything else returns false and takes its
// normal course.
bool kzAppNativeEventFilter::nativeEventFilter(const QByteArray& eventType, void* message, long* result)
{
    QWidget* const modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    std::uint32_t window = 0;
    if (!platform::win::mouseButtonEventWindow(eventType, message, &window))
        return false;
    if (QWidget::find(static_cast<WId>(window)))
        return false;
    modal->activateWindow();
    if (result)
        *result = 1;
    return true;
}

// An empty variable counts as unset. An empty answer means that the platform was chosen explicitly
// and needs no replacement. With both displays set, X11 wins, and every list ends in offscreen so
// that there is something to fall back on.
QByteArray kzChoosePlatform(const char* qpaPlatform, const char* display, const char* waylandDisplay)
{
    const auto set = [](const char* value) { return value && *value; };
    if (set(qpaPlatform))
        return {};
    // Qt tries a ';'-separated list in order.
    if (set(display))
        return QByteArrayLiteral("xcb;offscreen");
    if (set(waylandDisplay))
        return QByteArrayLiteral("wayland;xcb;offscreen");
    return QByteArrayLiteral("offscreen");
}

QByteArray kzChoosePlatform()
{
    return kzChoosePlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
}

void installAppEventFilter()
{
    // Static because the dispatcher keeps only a pointer to the filter.
    static kzAppNativeEventFilter filter;
    // Tracks the dispatcher it went into: a later application object has a new one.
    static QPointer<QAbstractEventDispatcher> installedOn;
    // Gives every widget a native window of its own, so the filter's QWidget::find can recognise
    // it by its id.
    QCoreApplication::setAttribute(Qt::AA_NativeWindows);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Makes repeated calls harmless, and does nothing while there is no dispatcher yet.
    if (!dispatcher || dispatcher == installedOn)
        return;
    dispatcher->installNativeEventFilter(&filter);
    installedOn = dispatcher;
}

// Reads the keys as they are at the moment of the call, which may differ from the modifiers stored
// in an event being handled.
Qt::KeyboardModifiers keyboardModifiers()
{
    using namespace platform::win;
    Qt::KeyboardModifiers modifiers;
    if (getAsyncKeyState(kVkShift) < 0)
        modifiers |= Qt::ShiftModifier;
    if (getAsyncKeyState(kVkControl) < 0)
        modifiers |= Qt::ControlModifier;
    if (getAsyncKeyState(kVkMenu) < 0)
        modifiers |= Qt::AltModifier;
    return modifiers;
}

void kzDebugLog(const char* format, ...)
{
    if (!format)
        return;
    char text[kDebugLogSize];
    std::va_list args;
    va_start(args, format);
    kiv::formatTextV(text, sizeof text, format, args);
    va_end(args);
    platform::win::outputDebugString(text);
}

// Follows QObject parents to the root, so for a dialog with a parent it goes past the dialog's own
// window. An object without a parent is its own answer.
QObject* topLevelAncestor(QObject* o)
{
    if (!o)
        return nullptr;
    while (o->parent())
        o = o->parent();
    return o;
}

QString joinPath(const QString& a, const QString& b)
{
    // The three-argument form of arg replaces all markers in one pass, so a "%1" inside a path is
    // not taken for a marker.
    if (!a.isEmpty() && !b.isEmpty())
        return QStringLiteral("%1%2%3").arg(a, QString(QDir::separator()), b);
    return a.isEmpty() ? b : a;
}

namespace {

using namespace platform::win;

enum class Relative { Vendor, Product, SubFolder };

constexpr std::size_t kMaxFoldersTried = 5;

// Per kind: the part below the system folder, and the system folders tried.
struct FolderKind {
    Relative relative;
    // Only this many entries of folders are valid; the rest are zero-filled and must not be tried.
    std::size_t count;
    int folders[kMaxFoldersTried];
};

// Indexed by the kind that callers pass as a number, so the order is part of the interface. The
// folders in a row are tried from left to right.
const FolderKind kFolderKinds[] = {
    {Relative::Vendor, 5,
        {kProgramFilesX86Folder, kProgramFilesFolder, kCommonAppDataFolder, kAppDataFolder, kLocalAppDataFolder}},
    {Relative::Vendor, 2, {kPersonalFolder, kCommonDocumentsFolder}},
    {Relative::Product, 5,
        {kProgramFilesX86Folder, kProgramFilesFolder, kCommonAppDataFolder, kAppDataFolder, kLocalAppDataFolder}},
    {Relative::Product, 2, {kPersonalFolder, kCommonDocumentsFolder}},
    {Relative::SubFolder, 1, {kCommonAppDataFolder}},
    {Relative::SubFolder, 1, {kLocalAppDataFolder}},
    {Relative::SubFolder, 2, {kProgramFilesX86Folder, kProgramFilesFolder}},
};

} // namespace

// The first candidate that exists wins. With requireWritable off, the first one that could be
// built is returned if none exists, so the caller may get a path it still has to create. Kind 5
// with "V", "P" and "S" looks for V, P and S nested below the local application data folder.
QString specialFolderPath(
    int kind, const QString& vendor, const QString& product, const QString& sub, bool requireWritable)
{
    if (kind < 0 || kind >= static_cast<int>(std::size(kFolderKinds)))
        return QString();
    const FolderKind& entry = kFolderKinds[kind];
    QString relative = vendor;
    if (entry.relative != Relative::Vendor)
        relative = joinPath(vendor, product);
    if (entry.relative == Relative::SubFolder)
        relative = joinPath(relative, sub);
    // Without this check the system folder itself would be offered as the result.
    if (relative.isEmpty())
        return QString();
    QString remembered;
    for (std::size_t i = 0; i < entry.count; ++i) {
        QString base;
        // A system folder that cannot be found is passed over, and the next one is tried.
        if (!getFolderPath(entry.folders[i], &base))
            continue;
        const QString candidate = QStringLiteral("%1%2%3").arg(base, QString(QDir::separator()), relative);
        if (remembered.isEmpty() && (!requireWritable || QFileInfo(candidate).isWritable()))
            remembered = candidate;
        if (QDir(candidate).exists())
            return candidate;
    }
    return remembered;
}

// Fixes the vendor and takes the remaining arguments in a different order from specialFolderPath:
// here kind follows the names.
QString vendorFolderPath(const QString& product, const QString& sub, int kind, bool requireWritable)
{
    return specialFolderPath(kind, QStringLiteral("Kivvora"), product, sub, requireWritable);
}
