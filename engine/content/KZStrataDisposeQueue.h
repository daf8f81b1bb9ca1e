#pragma once

#include "engine/util/KZStrataRing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Memory blocks and objects whose release waits until the audio thread can no
// longer hold them. Any thread appends without locks and, while fewer than
// kCapacity entries wait, without allocating; only the user-interface thread
// releases, one entry per idle tick once it has waited six ticks at the front
// and the audio thread has ended the block it was in when the entry came
// (idle ticks may come faster than blocks end).
class KZStrataDisposeQueue {
public:
    using Deleter = void (*)(void* object);

    static constexpr std::size_t kCapacity = 1024;
    static constexpr std::int32_t kCountdown = 4;

    KZStrataDisposeQueue();
    ~KZStrataDisposeQueue();
    KZStrataDisposeQueue(const KZStrataDisposeQueue&) = delete;
    KZStrataDisposeQueue& operator=(const KZStrataDisposeQueue&) = delete;

    // block is released with std::free, object with deleter; either may be null.
    void push(void* block, void* object, Deleter deleter);
    template <class T> void push(void* block, T* object) { push(block, object, object ? &deleteAs<T> : nullptr); }

    // One idle tick: counts the front entry down and releases it when its
    // countdown was already below zero. Answers true when it released one.
    bool tick();

    // Entries appended and not yet released (for tests and diagnostics).
    std::size_t pending() const;

    // The audio thread, around each block: what an entry's pointer was
    // taken from before it came, the audio thread reads no more once the
    // block it was in has ended (a block begun after it never saw it).
    void audioBlockBegins() { m_audioBlocks.fetch_add(1, std::memory_order_acq_rel); }
    void audioBlockEnds() { m_audioBlocks.fetch_add(1, std::memory_order_release); }

private:
    struct Entry {
        void* block = nullptr;
        void* object = nullptr;
        Deleter deleter = nullptr;
        // The block count when it came: odd while a block was running.
        std::uint64_t blocks = 0;
    };
    // Used only when the ring is full.
    struct OverflowNode {
        Entry entry;
        OverflowNode* next;
    };

    template <class T> static void deleteAs(void* object) { delete static_cast<T*>(object); }

    static void release(const Entry& entry);
    bool takeNext(Entry& entry);
    bool audioDoneWith(const Entry& entry) const;

    strata::MpscRing<Entry, kCapacity> m_ring;
    std::atomic<OverflowNode*> m_overflow{nullptr};
    std::atomic<std::size_t> m_pending{0};
    // Blocks begun plus blocks ended: odd inside a block.
    std::atomic<std::uint64_t> m_audioBlocks{0};

    // The entry at the front, owned by the releasing thread.
    Entry m_front;
    bool m_hasFront = false;
    std::int32_t m_countdown = kCountdown;
};
