/*
 * Measures peak and RMS of one channel in interleaved float audio and converts linear levels to
 * decibels, without keeping state.
 */
#include "support/AudioMeasures.h"

#include <cmath>
#include <limits>

namespace ormel2test {

ChannelLevels measureChannel(const float* frames, std::size_t count, int channels, int channel)
{
    ChannelLevels levels;
    // count is in frames, so the buffer must hold count * channels floats. Invalid input gives
    // zero levels.
    if (!frames || count == 0 || channels <= 0 || channel < 0 || channel >= channels)
        return levels;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        // In stereo, frame 3 of channel 1 is frames[3 * 2 + 1], index 7.
        const double x = frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        // fmax ignores a NaN sample, but the sum carries it into rms.
        levels.peak = std::fmax(levels.peak, std::fabs(x));
        sum += x * x;
    }
    levels.rms = std::sqrt(sum / static_cast<double>(count));
    return levels;
}

double toDecibels(double level)
{
    // Written as a negation so that NaN also gives -inf.
    if (!(level > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(level);
}

} // namespace ormel2test
