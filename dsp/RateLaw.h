#pragma once

#include <cmath>

namespace dsp {

// The rate law of the modulation effects' oscillators: v in 0..1 gives
// 400^v / 20 Hz, 0.05 Hz to 20 Hz with 1 Hz at v = 0.5.
inline float modulationRate(float v)
{
    return std::exp(v * 5.991464f - 2.995732f);
}

} // namespace dsp
