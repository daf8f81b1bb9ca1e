#pragma once

// The host's event list and parameter changes of one block. They live in the
// host for as long as it processes; a module's addRef and release change nothing.

#include "platform/vst3/FObject.h"
#include "platform/vst3/Interfaces.h"

#include <memory>
#include <vector>

namespace ormel2host {

using vst3::int32;
using vst3::tresult;

template <class I> class HostOwned : public I {
public:
    HostOwned() = default;
    HostOwned(const HostOwned&) = delete;
    HostOwned& operator=(const HostOwned&) = delete;
    virtual ~HostOwned() = default;

    tresult queryInterface(const vst3::TUID queriedIid, void** obj) override
    {
        return vst3::answerInterfaces<I>(this, queriedIid, obj);
    }
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }
};

class ParamValueQueue : public HostOwned<vst3::IParamValueQueue> {
public:
    explicit ParamValueQueue(vst3::ParamID id = vst3::kNoParamId);

    vst3::ParamID getParameterId() override { return m_id; }
    int32 getPointCount() override { return static_cast<int32>(m_points.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, vst3::ParamValue& value) override;
    // Keeps the points sorted; a second point at the same offset replaces the first.
    tresult addPoint(int32 sampleOffset, vst3::ParamValue value, int32& index) override;

    void reset(vst3::ParamID id);

private:
    struct Point {
        int32 offset;
        vst3::ParamValue value;
    };

    vst3::ParamID m_id;
    std::vector<Point> m_points;
};

class ParameterChanges : public HostOwned<vst3::IParameterChanges> {
public:
    ParameterChanges();

    int32 getParameterCount() override { return m_used; }
    vst3::IParamValueQueue* getParameterData(int32 index) override;
    // The queue of id, made when the block has none yet.
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, int32& index) override;

    // Adds a point to the queue of id.
    void addPoint(vst3::ParamID id, int32 sampleOffset, vst3::ParamValue value);
    void clear();

private:
    std::vector<std::unique_ptr<ParamValueQueue>> m_queues;
    int32 m_used = 0;
};

class EventList : public HostOwned<vst3::IEventList> {
public:
    EventList();

    int32 getEventCount() override { return static_cast<int32>(m_events.size()); }
    tresult getEvent(int32 index, vst3::Event& e) override;
    tresult addEvent(vst3::Event& e) override;

    void addNoteOn(int32 sampleOffset, vst3::int16 channel, vst3::int16 pitch, float velocity, int32 noteId = -1);
    void addNoteOff(
        int32 sampleOffset, vst3::int16 channel, vst3::int16 pitch, float velocity = 0.0f, int32 noteId = -1);
    const std::vector<vst3::Event>& events() const { return m_events; }
    void clear() { m_events.clear(); }

private:
    std::vector<vst3::Event> m_events;
};

} // namespace ormel2host
