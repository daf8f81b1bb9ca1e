#include "platform/win/WindowEmbedding.h"

#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <map>

namespace platform::win {

namespace {

// Native windows carry no style word here; what was written is kept.
std::map<WindowHandle, std::uint32_t>& styles()
{
    static std::map<WindowHandle, std::uint32_t> map;
    return map;
}

// The wrappers of other clients' windows, by native id.
std::map<WindowHandle, QWindow*>& foreignWindows()
{
    static std::map<WindowHandle, QWindow*> map;
    return map;
}

bool onGuiThread()
{
    const QCoreApplication* const app = QGuiApplication::instance();
    return qobject_cast<const QGuiApplication*>(app) && app->thread() == QThread::currentThread();
}

// A window of this process with its native window; winId is not asked of
// windows without one, since that would create it.
QWindow* qtWindow(WindowHandle id)
{
    if (id == 0 || !onGuiThread())
        return nullptr;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->type() != Qt::ForeignWindow && window->handle() && window->winId() == id)
            return window;
    }
    return nullptr;
}

QWindow* parentWindow(WindowHandle id)
{
    if (QWindow* own = qtWindow(id))
        return own;
    auto& wrapped = foreignWindows();
    const auto it = wrapped.find(id);
    if (it != wrapped.end())
        return it->second;
    QWindow* const foreign = QWindow::fromWinId(static_cast<WId>(id));
    if (foreign)
        wrapped[id] = foreign;
    return foreign;
}

// A wrapper goes once no window of this process lies in it: deleting it
// earlier would delete that window too, a QObject child of the wrapper.
void dropEmptyWrappers()
{
    auto& wrapped = foreignWindows();
    for (auto it = wrapped.begin(); it != wrapped.end();) {
        if (it->second->findChildren<QWindow*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) {
            delete it->second;
            it = wrapped.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

std::uint32_t getWindowLongW(WindowHandle window, int index)
{
    if (index != kGwlStyle)
        return 0;
    const auto it = styles().find(window);
    return it == styles().end() ? 0 : it->second;
}

std::uint32_t setWindowLongW(WindowHandle window, int index, std::uint32_t value)
{
    if (index != kGwlStyle || window == 0)
        return 0;
    const std::uint32_t previous = getWindowLongW(window, index);
    styles()[window] = value;
    return previous;
}

WindowHandle setParent(WindowHandle window, WindowHandle parent)
{
    QWindow* const child = qtWindow(window);
    if (!child)
        return 0;
    const WindowHandle previous = getParent(window);
    if (parent == 0) {
        child->setParent(nullptr);
    } else {
        QWindow* const target = parentWindow(parent);
        if (!target || target == child)
            return 0;
        child->setParent(target);
    }
    dropEmptyWrappers();
    return previous;
}

WindowHandle getParent(WindowHandle window)
{
    const QWindow* const child = qtWindow(window);
    const QWindow* const parent = child ? child->parent(QWindow::ExcludeTransients) : nullptr;
    return parent ? static_cast<WindowHandle>(parent->winId()) : 0;
}

bool moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint)
{
    QWindow* const target = qtWindow(window);
    if (!target)
        return false;
    // A widget's window goes through the widget, which then knows its place at once.
    if (QWidget* const widget = QWidget::find(static_cast<WId>(window)); widget && widget->isWindow())
        widget->setGeometry(x, y, width, height);
    else
        target->setGeometry(x, y, width, height);
    if (repaint)
        target->requestUpdate();
    return true;
}

int foreignWindowCount()
{
    return static_cast<int>(foreignWindows().size());
}

} // namespace platform::win
