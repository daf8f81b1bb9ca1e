#pragma once

// The host-side objects a module talks to: the run loop, the host context,
// messages with attribute lists and a component handler that records calls.

#include "platform/vst3/FObject.h"
#include "platform/vst3/Interfaces.h"

#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace ormel2host {

using vst3::int32;
using vst3::tresult;
using vst3::uint64;

// A run loop driven by hand: timers fire only in advance or fireTimers, event
// handlers only in pollEvents. Handlers may register and unregister timers
// from inside their callbacks.
class RunLoop : public vst3::FObject, public vst3::Linux::IRunLoop {
public:
    RunLoop() = default;

    tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    tresult registerEventHandler(vst3::Linux::IEventHandler* handler, vst3::Linux::FileDescriptor fd) override;
    tresult unregisterEventHandler(vst3::Linux::IEventHandler* handler) override;
    tresult registerTimer(vst3::Linux::ITimerHandler* handler, vst3::Linux::TimerInterval milliseconds) override;
    tresult unregisterTimer(vst3::Linux::ITimerHandler* handler) override;

    // Moves the clock on and fires every timer that falls due, in time order.
    // Answers the number of calls.
    int advance(uint64 milliseconds);
    // Fires every registered timer once, due or not.
    int fireTimers();
    // Calls the handlers whose descriptors are readable within timeoutMs.
    int pollEvents(int timeoutMs);

    int timerCount() const { return static_cast<int>(m_timers.size()); }
    int eventHandlerCount() const { return static_cast<int>(m_eventHandlers.size()); }
    // 0 when the handler holds no timer.
    uint64 timerInterval(vst3::Linux::ITimerHandler* handler) const;
    uint64 now() const { return m_now; }

    // A host whose run loop answers kNotImplemented to everything.
    void setRefuseAll(bool refuse) { m_refuseAll = refuse; }

protected:
    ~RunLoop() override = default;

private:
    struct Timer {
        vst3::IPtr<vst3::Linux::ITimerHandler> handler;
        uint64 interval;
        uint64 due;
    };
    struct EventHandler {
        vst3::IPtr<vst3::Linux::IEventHandler> handler;
        vst3::Linux::FileDescriptor fd;
    };

    Timer* findTimer(vst3::Linux::ITimerHandler* handler);

    std::vector<Timer> m_timers;
    std::vector<EventHandler> m_eventHandlers;
    uint64 m_now = 0;
    bool m_refuseAll = false;
};

// The attributes of a message, by 8-bit key.
class HostAttributeList : public vst3::FObject, public vst3::IAttributeList {
public:
    HostAttributeList() = default;

    tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    tresult setInt(vst3::AttrID id, vst3::int64 value) override;
    tresult getInt(vst3::AttrID id, vst3::int64& value) override;
    tresult setFloat(vst3::AttrID id, double value) override;
    tresult getFloat(vst3::AttrID id, double& value) override;
    tresult setString(vst3::AttrID id, const vst3::TChar* string) override;
    tresult getString(vst3::AttrID id, vst3::TChar* string, vst3::uint32 sizeInBytes) override;
    tresult setBinary(vst3::AttrID id, const void* data, vst3::uint32 sizeInBytes) override;
    tresult getBinary(vst3::AttrID id, const void*& data, vst3::uint32& sizeInBytes) override;

protected:
    ~HostAttributeList() override = default;

private:
    using Value = std::variant<vst3::int64, double, std::u16string, std::vector<char>>;
    template <class T> const T* find(vst3::AttrID id) const;
    // kInvalidArgument without an id.
    template <class T> tresult store(vst3::AttrID id, T value);
    // kResultFalse when id holds no value of that kind.
    template <class T> tresult fetch(vst3::AttrID id, T& value) const;

    std::map<std::string, Value> m_values;
};

class HostMessage : public vst3::FObject, public vst3::IMessage {
public:
    HostMessage();

    tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    vst3::FIDString getMessageID() override;
    void setMessageID(vst3::FIDString id) override;
    vst3::IAttributeList* getAttributes() override;

protected:
    ~HostMessage() override = default;

private:
    std::string m_id;
    vst3::IPtr<HostAttributeList> m_attributes;
};

// The context a host gives to initialize and to setHostContext. It creates
// messages and attribute lists, and answers IRunLoop with its run loop when
// it has one. Subclasses answer further interfaces by overriding queryInterface.
class HostApplication : public vst3::FObject, public vst3::IHostApplication {
public:
    explicit HostApplication(vst3::IPtr<RunLoop> runLoop = {}, std::u16string name = u"ormel2-host");

    tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    tresult getName(vst3::String128 name) override;
    tresult createInstance(vst3::TUID cid, vst3::TUID createdIid, void** obj) override;

    RunLoop* runLoop() const { return m_runLoop.get(); }

protected:
    ~HostApplication() override = default;

private:
    vst3::IPtr<RunLoop> m_runLoop;
    std::u16string m_name;
};

struct HandlerCall {
    enum Kind { BeginEdit, PerformEdit, EndEdit, RestartComponent, NotifyUnitSelection, NotifyProgramListChange };

    Kind kind;
    // Parameter id; unit id; program list id.
    vst3::uint32 id = 0;
    vst3::ParamValue value = 0.0; // performEdit
    int32 flags = 0; // restart flags; program index

    bool operator==(const HandlerCall& other) const
    {
        return kind == other.kind && id == other.id && value == other.value && flags == other.flags;
    }
};

// "performEdit 3 0.5", "restartComponent 0x10", "notifyProgramListChange 1 -1".
std::string describe(const HandlerCall& call);

// Records what a controller (or a processor from its audio thread) tells the host.
class ComponentHandler : public vst3::FObject, public vst3::IComponentHandler, public vst3::IUnitHandler {
public:
    ComponentHandler() = default;

    tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    tresult beginEdit(vst3::ParamID id) override;
    tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    tresult endEdit(vst3::ParamID id) override;
    tresult restartComponent(int32 flags) override;
    tresult notifyUnitSelection(vst3::UnitID unitId) override;
    tresult notifyProgramListChange(vst3::ProgramListID listId, int32 programIndex) override;

    std::vector<HandlerCall> calls() const;
    int count(HandlerCall::Kind kind) const;
    void clear();

protected:
    ~ComponentHandler() override = default;

private:
    void record(const HandlerCall& call);

    mutable std::mutex m_mutex;
    std::vector<HandlerCall> m_calls;
};

} // namespace ormel2host
