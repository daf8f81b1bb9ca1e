/*
 * Implements the host's side of the VST3 interfaces for a plug-in under test. The run loop is
 * driven by hand: advance() moves a simulated clock and calls the timers that fall due,
 * fireTimers() calls them regardless of time, and pollEvents() checks the registered descriptors.
 * HostApplication hands out the run loop and creates messages and attribute lists on request.
 * ComponentHandler records what the plug-in reports, for the caller to read back or print through
 * describe(). Callbacks may change the run loop's lists, so its loops work on copies or search
 * again after each call.
 */
#include "HostObjects.h"

#include "HostText.h"
#include "platform/vst3/Strings.h"

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace ormel2host {

using namespace vst3;
using Linux::IEventHandler;
using Linux::ITimerHandler;

tresult RunLoop::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<Linux::IRunLoop>(this, queriedIid, obj);
}

tresult RunLoop::registerEventHandler(IEventHandler* handler, Linux::FileDescriptor fd)
{
    // With this flag set, registering and unregistering both answer kNotImplemented, as a host
    // without a working run loop would.
    if (m_refuseAll)
        return kNotImplemented;
    if (!handler || fd < 0)
        return kInvalidArgument;
    // One handler may watch several descriptors; only the same pair of handler and descriptor is
    // refused as a duplicate.
    for (const EventHandler& e : m_eventHandlers) {
        if (e.handler.get() == handler && e.fd == fd)
            return kResultFalse;
    }
    m_eventHandlers.push_back({handler, fd});
    return kResultOk;
}

// Removes every registration of the handler, whatever its descriptor, and answers kResultFalse
// when there was none.
tresult RunLoop::unregisterEventHandler(IEventHandler* handler)
{
    if (m_refuseAll)
        return kNotImplemented;
    const auto before = m_eventHandlers.size();
    // Moved out first: releasing a handler may call back into the run loop.
    std::vector<EventHandler> removed;
    for (auto it = m_eventHandlers.begin(); it != m_eventHandlers.end();) {
        if (it->handler.get() == handler) {
            removed.push_back(std::move(*it));
            it = m_eventHandlers.erase(it);
        } else {
            ++it;
        }
    }
    return m_eventHandlers.size() < before ? kResultOk : kResultFalse;
}

// The returned pointer goes straight into m_timers, so it must not be used after that list
// changes.
RunLoop::Timer* RunLoop::findTimer(ITimerHandler* handler)
{
    for (Timer& t : m_timers) {
        if (t.handler.get() == handler)
            return &t;
    }
    return nullptr;
}

tresult RunLoop::registerTimer(ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (m_refuseAll)
        return kNotImplemented;
    // An interval of 0 is refused because advance() would then find the same timer due forever and
    // never return.
    if (!handler || milliseconds == 0)
        return kInvalidArgument;
    // A handler has at most one timer. Registering it again sets the new interval and restarts the
    // wait from the current simulated time.
    if (Timer* existing = findTimer(handler)) {
        existing->interval = milliseconds;
        existing->due = m_now + milliseconds;
        return kResultOk;
    }
    m_timers.push_back({handler, milliseconds, m_now + milliseconds});
    return kResultOk;
}

tresult RunLoop::unregisterTimer(ITimerHandler* handler)
{
    if (m_refuseAll)
        return kNotImplemented;
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->handler.get() == handler) {
            // Holds the reference until the erase is finished, so a handler that is destroyed by
            // this release finds the list in a consistent state.
            const IPtr<ITimerHandler> keep = std::move(it->handler);
            m_timers.erase(it);
            return kResultOk;
        }
    }
    return kResultFalse;
}

// 0 means that the handler has no timer, which is unambiguous since registerTimer() refuses that
// interval.
uint64 RunLoop::timerInterval(ITimerHandler* handler) const
{
    for (const Timer& t : m_timers) {
        if (t.handler.get() == handler)
            return t.interval;
    }
    return 0;
}

// Calls timers in order of due time and returns the number of calls. From time 0 with intervals of
// 30 and 50, advance(100) calls at 30, 50, 60, 90 and 100, so it returns 5.
int RunLoop::advance(uint64 milliseconds)
{
    const uint64 target = m_now + milliseconds;
    int calls = 0;
    for (;;) {
        Timer* next = nullptr;
        for (Timer& t : m_timers) {
            // The strict comparison lets the timer that comes first in the list win when two are
            // due at the same time.
            if (t.due <= target && (!next || t.due < next->due))
                next = &t;
        }
        if (!next)
            break;
        // The clock stands at the due time during the callback, so a timer registered there counts
        // its interval from that moment and may still fire within this call.
        m_now = next->due;
        // Done before the callback, since next may dangle afterwards. Adding to the old due time
        // keeps the timer on its grid.
        next->due += next->interval;
        // The callback may change the timer list; the handler stays alive meanwhile.
        const IPtr<ITimerHandler> handler = next->handler;
        handler->onTimer();
        ++calls;
    }
    // Covers the rest of the span after the last due timer, or all of it when none was due.
    m_now = target;
    return calls;
}

