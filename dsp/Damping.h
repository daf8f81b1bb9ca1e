#pragma once

#include <cmath>

namespace dsp {

// The damping coefficient law c = 1 - e^(-(a + b * v^3) / sampleRate): a
// one-pole coefficient whose corner rises with the cube of the value v; a and
// b are given per use (for example 10000 and 90000).
inline float dampingCoefficient(float a, float b, float v, float sampleRate)
{
    return 1.0f - std::exp(-(a + b * v * v * v) / sampleRate);
}

} // namespace dsp
