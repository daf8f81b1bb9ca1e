#pragma once

// The event list and parameter changes that the VST2 adapter fills for one
// block. Their room is made once (off the audio thread); filling, reading and
// clearing them allocates nothing. They belong to the adapter: references
// are not counted and release never deletes.

#include "platform/vst3/Events.h"

#include <memory>

namespace kivvst {

class Vst2EventList : public vst3::IEventList {
public:
    explicit Vst2EventList(vst3::int32 capacity = 0) { reserve(capacity); }
    virtual ~Vst2EventList() = default;

    vst3::tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }

    vst3::int32 getEventCount() override { return m_count; }
    vst3::tresult getEvent(vst3::int32 index, vst3::Event& e) override;
    // kResultFalse when the list is full: the event is dropped.
    vst3::tresult addEvent(vst3::Event& e) override;

    void reserve(vst3::int32 capacity);
    void clear() { m_count = 0; }
    // Events 0 .. getEventCount() - 1, to adjust in place.
    vst3::Event* events() { return m_events.get(); }

private:
    std::unique_ptr<vst3::Event[]> m_events;
    vst3::int32 m_capacity = 0;
    vst3::int32 m_count = 0;
};

class Vst2ParameterChanges;

// The points of one parameter in offset order; a point at an offset that
// already holds one replaces it. The points live in the changes' pool.
class Vst2ParamQueue : public vst3::IParamValueQueue {
public:
    virtual ~Vst2ParamQueue() = default;

    vst3::tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }

    vst3::ParamID getParameterId() override { return m_id; }
    vst3::int32 getPointCount() override { return m_count; }
    vst3::tresult getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
    // kResultFalse when the pool is used up.
    vst3::tresult addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;

private:
    friend class Vst2ParameterChanges;

    Vst2ParameterChanges* m_owner = nullptr;
    vst3::ParamID m_id = vst3::kNoParamId;
    vst3::int32 m_start = 0;
    vst3::int32 m_count = 0;
    vst3::int32 m_capacity = 0;
};

class Vst2ParameterChanges : public vst3::IParameterChanges {
public:
    // Room for queues parameters and points points in all.
    explicit Vst2ParameterChanges(vst3::int32 queues = 0, vst3::int32 points = 0) { reserve(queues, points); }
    virtual ~Vst2ParameterChanges() = default;

    vst3::tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }

    vst3::int32 getParameterCount() override { return m_count; }
    vst3::IParamValueQueue* getParameterData(vst3::int32 index) override;
    // The queue of id, made when there is none; null when every queue is taken.
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

    // A point for id at offset; false when it found no room.
    bool addPoint(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value);

    void reserve(vst3::int32 queues, vst3::int32 points);
    void clear()
    {
        m_count = 0;
        m_used = 0;
    }

private:
    friend class Vst2ParamQueue;

    struct Point {
        vst3::int32 offset;
        vst3::ParamValue value;
    };

    // Room for one more point of queue: in place at the pool's end, else a
    // doubled copy there (the old room is free again at clear).
    bool grow(Vst2ParamQueue& queue);

    std::unique_ptr<Vst2ParamQueue[]> m_queues;
    vst3::int32 m_capacity = 0;
    vst3::int32 m_count = 0;
    std::unique_ptr<Point[]> m_points;
    vst3::int32 m_pool = 0;
    vst3::int32 m_used = 0;
};

} // namespace kivvst
