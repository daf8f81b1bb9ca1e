#pragma once

#include "dsp/Denormal.h"

#include <cmath>

namespace dsp {

// Level detectors of the dynamics processors.

// The larger magnitude of a stereo frame: one gain then serves both channels.
inline float stereoPeak(float left, float right)
{
    const float l = std::fabs(left);
    const float r = std::fabs(right);
    return l > r ? l : r;
}

// A one-pole follower with separate coefficients for a rising and a falling
// level: s += (level - s) * (attack when level > s, else release).
struct EnvelopeFollower {
    float state = 0.0f;

    float process(float level, float attack, float release)
    {
        state += (level - state) * (level > state ? attack : release);
        return state;
    }
    void reset() { state = 0.0f; }
    // After a block: silence must not leave the release decaying through
    // denormal numbers.
    void flush() { state = flushTiny(state); }
};

// A peak detector that jumps to a higher level at once and otherwise decays
// by a factor per frame.
struct DecayingPeak {
    float state = 0.0f;

    float process(float level, float decay)
    {
        state = level > state ? level : state * decay;
        return state;
    }
    void reset() { state = 0.0f; }
    void flush() { state = flushTiny(state); }
};

} // namespace dsp
