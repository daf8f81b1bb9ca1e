/*
 * Lets an editor widget live inside a window owned by a host. Attaching turns its native window
 * into a child of the host's window, and detaching or destroying takes it out again after its
 * popups are hidden. Sizes given to the host are in device pixels, while Qt's own are logical. The
 * host also drives event delivery and repainting through idle.
 */
#include "editor/QtGui.h"

#include "kzShell/kzQtGUI/ChildPainter.h"
#include "kzShell/kzQtGUI/kzApplication.h"
#include "platform/win/WindowEmbedding.h"

#include <QApplication>
#include <QMenu>
#include <QWindow>

namespace kiv {

namespace {

// The style bits a window loses before it becomes a child: popup and child.
constexpr std::uint32_t kKeptStyle = 0x3FFFFFFFu;

} // namespace

QtGui::QtGui(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{ }

QtGui::~QtGui()
{
    hidePopups();
    // A wrapper of the host's window would otherwise take the native window with it.
    leaveHostWindow();
}

// The object must come from new, and the caller's pointer is dead afterwards.
void QtGui::release()
{
    delete this;
}

void QtGui::getSize(std::uint32_t* width, std::uint32_t* height)
{
    // Converts logical to device pixels: a width of 400 at ratio 2 is reported as 800.
    const int ratio = devicePixelRatio();
    if (width)
        *width = static_cast<std::uint32_t>(this->width() * ratio);
    if (height)
        *height = static_cast<std::uint32_t>(this->height() * ratio);
}

void QtGui::attach(void* parentWindow, int x, int y)
{
    dx = x;
    dy = y;
    if (parentWindow)
        reparentToHostWindow(parentWindow, x, y);
    else
        platform::win::setParent(static_cast<platform::win::WindowHandle>(winId()), 0);
    show();
    if (parentWindow)
        setFocus(Qt::OtherFocusReason);
}

void QtGui::reparentToHostWindow(void* parent, int x, int y)
{
    namespace win = platform::win;
    // The native window is made without showing the editor on its own first.
    const auto window = static_cast<win::WindowHandle>(winId());
    // Changing the parent does not change these style bits, so they are set by hand, before
    // setParent.
    win::setWindowLongW(
        window, win::kGwlStyle, (win::getWindowLongW(window, win::kGwlStyle) & kKeptStyle) | win::kWsChild);
    win::setParent(window, reinterpret_cast<win::WindowHandle>(parent));
    const int ratio = devicePixelRatio();
    // The size is scaled as in getSize; x and y are passed on unscaled.
    win::moveWindow(window, x, y, width() * ratio, height() * ratio, false);
    setFocus(Qt::OtherFocusReason);
}

void QtGui::detach()
{
    hidePopups();
    leaveHostWindow();
    hide();
}

void QtGui::leaveHostWindow()
{
    const std::uintptr_t window = nativeWindow();
    // Does nothing when there is no parent, so the destructor may follow a detach.
    if (window && platform::win::getParent(window) != 0)
        platform::win::setParent(window, 0);
}

std::uintptr_t QtGui::nativeWindow() const
{
    // winId would make a native window for a widget that has none yet.
    const QWindow* const handle = windowHandle();
    // QWindow::winId would also create a missing platform window, hence the check of handle()
    // first.
    return handle && handle->handle() ? static_cast<std::uintptr_t>(handle->winId()) : 0;
}

std::uintptr_t QtGui::hostWindow() const
{
    const std::uintptr_t window = nativeWindow();
    return window ? platform::win::getParent(window) : 0;
}

void QtGui::idle()
{
    // Delivered before the flush, so repaints these events ask for can be part of it.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents();
    flushPendingRepaints();
}

void QtGui::invalidateRect(int, int, int, int)
{
    // The rectangle passed in is ignored and the whole editor is updated; the corners are
    // inclusive, hence the -1.
    updateWidgetsInRect(this, this, QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
}

void QtGui::setApplicationValue(void* value)
{
    // The cast is unchecked: value has to be a kzModifierSource pointer.
    if (kzApplication* const app = kzApplication::instance())
        app->modifierSource = static_cast<kzModifierSource*>(value);
}

const char* QtGui::saveState(int* bytes)
{
    if (bytes)
        *bytes = 0;
    // No state of its own: null with a length of 0.
    return nullptr;
}

void QtGui::hidePopups()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Menus are hidden whoever their parent is; other windows only when this editor is in
        // their parent chain.
        if (qobject_cast<QMenu*>(widget)) {
            widget->hide();
            continue;
        }
        // Starts at the widget itself, so the editor is hidden too while it is a top-level window.
        for (const QObject* o = widget; o; o = o->parent()) {
            if (o == this) {
                widget->hide();
                break;
            }
        }
    }
}

} // namespace kiv
