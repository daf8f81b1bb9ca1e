#include "parameters/R7ObserverChain.h"

#include "kiv/LoaderThread.h"
#include "parameters/kzDSP.h"
#include "parameters/kzDSPProxy.h"

#include <algorithm>
#include <cstring>
#include <thread>

// Why the list is safe without a lock:
// - Entries are only ever put at the head (compare-and-swap after the entry is
//   complete) and freed only by the destructor, so a walker on any thread
//   never meets a half-built or freed entry. Observer pointers are atomic.
// - An observer pointer a walker has read may still be called after its entry
//   was cleared. So every walk counts itself in m_walkers of the phase it saw;
//   clearEntriesOf empties the entries, flips the phase and waits until the
//   walks of the old phase are over. A walk that starts later reads the
//   emptied entry. A walk re-reads the phase after counting itself, so it is
//   always counted in the phase that the next flip will wait for. Only the
//   clearing thread waits, never a walker; the walks of the clearing thread
//   itself (a report that detaches an observer) are not waited for.
// - Held-back values are one atomic word per parameter: the raising thread
//   stores, the flush takes it with an exchange, so no value is lost or torn.
//   dirty is set after the store and cleared before the scan: a value the scan
//   misses is found by the next flush.

namespace Kiv::R7 {

namespace {

constexpr std::uint64_t kHeldBack = std::uint64_t{1} << 32;

std::uint64_t packValue(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return kHeldBack | bits;
}

float unpackValue(std::uint64_t slot)
{
    const auto bits = static_cast<std::uint32_t>(slot);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// Counts one walk over the list for clearEntriesOf. The walks of this thread
// are linked innermost first, so a clear from inside a report can leave them
// out. Initial-exec: the library is loaded at run time, and a lazily made TLS
// block would be allocated on the audio thread's first report.
class R7ObserverChain::WalkScope {
public:
    explicit WalkScope(R7ObserverChain& chain)
        : m_chain(chain)
        , m_outer(s_innermost)
    {
        for (;;) {
            m_phase = m_chain.m_phase.load() & 1u;
            m_chain.m_walkers[m_phase].fetch_add(1);
            if ((m_chain.m_phase.load() & 1u) == m_phase)
                break;
            m_chain.m_walkers[m_phase].fetch_sub(1);
        }
        s_innermost = this;
    }

    ~WalkScope()
    {
        s_innermost = m_outer;
        m_chain.m_walkers[m_phase].fetch_sub(1);
    }

    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    // The walks of the calling thread over chain in phase.
    static int countOwn(const R7ObserverChain& chain, unsigned phase)
    {
        int n = 0;
        for (const WalkScope* w = s_innermost; w; w = w->m_outer) {
            if (&w->m_chain == &chain && w->m_phase == phase)
                ++n;
        }
        return n;
    }

private:
    R7ObserverChain& m_chain;
    WalkScope* const m_outer;
    unsigned m_phase = 0;

    static thread_local WalkScope* s_innermost;
};

__attribute__((tls_model(
    "initial-exec"))) thread_local R7ObserverChain::WalkScope* R7ObserverChain::WalkScope::s_innermost = nullptr;

R7ObserverChain::R7ObserverChain(kzDSP* dsp)
    : m_dsp(dsp)
    , m_parameterCount(dsp ? std::max(dsp->getParameterCount(true), 0) : 0)
    , m_pending(std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(m_parameterCount)))
{ }

R7ObserverChain::~R7ObserverChain()
{
    Entry* entry = m_head.load();
    while (entry) {
        if (m_head.compare_exchange_weak(entry, entry->next)) {
            delete entry;
            entry = m_head.load();
        }
    }
}

R7ObserverChain* R7ObserverChain::find(kzDSP* dsp)
{
    return dsp ? dynamic_cast<R7ObserverChain*>(dsp->observer()) : nullptr;
}

R7ObserverChain* R7ObserverChain::install(kzDSP* dsp)
{
    if (!dsp)
        return nullptr;
    if (!dsp->observer()) {
        auto chain = std::make_unique<R7ObserverChain>(dsp);
        if (dsp->installObserver(chain.get()))
            return chain.release();
    }
    return find(dsp);
}

void R7ObserverChain::add(kzObserver* observer)
{
    if (!observer)
        return;
    for (Entry* entry = m_head.load(); entry; entry = entry->next) {
        kzObserver* empty = nullptr;
        if (entry->observer.compare_exchange_strong(empty, observer))
            return;
    }
    auto* entry = new Entry(observer);
    Entry* head = m_head.load();
    do {
        entry->next = head;
    } while (!m_head.compare_exchange_weak(head, entry));
}

void R7ObserverChain::clearEntriesOf(kzObserver* observer)
{
    if (!observer)
        return;
    bool cleared = false;
    for (Entry* entry = m_head.load(); entry; entry = entry->next) {
        kzObserver* expected = observer;
        if (entry->observer.compare_exchange_strong(expected, nullptr))
            cleared = true;
    }
    if (!cleared)
        return;
    const unsigned old = m_phase.fetch_add(1) & 1u;
    const int own = WalkScope::countOwn(*this, old);
    while (m_walkers[old].load() > own)
        std::this_thread::yield();
}

int R7ObserverChain::entryCount() const
{
    int n = 0;
    for (const Entry* entry = m_head.load(); entry; entry = entry->next)
        ++n;
    return n;
}

bool R7ObserverChain::wantsReportNow(kzObserver* observer)
{
    // Asked in this order so the common answer (false) costs no cast.
    return observer->wantsAsyncNotify() && !dynamic_cast<kzDSPProxy*>(observer);
}

void R7ObserverChain::notify(kzDSP* source, int event, int index, float value, void* data, int extra)
{
    if (!m_head.load())
        return;
    const bool heldBack = event == kzEventValueChanged && source == m_dsp && index >= 0 && index < m_parameterCount &&
        !kiv::isLoaderThread();
    if (heldBack) {
        m_pending[index].store(packValue(value));
        m_dirty.store(true);
    }
    WalkScope walk(*this);
    for (Entry* entry = m_head.load(); entry; entry = entry->next) {
        kzObserver* const observer = entry->observer.load();
        if (!observer || (heldBack && !wantsReportNow(observer)))
            continue;
        observer->notify(source, event, index, value, data, extra);
    }
}

void R7ObserverChain::flushPending()
{
    if (!m_head.load() || !m_dirty.exchange(false))
        return;
    WalkScope walk(*this);
    for (int index = 0; index < m_parameterCount; ++index) {
        if ((m_pending[index].load(std::memory_order_relaxed) & kHeldBack) == 0)
            continue;
        const std::uint64_t slot = m_pending[index].exchange(0);
        if ((slot & kHeldBack) == 0)
            continue;
        const float value = unpackValue(slot);
        for (Entry* entry = m_head.load(); entry; entry = entry->next) {
            kzObserver* const observer = entry->observer.load();
            // Observers that took the report at once had it already.
            if (!observer || wantsReportNow(observer))
                continue;
            observer->notify(m_dsp, kzEventValueChanged, index, value, nullptr, 0);
        }
    }
}

} // namespace Kiv::R7
