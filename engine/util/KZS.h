#pragma once

#include <cstdint>

// The engine's small base class. The part engine overrides queueUnload with
// its deferred unload queue; the base and the elements leave it empty.
class KZS {
public:
    KZS() = default;
    KZS(const KZS&) = delete;
    KZS& operator=(const KZS&) = delete;

    virtual ~KZS();
    // Takes a KZStrataItemId that an element stopped using; the owner releases
    // it once no voice plays it any more.
    virtual void queueUnload(std::uint32_t itemId);
};
