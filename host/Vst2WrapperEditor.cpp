// The VST2 adapter's editor: the controller's view embedded in the host's
// X11 window, with the adapter as its frame and run loop. All of it runs on
// the host's user-interface thread; effEditIdle drives the run loop.

#include "host/Vst2Wrapper.h"
#include "platform/vst2/Opcodes.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vst2;
using namespace vst3;

namespace {

// VST2 rectangles hold 16-bit edges. A value of 40000 becomes 32767 instead of wrapping to a
// negative number.
int16 toInt16(int32 value)
{
    return static_cast<int16>(
        std::clamp<int32>(value, std::numeric_limits<int16>::min(), std::numeric_limits<int16>::max()));
}

} // namespace

// Returns false for an opcode that is not the editor's. Closing and idling leave answer untouched,
// so the caller's initial value stands.
bool Vst2Wrapper::dispatchEditor(int32 opcode, int32 index, intptr value, void* ptr, float opt, intptr& answer)
{
    switch (opcode) {
    case effEditGetRect:
        answer = editGetRect(static_cast<ERect**>(ptr));
        break;
    case effEditOpen:
        answer = editOpen(ptr);
        break;
    case effEditClose:
        closeView();
        break;
    case effEditIdle:
    case effIdle:
        serveRunLoop();
        flushToController();
        break;
    case effEditKeyDown:
    case effEditKeyUp:
        answer = editKey(opcode == effEditKeyDown, index, value, opt);
        break;
    case effSetEditKnobMode: {
        const IPtr<IEditController2> controller2 = queryAs<IEditController2>(m_controller.get());
        // The range is checked before the cast, so the controller is given only knob modes that
        // exist. A controller without the second interface answers 0.
        answer = controller2 && value >= kCircularMode && value <= kLinearMode &&
                controller2->setKnobMode(static_cast<KnobMode>(value)) == kResultOk
            ? 1
            : 0;
        break;
    }
    default:
        return false;
    }
    return true;
}

// Creates the view on first need. Hosts may ask for the size before they open the editor, so
// editGetRect() and editOpen() share the view made here.
bool Vst2Wrapper::ensureView()
{
    if (m_view)
        return true;
    if (!(m_effect.flags & effFlagsHasEditor))
        return false;
    IPlugView* const view = m_controller->createView(kEditorViewType);
    if (!view)
        return false;
    // createView() returns a reference that belongs to the caller; adopting it avoids adding a
    // second one that would never be released.
    m_view = IPtr<IPlugView>::adopt(view);
    // The frame is set before the view is attached, because the view looks there for the run loop
    // when it attaches.
    m_view->setFrame(this);
    m_viewAttached = false;
    return true;
}

void Vst2Wrapper::closeView()
{
    if (!m_view)
        return;
    // removed() pairs with a successful attached(), so a view made only to read its size skips it.
    // The frame is then cleared before the reference is let go.
    if (m_viewAttached)
        m_view->removed();
    m_view->setFrame(nullptr);
    m_viewAttached = false;
    m_view.reset();
}

intptr Vst2Wrapper::editGetRect(ERect** rect)
{
    if (!rect)
        return 0;
    *rect = nullptr;
    ViewRect size{};
    if (!ensureView() || m_view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
        return 0;
    m_viewSize = size;
    // Kept in a member because the host is given a pointer to it and reads it after the call.
    m_rect = ERect{toInt16(size.top), toInt16(size.left), toInt16(size.bottom), toInt16(size.right)};
    *rect = &m_rect;
    return 1;
}

intptr Vst2Wrapper::editOpen(void* parent)
{
    if (!parent || !ensureView())
        return 0;
    // Opening again while attached succeeds without attaching twice; the new parent is not used.
    if (m_viewAttached)
        return 1;
    if (m_view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue ||
        m_view->attached(parent, kPlatformTypeX11EmbedWindowID) != kResultOk) {
        // m_viewAttached is still false here, so closeView() drops the view without calling
        // removed(). The next open starts with a new one.
        closeView();
        return 0;
    }
    m_viewAttached = true;
    return 1;
}

intptr Vst2Wrapper::editKey(bool down, int32 character, intptr virtualKey, float modifiers)
{
    // Converting NaN or infinity to an integer is undefined, so such modifiers are turned away
    // before the cast below.
    if (!m_view || !m_viewAttached || !std::isfinite(modifiers))
        return 0;
    // A character that does not fit in 16 bits is passed as 0, leaving the key code to identify
    // the key.
    const auto key = static_cast<char16>(character > 0 && character < 0x10000 ? character : 0);
    const auto code = static_cast<int16>(std::clamp<intptr>(virtualKey, 0, std::numeric_limits<int16>::max()));
    // Hosts give the modifier bits as a number.
    const auto bits = static_cast<int16>(static_cast<int32>(modifiers) & 0xF);
    const tresult used = down ? m_view->onKeyDown(key, code, bits) : m_view->onKeyUp(key, code, bits);
    return used == kResultTrue ? 1 : 0;
}

// The view asks for a new size: the host's window is changed first, and only when the host agrees
// are the stored sizes updated and the view told.
tresult Vst2Wrapper::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!view || !newSize || view != m_view.get())
        return kInvalidArgument;
    if (newSize->getWidth() == m_viewSize.getWidth() && newSize->getHeight() == m_viewSize.getHeight())
        return kResultOk;
    if (!callHost(audioMasterSizeWindow, newSize->getWidth(), newSize->getHeight()))
        return kResultFalse;
    // Stored before onSize(), so a view that asks for the same size again from that call gets
    // kResultOk at the check above instead of another round with the host.
    m_viewSize = *newSize;
    m_rect = ERect{toInt16(newSize->top), toInt16(newSize->left), toInt16(newSize->bottom), toInt16(newSize->right)};
    view->onSize(newSize);
    return kResultOk;
}

