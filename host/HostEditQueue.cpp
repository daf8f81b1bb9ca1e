/*
 * Queues an edit, or marks its parameter when the ring is full.
 */
#include "host/HostEditQueue.h"

namespace kivvst {

bool HostEditQueue::push(const Edit& edit)
{
    if (m_ring.tryPush(edit))
        return true;
    if (edit.kind == Kind::Perform && edit.id < kMarkedIds) {
        m_marks[edit.id / 32].fetch_or(1u << (edit.id % 32), std::memory_order_release);
        // Set after the bit, so a take that sees the flag also sees the bit.
        m_marked.store(true, std::memory_order_release);
    } else {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
    }
    return false;
}

bool HostEditQueue::pending() const
{
    return m_ring.holdsAny() || m_marked.load(std::memory_order_acquire);
}

} // namespace kivvst
