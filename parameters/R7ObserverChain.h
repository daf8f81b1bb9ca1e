#pragma once

#include "parameters/kzObserver.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Kiv::R7 {

// The one observer a DSP owns once anything watches it: fans every report out
// to any number of observers, newest first, through a lock-free list.
//
// A value change (event 1) of the watched DSP raised off the loader thread is
// held back instead and delivered at the next flushPending (the DSP's idle),
// only the latest value per parameter, in parameter order. Everything else
// reaches every observer at once, on the raising thread, so an observer must
// cope with reports of kinds 0 and 5 from the audio thread.
//
// The chain does not own its observers. An observer leaves by clearing its
// entry (clearEntriesOf); the emptied entry is reused by the next add.
class R7ObserverChain : public kzObserver {
public:
    explicit R7ObserverChain(kzDSP* dsp);
    ~R7ObserverChain() override;
    R7ObserverChain(const R7ObserverChain&) = delete;
    R7ObserverChain& operator=(const R7ObserverChain&) = delete;

    // The chain installed on dsp; null without one or when dsp's observer is
    // of another kind.
    static R7ObserverChain* find(kzDSP* dsp);
    // The same, but makes and installs a chain when dsp has no observer yet.
    static R7ObserverChain* install(kzDSP* dsp);

    // Takes the first empty entry, else puts a new one at the head. Allocates.
    void add(kzObserver* observer);
    // Empties every entry of observer and returns once no other thread can
    // still be inside a call to it, so the caller may delete it. Call it from
    // one thread at a time (the user-interface thread); it may be called from
    // inside a report on that thread.
    void clearEntriesOf(kzObserver* observer);

    // No allocation, no lock: an atomic store for a held-back value and a walk
    // over a short list.
    void notify(kzDSP* source, int event, int index, float value, void* data, int extra) override;
    void flushPending() override;

    kzDSP* dsp() const { return m_dsp; }
    int parameterCount() const { return m_parameterCount; }
    // Empty entries included.
    int entryCount() const;

private:
    struct Entry {
        explicit Entry(kzObserver* o)
            : observer(o)
        { }
        // Set before the entry is published and never changed while the chain lives.
        Entry* next = nullptr;
        std::atomic<kzObserver*> observer;
    };
    class WalkScope;

    static bool wantsReportNow(kzObserver* observer);

    std::atomic<Entry*> m_head{nullptr};
    kzDSP* const m_dsp;
    const int m_parameterCount;
    std::atomic<bool> m_dirty{false};
    // Per parameter the latest held-back value's bits with kHeldBack set, or 0.
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_pending;
    // Walks in progress per phase; clearEntriesOf flips the phase and waits
    // for the old phase's walks to end.
    std::atomic<unsigned> m_phase{0};
    std::atomic<int> m_walkers[2] = {};
};

} // namespace Kiv::R7
