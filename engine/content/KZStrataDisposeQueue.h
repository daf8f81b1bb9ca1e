#pragma once

#include "engine/util/KZStrataRing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Memory blocks and objects whose release waits until the audio thread can no
// longer hold them. Any thread appends without locks and, while fewer than
// kCapacity entries wait, without allocating; only the user-interface thread
// releases, one entry per idle tick once it has waited six ticks at the front.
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

private:
    struct Entry {
        void* block = nullptr;
        void* object = nullptr;
        Deleter deleter = nullptr;
    };
    // Used only when the ring is full.
    struct OverflowNode {
        Entry entry;
        OverflowNode* next;
    };

    template <class T> static void deleteAs(void* object) { delete static_cast<T*>(object); }

    static void release(const Entry& entry);
    bool takeNext(Entry& entry);

    strata::MpscRing<Entry, kCapacity> m_ring;
    std::atomic<OverflowNode*> m_overflow{nullptr};
    std::atomic<std::size_t> m_pending{0};

    // The entry at the front, owned by the releasing thread.
    Entry m_front;
    bool m_hasFront = false;
    std::int32_t m_countdown = kCountdown;
};
