#pragma once

#include <cmath>

// Coefficient of an exponential segment (value += (target - value) * c per
// control tick of dt seconds) that covers 1 - e^-3.45, about 96.8 %, of the
// distance in T seconds; times below 1 microsecond (and NaN) complete in one
// tick.
inline float envRateCoefficient(float T, float dt)
{
    if (!(T >= 0.000001f))
        return 1.0f;
    return 1.0f - std::exp(-3.45f * dt / T);
}

// 0..32.5 in steps of 0.5: floor(24 v) / 2 up to v = 0.5, then
// floor(e^(3.378 v + 0.796)) / 2.
inline float valueCurve(float v)
{
    if (v <= 0.5f)
        return std::floor(24.0f * v) * 0.5f;
    return std::floor(std::exp(3.378f * v + 0.796f)) * 0.5f;
}
