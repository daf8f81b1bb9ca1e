#pragma once

#include <cstddef>

namespace ormel2test {

struct ChannelLevels {
    double peak = 0.0; // largest magnitude
    double rms = 0.0;
};

// Levels of one channel of an interleaved buffer.
ChannelLevels measureChannel(const float* frames, std::size_t count, int channels, int channel);

// 20 log10(level); -inf for 0.
double toDecibels(double level);

} // namespace ormel2test
