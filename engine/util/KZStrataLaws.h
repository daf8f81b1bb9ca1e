#pragma once

#include <cmath>

// The small laws that turn a normalised parameter value into a setting.
// Values outside 0..1 (and NaN) give results that are safe to use as numbers:
// a choice always lies within its range, a truncation never overflows.
namespace strata {

constexpr float kLn2 = 0.693147180559945f; // one octave in log pitch
constexpr float kLn1024 = 6.93147180559945f; // ten octaves

// trunc(x) towards zero, held to +-2^24 so that the laws' small products and
// sums of such numbers cannot overflow; NaN gives 0.
inline int truncate(float x)
{
    constexpr float kLimit = 16777216.0f;
    if (!(x > -kLimit))
        return x != x ? 0 : -16777216;
    if (!(x < kLimit))
        return 16777216;
    return static_cast<int>(x);
}

// Choice c of count stored choices: trunc(v * (count - 0.1)), so that 1.0
// selects the last one; held to 0 .. count - 1.
inline int choice(float v, int count)
{
    const float x = v * (static_cast<float>(count) - 0.1f);
    if (!(x >= 0.0f))
        return 0;
    if (x >= static_cast<float>(count - 1))
        return count - 1;
    return static_cast<int>(x);
}

// An on/off value is on above one half.
inline bool isOn(float v)
{
    return v > 0.5f;
}

// (v - 0.5) |v - 0.5|: a square law around the centre, -0.25 .. 0.25.
inline float centredSquare(float v)
{
    return (v - 0.5f) * std::fabs(v - 0.5f);
}

inline float clamp01(float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

} // namespace strata
