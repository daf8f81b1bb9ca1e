#pragma once

#include <cstddef>
#include <vector>

namespace ormel2test {

struct ChannelLevels {
    double peak = 0.0; // largest magnitude
    double rms = 0.0;
};

// Levels of one channel of an interleaved buffer.
ChannelLevels measureChannel(const float* frames, std::size_t count, int channels, int channel);

// 20 log10(level); -inf for 0.
double toDecibels(double level);

// Frequency in Hz of the strongest partial of one channel between lowHz and
// highHz (0: half the rate): the peak of the Hann-windowed spectrum, refined
// to the maximum of the windowed transform between the neighbouring bins.
// Resolves far below one cent given a few hundred cycles. 0 when the
// channel holds nothing.
double dominantFrequency(const float* frames, std::size_t count, int channels, int channel, double rate,
    double lowHz = 20.0, double highHz = 0.0);

// Power spectrum of one channel averaged over Hann-windowed segments of
// segmentSize frames (a power of two) that overlap by half: entry i is the
// power at i * rate / segmentSize, up to half the rate.
std::vector<double> averagedSpectrum(
    const float* frames, std::size_t count, int channels, int channel, std::size_t segmentSize);

// The frequency of the largest entry of a spectrum from averagedSpectrum
// between lowHz and highHz, refined by a parabola through the logarithms of
// the peak and its neighbours. smoothing > 0 first averages each entry with
// that many neighbours on either side, so that a broad peak in a noisy
// estimate is found by its shape rather than its tallest entry.
double spectrumPeak(const std::vector<double>& spectrum, double rate, double lowHz, double highHz, int smoothing = 0);

// Mean power of the spectrum's entries from lowHz to highHz, in dB.
double spectrumBandLevel(const std::vector<double>& spectrum, double rate, double lowHz, double highHz);

} // namespace ormel2test
