#pragma once

#include "kiv/MpscRing.h"
#include "platform/vst3/Types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kivvst {

// Edits for the host that arise off the user-interface thread (a MIDI
// controller moving a parameter inside process, a load worker's report) on
// their way to the host's component handler, which is only called on the
// user-interface thread. Any thread appends an edit without a lock, an
// allocation or a call out; the user-interface thread takes them at its idle
// tick, in the order they were made.
//
// The ring is fixed. A value edit that finds it full marks its parameter
// instead (ids below kMarkedIds), and the next take ends with one value edit
// of each marked parameter, with the value it has then: the host always ends
// up with the latest value. Other edits that find the ring full are dropped
// and counted.
class HostEditQueue {
public:
    enum class Kind : std::uint8_t { Begin, Perform, End };
    struct Edit {
        Kind kind = Kind::Perform;
        vst3::ParamID id = 0;
        double value = 0.0; // Perform only
    };
    static constexpr std::size_t kCapacity = 1024;
    static constexpr vst3::ParamID kMarkedIds = 4096;

    // Any thread. False when the edit did not find room (a value edit is marked).
    bool push(const Edit& edit);
    bool push(Kind kind, vst3::ParamID id, double value = 0.0) { return push(Edit{kind, id, value}); }

    // The one taking thread: hands every queued edit to send(const Edit&),
    // then a value edit of each marked parameter with currentValue(id).
    // Answers the number of edits handed on.
    template <class Send, class CurrentValue> int take(Send&& send, CurrentValue&& currentValue);

    // Any thread: edits wait to be taken.
    bool pending() const;
    // Edits that found the ring full and could not be marked.
    int dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    static constexpr std::size_t kMarkWords = kMarkedIds / 32;

    kiv::MpscRing<Edit, kCapacity> m_ring;
    std::atomic<std::uint32_t> m_marks[kMarkWords] = {};
    std::atomic<bool> m_marked{false};
    std::atomic<int> m_dropped{0};
};

template <class Send, class CurrentValue> int HostEditQueue::take(Send&& send, CurrentValue&& currentValue)
{
    int sent = 0;
    Edit edit;
    while (m_ring.tryPop(edit)) {
        send(static_cast<const Edit&>(edit));
        ++sent;
    }
    if (!m_marked.exchange(false, std::memory_order_acquire))
        return sent;
    for (std::size_t w = 0; w < kMarkWords; ++w) {
        std::uint32_t bits = m_marks[w].exchange(0, std::memory_order_acquire);
        for (int b = 0; bits != 0; ++b, bits >>= 1) {
            if ((bits & 1u) == 0)
                continue;
            const auto id = static_cast<vst3::ParamID>(w * 32 + static_cast<std::size_t>(b));
            send(Edit{Kind::Perform, id, currentValue(id)});
            ++sent;
        }
    }
    return sent;
}

} // namespace kivvst