// ---------------------------------------------------------------------------
// The run loop.

tresult Vst2Wrapper::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (!handler || fd < 0)
        return kInvalidArgument;
    // One handler may be registered for several descriptors, each with its own entry.
    // unregisterEventHandler() removes them all at once.
    m_eventHandlers.push_back({IPtr<Linux::IEventHandler>(handler), fd});
    return kResultOk;
}

tresult Vst2Wrapper::unregisterEventHandler(Linux::IEventHandler* handler)
{
    const auto before = m_eventHandlers.size();
    m_eventHandlers.erase(std::remove_if(m_eventHandlers.begin(), m_eventHandlers.end(),
                              [handler](const EventHandler& e) { return e.handler.get() == handler; }),
        m_eventHandlers.end());
    return m_eventHandlers.size() < before ? kResultOk : kInvalidArgument;
}

tresult Vst2Wrapper::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (!handler)
        return kInvalidArgument;
    // At least one millisecond, so that the due time always lies after the moment of registration.
    const std::chrono::milliseconds interval(std::max<Linux::TimerInterval>(milliseconds, 1));
    const auto due = std::chrono::steady_clock::now() + interval;
    // A handler has one timer at most: registering it again changes the interval and restarts the
    // wait.
    for (Timer& timer : m_timers) {
        if (timer.handler.get() == handler) {
            timer.interval = interval;
            timer.due = due;
            return kResultOk;
        }
    }
    m_timers.push_back({IPtr<Linux::ITimerHandler>(handler), interval, due});
    return kResultOk;
}

tresult Vst2Wrapper::unregisterTimer(Linux::ITimerHandler* handler)
{
    const auto before = m_timers.size();
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                       [handler](const Timer& t) { return t.handler.get() == handler; }),
        m_timers.end());
    return m_timers.size() < before ? kResultOk : kInvalidArgument;
}

// One pass of the run loop: due timers first, then descriptors that are ready. It runs only when
// the host idles, so that rhythm limits how precise the timers can be.
void Vst2Wrapper::serveRunLoop()
{
    // Handlers may register and unregister from their calls: work on copies
    // and call only those still registered.
    const auto now = std::chrono::steady_clock::now();
    // Holds references, so a handler that is unregistered during the loop stays alive until the
    // loop is over.
    std::vector<IPtr<Linux::ITimerHandler>> due;
    for (Timer& timer : m_timers) {
        if (now >= timer.due) {
            // Counted from now and not from the missed time, so a late pass causes no burst. A 20
            // ms timer served after 65 ms fires once and is next due at 85 ms.
            timer.due = now + timer.interval;
            due.push_back(timer.handler);
        }
    }
    for (const IPtr<Linux::ITimerHandler>& handler : due) {
        const bool registered = std::any_of(
            m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.handler.get() == handler.get(); });
        if (registered)
            handler->onTimer();
    }

    // Copied after the timers have run, so it reflects what they registered or removed. Entry i
    // here belongs to descriptor i below.
    std::vector<EventHandler> handlers = m_eventHandlers;
    std::vector<pollfd> descriptors;
    for (const EventHandler& e : handlers)
        descriptors.push_back({e.fd, POLLIN, 0});
    // A timeout of 0 makes poll() return at once, so the user-interface thread does not wait. An
    // error is treated like nothing being ready.
    if (descriptors.empty() || poll(descriptors.data(), descriptors.size(), 0) <= 0)
        return;
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        const bool registered = std::any_of(m_eventHandlers.begin(), m_eventHandlers.end(),
            [&](const EventHandler& e) { return e.handler.get() == handlers[i].handler.get(); });
        // Hang-ups and errors are reported as well, so the handler can notice that its connection
        // has ended.
        if (registered && (descriptors[i].revents & (POLLIN | POLLHUP | POLLERR)))
            handlers[i].handler->onFDIsSet(handlers[i].fd);
    }
}
