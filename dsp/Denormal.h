#pragma once

#include <cmath>

namespace dsp {

// Silent tails must not decay into denormal numbers: signals entering filters
// and feedback loops get this offset added, and states whose magnitude falls
// below the threshold are set to zero.
constexpr float kDenormalOffset = 1e-8f;
constexpr float kFlushThreshold = 1e-8f;

// One comparison of the magnitude, so that it compiles to a select: two
// chained comparisons branch on the sign, which audio makes unpredictable.
inline float flushTiny(float state)
{
    return std::fabs(state) < kFlushThreshold ? 0.0f : state;
}

} // namespace dsp
