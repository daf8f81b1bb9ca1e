/*
 * Takes blocks and objects from several producers and frees them a number of ticks later. A push
 * goes into a lock-free ring or, when that is full, onto a linked list; tick moves one entry at a
 * time to the front, counts it down and releases it. The front and its countdown change in
 * separate steps, so only one thread at a time may call tick.
 */
#include "engine/KZStrataDisposeQueue.h"

#include <cstdlib>

// Lets position & (kCapacity - 1) stand in for the remainder.
static_assert((KZStrataDisposeQueue::kCapacity & (KZStrataDisposeQueue::kCapacity - 1)) == 0,
              "the ring size is a power of two");

KZStrataDisposeQueue::KZStrataDisposeQueue() : m_cells(new Cell[kCapacity])
{
    // Sequence i marks cell i as free for position i; position + 1 marks it as filled.
    for (std::size_t i = 0; i < kCapacity; ++i)
        m_cells[i].sequence.store(i, std::memory_order_relaxed);
}

KZStrataDisposeQueue::~KZStrataDisposeQueue()
{
    // The front entry has already left the ring, so the loop below would miss it.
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
    const Entry entry{block, object, deleter};
    m_pending.fetch_add(1, std::memory_order_relaxed);
    // A bounded multi-producer ring: a producer claims a cell by moving the
    // tail, fills it and publishes it through the cell's sequence number.
    std::size_t position = m_tail.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_cells[position & (kCapacity - 1)];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence - position);
        if (difference == 0) {
            if (m_tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.entry = entry;
                cell.sequence.store(position + 1, std::memory_order_release);
                return;
            }
        } else if (difference < 0) {
            break; // full
        } else {
            position = m_tail.load(std::memory_order_relaxed);
        }
    }
    // The list is last in, first out, so entries that overflow do not keep their order.
    auto* node = new OverflowNode{entry, m_overflow.load(std::memory_order_relaxed)};
    while (!m_overflow.compare_exchange_weak(node->next, node, std::memory_order_release,
                                             std::memory_order_relaxed)) {
    }
}

bool KZStrataDisposeQueue::takeNext(Entry& entry)
{
    Cell& cell = m_cells[m_head & (kCapacity - 1)];
    if (cell.sequence.load(std::memory_order_acquire) == m_head + 1) {
        entry = cell.entry;
        // Frees the cell for the producer one lap later: position 5 hands it on to position 5 +
        // kCapacity.
        cell.sequence.store(m_head + kCapacity, std::memory_order_release);
        ++m_head;
        return true;
    }
    OverflowNode* node = m_overflow.load(std::memory_order_acquire);
    while (node && !m_overflow.compare_exchange_weak(node, node->next, std::memory_order_acquire,
                                                     std::memory_order_acquire)) {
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
    // The test uses the value before the decrement, so a count of 3 releases the entry on the
    // fifth tick, counting the one that fetched it.
    const std::int32_t before = m_countdown--;
    if (before >= 0)
        return false;
    release(m_front);
    m_hasFront = false;
    m_pending.fetch_sub(1, std::memory_order_relaxed);
    return true;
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
