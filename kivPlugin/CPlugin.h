#pragma once

#include "kiv/Component.h"
#include "kiv/Factory.h"
#include "kivPlugin/contracts/Interfaces.h"

#include <atomic>
#include <cstdint>

namespace kivPlugin {

// One instrument instance as the host side sees it: everything else is
// reached through interface ids. The host side creates it through the factory
// name "KIVPluginInstance" and calls release once when it is done with it.
class CPlugin : public kiv::CMappedInterfaceCompound {
public:
    // Deletes the instance with everything it built.
    virtual void release() = 0;
    // The user-interface thread's housekeeping, every 40 ms.
    virtual void idle() = 0;
    // The editor's housekeeping, right after idle.
    virtual void guiIdle() = 0;
    // Carries out now what would otherwise wait for idle before the engine
    // can play (user-interface thread): a host may never run the idle tick.
    virtual void settle() { }
    virtual bool setChunk(std::uint32_t id, const void* data, int size) = 0;
    // A new block the caller owns (free it with std::free) with *size set, or null.
    virtual void* getChunk(std::uint32_t id, int* size) = 0;

    // Hosts restore one state record through both the processor and the
    // controller. Each restore remembers its record's digest; a record equal
    // to the last one, with no block rendered and no idle tick run since, is
    // the same restore again (user-interface thread).
    bool isRepeatedRestore(std::uint64_t digest) const
    {
        return m_restoreValid && m_restoreDigest == digest && m_restoreActivity == m_activity.load(kActivityOrder);
    }
    void noteRestore(std::uint64_t digest)
    {
        m_restoreDigest = digest;
        m_restoreActivity = m_activity.load(kActivityOrder);
        m_restoreValid = true;
    }
    // A rendered block or an idle tick (any thread; lock-free).
    void noteActivity() { m_activity.fetch_add(1, kActivityOrder); }

private:
    static constexpr std::memory_order kActivityOrder = std::memory_order_relaxed;
    std::atomic<std::uint32_t> m_activity{0};
    std::uint64_t m_restoreDigest = 0;
    std::uint32_t m_restoreActivity = 0;
    bool m_restoreValid = false;
};

using PluginFactory = kiv::CFactory1<CPlugin, CExternalInterfaceAdapter*>;

} // namespace kivPlugin