// Calls each timer once without moving the clock or the due times, so a later advance() behaves as
// if this round had not happened. Timers added by a callback wait for the next round, because the
// list was copied at the start.
int RunLoop::fireTimers()
{
    std::vector<IPtr<ITimerHandler>> handlers;
    for (const Timer& t : m_timers)
        handlers.push_back(t.handler);
    int calls = 0;
    for (const auto& handler : handlers) {
        // Skip timers unregistered by an earlier callback of this round.
        if (findTimer(handler.get())) {
            handler->onTimer();
            ++calls;
        }
    }
    return calls;
}

int RunLoop::pollEvents(int timeoutMs)
{
    // Returns at once without handlers, so the timeout is not waited out in that case.
    if (m_eventHandlers.empty())
        return 0;
    std::vector<pollfd> fds;
    // The copy runs parallel to fds, index by index, and keeps the handlers alive while callbacks
    // change the registered list.
    std::vector<EventHandler> handlers = m_eventHandlers;
    for (const EventHandler& e : handlers)
        fds.push_back({e.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return 0;
    int calls = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        // Hang-up and error count as events too, so a handler learns that the other end has
        // closed; poll() reports them without being asked.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // An earlier callback of this round may have unregistered this pair, and its handler must
        // then not be called. Both parts are compared, as the handler may still watch another
        // descriptor.
        const bool stillRegistered = std::any_of(m_eventHandlers.begin(), m_eventHandlers.end(),
            [&](const auto& e) { return e.handler.get() == handlers[i].handler.get() && e.fd == handlers[i].fd; });
        if (stillRegistered) {
            handlers[i].handler->onFDIsSet(handlers[i].fd);
            ++calls;
        }
    }
    return calls;
}

tresult HostAttributeList::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IAttributeList>(this, queriedIid, obj);
}

// Gives null both for an unknown id and for a value of another type, so getFloat() on something
// stored by setInt() fails instead of converting.
template <class T> const T* HostAttributeList::find(AttrID id) const
{
    if (!id)
        return nullptr;
    const auto it = m_values.find(id);
    return it == m_values.end() ? nullptr : std::get_if<T>(&it->second);
}

// Storing under a known id replaces the old value, even when its type was different.
template <class T> tresult HostAttributeList::store(AttrID id, T value)
{
    if (!id)
        return kInvalidArgument;
    m_values[id] = std::move(value);
    return kResultOk;
}

template <class T> tresult HostAttributeList::fetch(AttrID id, T& value) const
{
    const T* const v = find<T>(id);
    if (!v)
        return kResultFalse;
    // Reached only on success, so a failed get leaves the caller's variable alone.
    value = *v;
    return kResultOk;
}

tresult HostAttributeList::setInt(AttrID id, int64 value)
{
    return store(id, value);
}

tresult HostAttributeList::getInt(AttrID id, int64& value)
{
    return fetch(id, value);
}

tresult HostAttributeList::setFloat(AttrID id, double value)
{
    return store(id, value);
}

tresult HostAttributeList::getFloat(AttrID id, double& value)
{
    return fetch(id, value);
}

tresult HostAttributeList::setString(AttrID id, const TChar* string)
{
    if (!string)
        return kInvalidArgument;
    return store(id, std::u16string(string));
}

tresult HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const auto* v = find<std::u16string>(id);
    // The size is in bytes, and there must be room for at least one character; 256 bytes make 128
    // characters.
    if (!v || !string || sizeInBytes < sizeof(TChar))
        return kResultFalse;
    copyString(string, sizeInBytes / sizeof(TChar), v->c_str());
    return kResultOk;
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // Null data is accepted with size 0 and stores an empty value.
    if (!data && sizeInBytes > 0)
        return kInvalidArgument;
    const auto* bytes = static_cast<const char*>(data);
    return store(id, std::vector<char>(bytes, bytes + sizeInBytes));
}

tresult HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const auto* v = find<std::vector<char>>(id);
    if (!v)
        return kResultFalse;
    // Points into the stored value without copying, so it is valid only until this id is set again
    // or the list is destroyed.
    data = v->data();
    sizeInBytes = static_cast<uint32>(v->size());
    return kResultOk;
}

HostMessage::HostMessage()
    : m_attributes(makeObject<HostAttributeList>())
{ }

