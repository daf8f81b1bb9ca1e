#pragma once

#include "kiv/Component.h"
#include "kiv/Factory.h"
#include "kivPlugin/Interfaces.h"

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
    virtual bool setChunk(std::uint32_t id, const void* data, int size) = 0;
    // A new block the caller owns (free it with std::free) with *size set, or null.
    virtual void* getChunk(std::uint32_t id, int* size) = 0;
};

using PluginFactory = kiv::CFactory1<CPlugin, CExternalInterfaceAdapter*>;

} // namespace kivPlugin
