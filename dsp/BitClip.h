#pragma once

#include <cstdint>
#include <cstring>

namespace dsp {

// Holds a sample to -2..2 with one bit test instead of a comparison chain:
// bit 30 of a single-precision value is set exactly when its magnitude is 2
// or more (infinities and NaN included), and clearing the 30 bits below it
// leaves +-2 with the sign kept.
inline float clipToTwo(float x)
{
    constexpr std::uint32_t kExponentTop = 0x40000000u;
    constexpr std::uint32_t kSignAndTop = 0xC0000000u;
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (bits & kExponentTop)
        bits &= kSignAndTop;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

} // namespace dsp
