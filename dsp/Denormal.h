#pragma once

namespace dsp {

// Silent tails must not decay into denormal numbers: signals entering filters
// and feedback loops get this offset added, and states whose magnitude falls
// below the threshold are set to zero.
constexpr float kDenormalOffset = 1e-8f;
constexpr float kFlushThreshold = 1e-8f;

inline float flushTiny(float state)
{
    return (state < kFlushThreshold && state > -kFlushThreshold) ? 0.0f : state;
}

} // namespace dsp
