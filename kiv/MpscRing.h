#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace kiv {

// A bounded ring that any number of threads append to without locks or
// allocation, and one thread reads from in order. A producer claims a cell by
// moving the tail, fills it and publishes it through the cell's sequence
// number; the reader sees a cell once its sequence says it is filled. A cell
// keeps its sequence less its own index, so that a ring of zeros is a ring of
// free cells: making one costs a clear, not a walk.
template <class T, std::size_t Capacity> class MpscRing {
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "the ring size is a power of two");

public:
    static constexpr std::size_t kCapacity = Capacity;

    MpscRing()
        : m_cells(new Cell[Capacity]())
    { }
    MpscRing(const MpscRing&) = delete;
    MpscRing& operator=(const MpscRing&) = delete;

    // Any thread. False when the ring is full.
    bool tryPush(const T& value)
    {
        std::size_t position = m_tail.load(std::memory_order_relaxed);
        for (;;) {
            const std::size_t index = position & (Capacity - 1);
            Cell& cell = m_cells[index];
            const std::size_t sequence = cell.sequence.load(std::memory_order_acquire) + index;
            const auto difference = static_cast<std::ptrdiff_t>(sequence - position);
            if (difference == 0) {
                if (m_tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    cell.value = value;
                    cell.sequence.store(position + 1 - index, std::memory_order_release);
                    return true;
                }
            } else if (difference < 0) {
                return false;
            } else {
                position = m_tail.load(std::memory_order_relaxed);
            }
        }
    }

    // The reading thread: the oldest published value, left in the ring.
    bool peek(T& value) const
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t index = head & (Capacity - 1);
        const Cell& cell = m_cells[index];
        if (cell.sequence.load(std::memory_order_acquire) + index != head + 1)
            return false;
        value = cell.value;
        return true;
    }

    // The reading thread: removes the value peek answered.
    void pop()
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t index = head & (Capacity - 1);
        m_cells[index].sequence.store(head + Capacity - index, std::memory_order_release);
        m_head.store(head + 1, std::memory_order_release);
    }

    // Any thread: true when a value was appended that the reader has not
    // taken (one still being filled counts).
    bool holdsAny() const { return m_tail.load(std::memory_order_relaxed) != m_head.load(std::memory_order_acquire); }

    bool tryPop(T& value)
    {
        if (!peek(value))
            return false;
        pop();
        return true;
    }

private:
    struct Cell {
        std::atomic<std::size_t> sequence; // less the cell's index
        T value;
    };

    std::unique_ptr<Cell[]> m_cells;
    std::atomic<std::size_t> m_tail{0};
    // Written by the reading thread only; atomic so that others may ask holdsAny.
    std::atomic<std::size_t> m_head{0};
};

} // namespace kiv
