/*
 * Holds what a host passes to a processor for one block: note events in a flat list, and parameter
 * automation as one queue of time-sorted points per parameter. ParameterChanges keeps a pool of
 * queues made up front and counts how many the current block uses; clearing it only resets that
 * count, and a queue is wiped when it is next given out. Lookups by index refuse anything outside
 * the current count, so leftovers of earlier blocks stay unseen. Events keep the order in which
 * they were added, since nothing here sorts them by offset.
 */
#include "ProcessLists.h"

#include <algorithm>

namespace ormel2host {

using namespace vst3;

namespace {

// Room for a busy block without growing on the audio thread.
constexpr std::size_t kReservedQueues = 64;
constexpr std::size_t kReservedPoints = 32;
constexpr std::size_t kReservedEvents = 256;

} // namespace

ParamValueQueue::ParamValueQueue(ParamID id)
    : m_id(id)
{
    m_points.reserve(kReservedPoints);
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;
    const Point& p = m_points[static_cast<std::size_t>(index)];
    sampleOffset = p.offset;
    value = p.value;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // Finds the first point that is not earlier than the new offset, so the vector stays
    // ascending. With points at 0 and 64, adding one at 32 inserts it at index 1, and adding one
    // at 64 overwrites the value at index 1.
    const auto it = std::lower_bound(
        m_points.begin(), m_points.end(), sampleOffset, [](const Point& p, int32 offset) { return p.offset < offset; });
    index = static_cast<int32>(it - m_points.begin());
    if (it != m_points.end() && it->offset == sampleOffset)
        it->value = value;
    else
        m_points.insert(it, Point{sampleOffset, value});
    return kResultOk;
}

void ParamValueQueue::reset(ParamID id)
{
    m_id = id;
    m_points.clear();
}

ParameterChanges::ParameterChanges()
{
    m_queues.reserve(kReservedQueues);
    for (std::size_t i = 0; i < kReservedQueues; ++i)
        m_queues.push_back(std::make_unique<ParamValueQueue>());
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= m_used)
        return nullptr;
    return m_queues[static_cast<std::size_t>(index)].get();
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < m_used; ++i) {
        ParamValueQueue* queue = m_queues[static_cast<std::size_t>(i)].get();
        if (queue->getParameterId() == id) {
            index = i;
            return queue;
        }
    }
    // Queues handed out earlier in the block stay where they are.
    if (static_cast<std::size_t>(m_used) == m_queues.size())
        m_queues.push_back(std::make_unique<ParamValueQueue>());
    index = m_used++;
    ParamValueQueue* queue = m_queues[static_cast<std::size_t>(index)].get();
    // A pooled queue may still carry the id and points of an earlier block. The reset drops both
    // but keeps the vector's capacity, so refilling it need not allocate.
    queue->reset(id);
    return queue;
}

void ParameterChanges::addPoint(ParamID id, int32 sampleOffset, ParamValue value)
{
    int32 index = 0;
    // The one variable takes the queue's position first and the point's position after it; neither
    // is needed here.
    addParameterData(id, index)->addPoint(sampleOffset, value, index);
}

void ParameterChanges::clear()
{
    m_used = 0;
}

EventList::EventList()
{
    m_events.reserve(kReservedEvents);
}

tresult EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= getEventCount())
        return kInvalidArgument;
    e = m_events[static_cast<std::size_t>(index)];
    return kResultOk;
}

tresult EventList::addEvent(Event& e)
{
    m_events.push_back(e);
    return kResultOk;
}

void EventList::addNoteOn(int32 sampleOffset, int16 channel, int16 pitch, float velocity, int32 noteId)
{
    Event e{};
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = noteId;
    m_events.push_back(e);
}

void EventList::addNoteOff(int32 sampleOffset, int16 channel, int16 pitch, float velocity, int32 noteId)
{
    Event e{};
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOffEvent;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = noteId;
    m_events.push_back(e);
}

} // namespace ormel2host
