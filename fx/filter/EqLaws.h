#pragma once

#include "fx/FxParameterHelpers.h"

#include <cmath>

// The output gain law of the shelf EQ and the hi/lo filter.
namespace eqlaw {

// 10^(1.2 v - 0.6): -12 dB to +12 dB, unity at 0.5; shown as 24 v - 12 dB.
inline float outputGain(float v)
{
    return std::exp(2.7631f * fxparam::unitValue(v) - 1.38155f);
}

inline double outputDecibels(float v)
{
    return 24.0 * static_cast<double>(v) - 12.0;
}

} // namespace eqlaw