tresult HostMessage::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IMessage>(this, queriedIid, obj);
}

FIDString HostMessage::getMessageID()
{
    // An empty id is reported as null, matching setMessageID(), which turns null into an empty id.
    return m_id.empty() ? nullptr : m_id.c_str();
}

void HostMessage::setMessageID(FIDString id)
{
    m_id = id ? id : "";
}

IAttributeList* HostMessage::getAttributes()
{
    // The message keeps its own reference; the caller gets a borrowed pointer that no reference
    // was added for.
    return m_attributes.get();
}

HostApplication::HostApplication(IPtr<RunLoop> runLoop, std::u16string name)
    : m_runLoop(std::move(runLoop))
    , m_name(std::move(name))
{ }

tresult HostApplication::queryInterface(const TUID queriedIid, void** obj)
{
    // The run loop is a separate object, so the query is passed on to it. Without one, the request
    // goes to the ordinary answer below.
    if (obj && m_runLoop && uidEquals(queriedIid, Linux::IRunLoop::iid))
        return m_runLoop->queryInterface(queriedIid, obj);
    return answerInterfaces<IHostApplication>(this, queriedIid, obj);
}

tresult HostApplication::getName(String128 name)
{
    if (!name)
        return kInvalidArgument;
    copyString128(name, m_name);
    return kResultOk;
}

// Creates only messages and attribute lists; other class ids give kNoInterface. The result pointer
// is cleared before the ids are checked, so those failures leave it null.
tresult HostApplication::createInstance(TUID cid, TUID createdIid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !createdIid)
        return kInvalidArgument;
    // Owns the first reference of the new object. The query is made through it, and the reference
    // is dropped on return, so an object that lacks the requested interface does not leak.
    IPtr<FUnknown> created;
    if (uidEquals(cid, IMessage::iid))
        created = IPtr<FUnknown>::adopt(static_cast<IMessage*>(new HostMessage));
    else if (uidEquals(cid, IAttributeList::iid))
        created = IPtr<FUnknown>::adopt(static_cast<IAttributeList*>(new HostAttributeList));
    if (!created)
        return kNoInterface;
    return created->queryInterface(createdIid, obj);
}

std::string describe(const HandlerCall& call)
{
    switch (call.kind) {
    case HandlerCall::BeginEdit:
        return "beginEdit " + numberText(call.id);
    case HandlerCall::PerformEdit:
        return "performEdit " + numberText(call.id) + " " + numberText(call.value);
    case HandlerCall::EndEdit:
        return "endEdit " + numberText(call.id);
    case HandlerCall::RestartComponent:
        return "restartComponent " + hexText(static_cast<uint32>(call.flags));
    case HandlerCall::NotifyUnitSelection:
        // The unit id was stored as unsigned; casting back restores negative ids, so 4294967295
        // prints as -1.
        return "notifyUnitSelection " + numberText(static_cast<int32>(call.id));
    case HandlerCall::NotifyProgramListChange:
        return "notifyProgramListChange " + numberText(static_cast<int32>(call.id)) + " " + numberText(call.flags);
    }
    return "unknown";
}

tresult ComponentHandler::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IComponentHandler, IUnitHandler>(this, queriedIid, obj);
}

// All access to the recorded calls in these methods takes the same mutex, so a plug-in may report
// from one thread while another reads.
void ComponentHandler::record(const HandlerCall& call)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
}

tresult ComponentHandler::beginEdit(ParamID id)
{
    record({HandlerCall::BeginEdit, id});
    return kResultOk;
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
    record({HandlerCall::PerformEdit, id, valueNormalized});
    return kResultOk;
}

tresult ComponentHandler::endEdit(ParamID id)
{
    record({HandlerCall::EndEdit, id});
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags)
{
    record({HandlerCall::RestartComponent, 0, 0.0, flags});
    return kResultOk;
}

tresult ComponentHandler::notifyUnitSelection(UnitID unitId)
{
    record({HandlerCall::NotifyUnitSelection, static_cast<uint32>(unitId)});
    return kResultOk;
}

tresult ComponentHandler::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    // The list id travels in the id field and the program index in flags, which is where
    // describe() looks for them.
    record({HandlerCall::NotifyProgramListChange, static_cast<uint32>(listId), 0.0, programIndex});
    return kResultOk;
}

// Returns a copy made under the lock, so the caller can walk through it while further calls are
// recorded.
std::vector<HandlerCall> ComponentHandler::calls() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

int ComponentHandler::count(HandlerCall::Kind kind) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](const auto& c) { return c.kind == kind; }));
}

void ComponentHandler::clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

} // namespace ormel2host
