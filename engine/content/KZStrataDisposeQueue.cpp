/*
 * Delays freeing memory that a running audio block may still read. push stamps each entry with the
 * audio block counter and hands it to the ring, or to a linked stack when the ring is full; tick
 * moves one entry at a time into m_front, ages it and frees it.
 */
#include "engine/content/KZStrataDisposeQueue.h"

#include <cstdlib>

KZStrataDisposeQueue::KZStrataDisposeQueue() = default;

KZStrataDisposeQueue::~KZStrataDisposeQueue()
{
    // Neither the countdown nor the audio counter is consulted here, so audio processing must have
    // ended by now.
    if (m_hasFront)
        release(m_front);
    Entry entry;
    while (takeNext(entry))
        release(entry);
}

void KZStrataDisposeQueue::push(void* block, void* object, Deleter deleter)
{
    if (!block && !object)
        return;
    // Read-modify-writes on one counter are ordered: either this sees the
    // block that may still hold the pointer, or that block began after it
    // and sees what was done to the pointer before.
    const Entry entry{block, object, deleter, m_audioBlocks.fetch_add(0, std::memory_order_acq_rel)};
    m_pending.fetch_add(1, std::memory_order_relaxed);
    if (m_ring.tryPush(entry))
        return;
    auto* node = new OverflowNode{entry, m_overflow.load(std::memory_order_relaxed)};
    while (!m_overflow.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

bool KZStrataDisposeQueue::takeNext(Entry& entry)
{
    if (m_ring.tryPop(entry))
        return true;
    OverflowNode* node = m_overflow.load(std::memory_order_acquire);
    // node->next can be read because a single thread takes nodes; a second taker could delete node
    // in the meantime.
    while (node &&
        !m_overflow.compare_exchange_weak(node, node->next, std::memory_order_acquire, std::memory_order_acquire)) {
    }
    if (!node)
        return false;
    entry = node->entry;
    delete node;
    return true;
}

bool KZStrataDisposeQueue::tick()
{
    if (!m_hasFront) {
        if (!takeNext(m_front))
            return false;
        m_hasFront = true;
        m_countdown = kCountdown;
    }
    // The values tested are 4, 3, 2, 1, 0 and -1, so the sixth tick is the first that can release.
    // If the audio block is still running then, later ticks test again.
    const std::int32_t before = m_countdown--;
    if (before >= 0 || !audioDoneWith(m_front))
        return false;
    release(m_front);
    m_hasFront = false;
    m_pending.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

bool KZStrataDisposeQueue::audioDoneWith(const Entry& entry) const
{
    // Stamp 6 means no block was running; stamp 7 waits until the counter reaches 8, the end of
    // that block.
    return (entry.blocks & 1) == 0 || m_audioBlocks.load(std::memory_order_acquire) > entry.blocks;
}

std::size_t KZStrataDisposeQueue::pending() const
{
    return m_pending.load(std::memory_order_relaxed);
}

void KZStrataDisposeQueue::release(const Entry& entry)
{
    std::free(entry.block);
    if (entry.object && entry.deleter)
        entry.deleter(entry.object);
}
