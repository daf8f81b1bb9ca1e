#pragma once

#include <algorithm>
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

// Fast filters take a tiny state into denormal numbers within a block, so a
// flush once per block comes too late; a flush every frame sits on the
// state's own chain of dependent operations and slows the loop. From the
// threshold a state needs more than this many frames to get there unless it
// loses more than 99.98 % of itself per frame (1e-8 * r^8 >= 1.2e-38 for
// r >= 1.8e-4).
constexpr int kFlushInterval = 8;

// frame(i) for i = 0 .. count - 1 in order, and flush() after every
// kFlushInterval frames and after the last.
template <class Frame, class Flush> inline void forFramesFlushing(int count, Frame&& frame, Flush&& flush)
{
    for (int start = 0; start < count; start += kFlushInterval) {
        const int end = std::min(count, start + kFlushInterval);
        for (int i = start; i < end; ++i)
            frame(i);
        flush();
    }
}

} // namespace dsp
