#pragma once

#include "fx/FxTestRig.h"

#include <vector>

// Measures of a rotary speaker's horn, taken from the float it writes after
// the key pitch: the horn's angle over half a revolution on a 0..8 scale,
// falling as the horn turns.
namespace rotarytest {

// The key float after each block of block frames (written as the block
// starts, so it shows the horn as the block before left it), while frames of
// input run through (processed in place); idle marks them silent.
inline std::vector<float> keyTrace(fxtest::Rig& rig, std::vector<float>& frames, int block, bool idle = false)
{
    std::vector<float> trace;
    const int total = static_cast<int>(frames.size() / 2);
    for (int done = 0; done < total; done += block) {
        const int count = total - done < block ? total - done : block;
        rig.run(frames.data() + 2 * static_cast<std::size_t>(done), count, idle, count);
        trace.push_back(rig.key[1]);
    }
    return trace;
}

// How far the horn turned between entries, in key units (8 per half
// revolution).
inline std::vector<double> keySteps(const std::vector<float>& trace)
{
    std::vector<double> steps;
    for (std::size_t i = 1; i < trace.size(); ++i) {
        double d = static_cast<double>(trace[i - 1]) - trace[i];
        if (d < -4.0)
            d += 8.0;
        steps.push_back(d);
    }
    return steps;
}

// Wraps of the key float per second, from the first to the last wrap
// among the entries from first on (an entry every seconds).
inline double wrapRate(const std::vector<float>& trace, std::size_t first, double seconds)
{
    int wraps = 0;
    std::size_t firstWrap = 0, lastWrap = 0;
    for (std::size_t i = first + 1; i < trace.size(); ++i) {
        if (trace[i] > trace[i - 1] + 4.0f) {
            if (wraps++ == 0)
                firstWrap = i;
            lastWrap = i;
        }
    }
    if (wraps < 2)
        return 0.0;
    return (wraps - 1) / (static_cast<double>(lastWrap - firstWrap) * seconds);
}

} // namespace rotarytest
