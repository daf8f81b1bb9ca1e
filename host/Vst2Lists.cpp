/*
 * Fills and reads events and parameter points in arrays whose size reserve fixes. Each queue owns
 * a stretch of one shared point pool, given by its start and capacity, and m_used marks where the
 * untouched rest begins. A point enters through its queue, which asks the owner to grow its
 * stretch when that is full. Clearing only resets the counts, so queue slots and pool room are
 * used again for the next filling.
 */
#include "host/Vst2Lists.h"

#include "platform/vst3/FObject.h"

#include <algorithm>

using namespace vst3;

namespace kivvst {

namespace {

template <class I, class Self> tresult answerOwn(Self* self, const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (uidEquals(iid, I::iid) || uidEquals(iid, FUnknown::iid)) {
        *obj = static_cast<I*>(self);
        // No addRef here, since these lists do not count references.
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace

tresult Vst2EventList::queryInterface(const TUID queriedIid, void** obj)
{
    return answerOwn<IEventList>(this, queriedIid, obj);
}

tresult Vst2EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= m_count)
        return kInvalidArgument;
    e = m_events[index];
    return kResultOk;
}

tresult Vst2EventList::addEvent(Event& e)
{
    if (m_count >= m_capacity)
        return kResultFalse;
    m_events[m_count++] = e;
    return kResultOk;
}

void Vst2EventList::reserve(int32 capacity)
{
    // Events held before are discarded, and pointers obtained from events() become invalid.
    m_capacity = std::max<int32>(capacity, 0);
    m_events.reset(m_capacity > 0 ? new Event[static_cast<std::size_t>(m_capacity)]() : nullptr);
    m_count = 0;
}

tresult Vst2ParamQueue::queryInterface(const TUID queriedIid, void** obj)
{
    return answerOwn<IParamValueQueue>(this, queriedIid, obj);
}

tresult Vst2ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= m_count)
        return kInvalidArgument;
    // The index is relative to the queue's stretch, and m_start is read afresh because grow may
    // have moved it.
    const auto& point = m_owner->m_points[m_start + index];
    sampleOffset = point.offset;
    value = point.value;
    return kResultOk;
}

tresult Vst2ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    auto* points = m_owner->m_points.get() + m_start;
    int32 at = m_count;
    // Searches from the back, so points that arrive in offset order need no shifting. With offsets
    // 0, 64, 128, a new 100 stops at position 2 and pushes 128 to 3, while a new 64 stops at 2 as
    // well but replaces the point at 1.
    while (at > 0 && points[at - 1].offset > sampleOffset)
        --at;
    if (at > 0 && points[at - 1].offset == sampleOffset) {
        points[at - 1].value = value;
        index = at - 1;
        return kResultOk;
    }
    if (m_count == m_capacity) {
        if (!m_owner->grow(*this))
            return kResultFalse;
        // grow may have moved the stretch, so the pointer taken before it could lead to the old
        // room.
        points = m_owner->m_points.get() + m_start;
    }
    std::copy_backward(points + at, points + m_count, points + m_count + 1);
    points[at] = {sampleOffset, value};
    ++m_count;
    index = at;
    return kResultOk;
}

tresult Vst2ParameterChanges::queryInterface(const TUID queriedIid, void** obj)
{
    return answerOwn<IParameterChanges>(this, queriedIid, obj);
}

IParamValueQueue* Vst2ParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < m_count ? &m_queues[index] : nullptr;
}

IParamValueQueue* Vst2ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 q = 0; q < m_count; ++q) {
        if (m_queues[q].getParameterId() == id) {
            index = q;
            return &m_queues[q];
        }
    }
    if (m_count >= m_capacity)
        return nullptr;
    Vst2ParamQueue& queue = m_queues[m_count];
    queue.m_owner = this;
    queue.m_id = id;
    // The slot may still carry values from before a clear, so every field is set. With capacity 0
    // the queue takes no pool room until its first point.
    queue.m_start = m_used;
    queue.m_count = 0;
    queue.m_capacity = 0;
    index = m_count++;
    return &queue;
}

bool Vst2ParameterChanges::addPoint(ParamID id, int32 offset, ParamValue value)
{
    int32 index = 0;
    IParamValueQueue* const queue = addParameterData(id, index);
    return queue && queue->addPoint(offset, value, index) == kResultOk;
}

bool Vst2ParameterChanges::grow(Vst2ParamQueue& queue)
{
    // Capacities run 4, 8, 16 and so on, and the whole new stretch has to fit in the pool.
    const int32 wanted = std::max<int32>(4, queue.m_capacity * 2);
    // Only the stretch that ends at m_used can extend in place, as any other would run into its
    // neighbour.
    if (queue.m_start + queue.m_capacity == m_used && queue.m_start + wanted <= m_pool) {
        m_used = queue.m_start + wanted;
        queue.m_capacity = wanted;
        return true;
    }
    if (m_used + wanted > m_pool)
        return false;
    // Example: queue A has 0 .. 3, B has 4 .. 7 and m_used is 8. When A grows, its points move to
    // 8 .. 15 and m_used becomes 16. The target starts behind every stretch in use, so the copy
    // cannot overlap its source.
    std::copy_n(m_points.get() + queue.m_start, queue.m_count, m_points.get() + m_used);
    queue.m_start = m_used;
    queue.m_capacity = wanted;
    m_used += wanted;
    return true;
}

void Vst2ParameterChanges::reserve(int32 queues, int32 points)
{
    m_capacity = std::max<int32>(queues, 0);
    m_queues.reset(m_capacity > 0 ? new Vst2ParamQueue[static_cast<std::size_t>(m_capacity)] : nullptr);
    m_pool = std::max<int32>(points, 0);
    m_points.reset(m_pool > 0 ? new Point[static_cast<std::size_t>(m_pool)] : nullptr);
    // Resets the counts last, so that no queue or point of the replaced arrays is still counted.
    // Queue pointers handed out earlier are invalid after this.
    clear();
}

} // namespace kivvst
