/*
 * Measures level and pitch in interleaved float audio. The levels come straight from the samples,
 * while the frequency functions apply a Hann window to one channel and transform it.
 * dominantFrequency finds one precise frequency in a whole recording. averagedSpectrum instead
 * yields a power spectrum, which spectrumPeak and spectrumBandLevel then read; they derive the
 * transform size from its length, so they need the full set of segmentSize / 2 + 1 bins and the
 * same rate.
 */
#include "tools/common/AudioMeasures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace ormel2test {

ChannelLevels measureChannel(const float* frames, std::size_t count, int channels, int channel)
{
    ChannelLevels levels;
    if (!frames || count == 0 || channels <= 0 || channel < 0 || channel >= channels)
        return levels;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        // fmax passes over a NaN, so the peak stays usable, but the sum below takes it up and the
        // RMS becomes NaN.
        levels.peak = std::fmax(levels.peak, std::fabs(x));
        sum += x * x;
    }
    levels.rms = std::sqrt(sum / static_cast<double>(count));
    return levels;
}

double toDecibels(double level)
{
    // Written as a negation so that NaN, like zero and negative levels, gives minus infinity.
    if (!(level > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(level);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// In-place radix-2 transform; size is a power of two.
void fft(std::vector<std::complex<double>>& data)
{
    const std::size_t n = data.size();
    // Puts the elements in bit-reversed order, which the in-place passes below need. j counts with
    // its bits mirrored: for 8 elements, index 1 (001) changes places with 4 (100). The test i < j
    // swaps each pair once; without it the second visit would undo the swap.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // Joins neighbouring transforms of half the length into one of the full length, doubling until
    // the whole array is one transform. The result is not scaled by the size.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2.0 * kPi / static_cast<double>(length));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = data[start + k];
                const std::complex<double> b = data[start + k + length / 2] * w;
                data[start + k] = a + b;
                data[start + k + length / 2] = a - b;
                w *= turn;
            }
        }
    }
}

// Sampled at the middle of each step, so the window is symmetric and its ends are not zero: for a
// count of 4 it is 0.146, 0.854, 0.854, 0.146.
double hann(std::size_t i, std::size_t count)
{
    return 0.5 - 0.5 * std::cos(2.0 * kPi * (static_cast<double>(i) + 0.5) / static_cast<double>(count));
}

std::vector<double> windowedChannel(const float* frames, std::size_t count, int channels, int channel)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i)
        x[i] = frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)] * hann(i, count);
    return x;
}

// |sum x[i] e^(-j 2 pi f i / rate)|
double transformMagnitude(const std::vector<double>& x, double frequency, double rate)
{
    const double w = 2.0 * kPi * frequency / rate;
    double re = 0.0;
    double im = 0.0;
    // The phase is stepped by a rotation, renormalised now and then.
    std::complex<double> rotation = 1.0;
    const std::complex<double> step = std::polar(1.0, -w);
    for (std::size_t i = 0; i < x.size(); ++i) {
        re += x[i] * rotation.real();
        im += x[i] * rotation.imag();
        rotation *= step;
        if ((i & 1023) == 1023)
            rotation /= std::abs(rotation);
    }
    return std::hypot(re, im);
}

// Nearest bin, not below 0: 1000 Hz at a rate of 48000 with size 4096 is 85.33, so bin 85. Callers
// limit the upper end themselves.
std::size_t binOf(double frequency, double rate, std::size_t size)
{
    return static_cast<std::size_t>(std::max(0.0, std::round(frequency * static_cast<double>(size) / rate)));
}

} // namespace

double dominantFrequency(
    const float* frames, std::size_t count, int channels, int channel, double rate, double lowHz, double highHz)
{
    if (!frames || count < 16 || channels <= 0 || channel < 0 || channel >= channels || !(rate > 0.0))
        return 0.0;
    if (!(highHz > 0.0))
        highHz = rate / 2.0;
    const std::vector<double> x = windowedChannel(frames, count, channels, channel);
    // Padding with zeros to at least twice the length puts the bins close enough together for the
    // true maximum to lie within one bin of the highest. 1000 samples give a size of 2048.
    std::size_t size = 1;
    while (size < 2 * count)
        size <<= 1;
    std::vector<std::complex<double>> spectrum(size);
    for (std::size_t i = 0; i < count; ++i)
        spectrum[i] = x[i];
    fft(spectrum);
    // Bin 0 and the bin at half the rate are left out, so a constant offset is not taken for a
    // tone.
    const std::size_t first = std::max<std::size_t>(1, binOf(lowHz, rate, size));
    const std::size_t last = std::min(size / 2 - 1, binOf(highHz, rate, size));
    std::size_t peak = first;
    for (std::size_t i = first; i <= last; ++i)
        if (std::abs(spectrum[i]) > std::abs(spectrum[peak]))
            peak = i;
    if (!(std::abs(spectrum[peak]) > 0.0))
        return 0.0;
    // Golden-section search for the transform's maximum around the peak bin.
    const double bin = rate / static_cast<double>(size);
    double a = (static_cast<double>(peak) - 1.0) * bin;
    double b = (static_cast<double>(peak) + 1.0) * bin;
    // With this ratio, about 0.618, one inner point of the old interval is also an inner point of
    // the new one. Each step therefore reuses one magnitude and computes only one more, which
    // matters because each runs over the whole signal.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - ratio * (b - a);
    double d = a + ratio * (b - a);
    double fc = transformMagnitude(x, c, rate);
    double fd = transformMagnitude(x, d, rate);
    // The interval starts two bins wide and shrinks by 0.618 a step, so it reaches the limit after
    // about 35 steps; 60 is only a bound.
    for (int i = 0; i < 60 && b - a > 1e-7 * bin; ++i) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = transformMagnitude(x, c, rate);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = transformMagnitude(x, d, rate);
        }
    }
    return (a + b) / 2.0;
}

std::vector<double> averagedSpectrum(
    const float* frames, std::size_t count, int channels, int channel, std::size_t segmentSize)
{
    std::vector<double> power(segmentSize / 2 + 1, 0.0);
    // fft needs a power of two. Unusable input gives all zeros in the usual length.
    if (!frames || segmentSize < 4 || (segmentSize & (segmentSize - 1)) != 0 || count < segmentSize || channels <= 0 ||
        channel < 0 || channel >= channels)
        return power;
    int segments = 0;
    std::vector<std::complex<double>> data(segmentSize);
    // Segments overlap by half, which makes up for the window fading out their edges. 4096 frames
    // in segments of 1024 give 7; a remainder too short for a segment is ignored. The check above
    // ensures at least one, so the division below is by a positive count.
    for (std::size_t start = 0; start + segmentSize <= count; start += segmentSize / 2) {
        for (std::size_t i = 0; i < segmentSize; ++i)
            data[i] = frames[(start + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)] *
                hann(i, segmentSize);
        fft(data);
        for (std::size_t i = 0; i < power.size(); ++i)
            power[i] += std::norm(data[i]);
        ++segments;
    }
    for (double& p : power)
        p /= segments;
    return power;
}

double spectrumPeak(const std::vector<double>& raw, double rate, double lowHz, double highHz, int smoothing)
{
    if (raw.size() < 3)
        return 0.0;
    std::vector<double> spectrum(raw.size());
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(raw.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double sum = 0.0;
        int used = 0;
        // Near either end fewer neighbours exist, so the mean is taken over those actually used
        // and the edges are not pulled down.
        for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(0, i - smoothing); k <= std::min(n - 1, i + smoothing); ++k) {
            sum += raw[static_cast<std::size_t>(k)];
            ++used;
        }
        spectrum[static_cast<std::size_t>(i)] = sum / used;
    }
    const std::size_t size = 2 * (spectrum.size() - 1);
    const std::size_t first = std::max<std::size_t>(1, binOf(lowHz, rate, size));
    // Stopping one bin short of each end leaves the peak a neighbour on both sides for the curve
    // fitted below.
    const std::size_t last = std::min(spectrum.size() - 2, binOf(highHz, rate, size));
    std::size_t peak = first;
    for (std::size_t i = first; i <= last; ++i)
        if (spectrum[i] > spectrum[peak])
            peak = i;
    // The floor keeps an empty bin from giving the logarithm of zero, which would turn the shift
    // into NaN.
    const double l = std::log(std::max(spectrum[peak - 1], 1e-300));
    const double m = std::log(std::max(spectrum[peak], 1e-300));
    const double r = std::log(std::max(spectrum[peak + 1], 1e-300));
    const double denominator = l - 2.0 * m + r;
    // Vertex of a parabola through the three logarithms. With 1, 3 and 2 the denominator is -3 and
    // the shift 0.17 bins towards the higher right neighbour. Three equal values have no vertex,
    // so the bin itself is used.
    const double shift = denominator < 0.0 ? 0.5 * (l - r) / denominator : 0.0;
    return (static_cast<double>(peak) + shift) * rate / static_cast<double>(size);
}

double spectrumBandLevel(const std::vector<double>& spectrum, double rate, double lowHz, double highHz)
{
    if (spectrum.size() < 2)
        return -std::numeric_limits<double>::infinity();
    const std::size_t size = 2 * (spectrum.size() - 1);
    const std::size_t first = std::min(spectrum.size() - 1, binOf(lowHz, rate, size));
    // The upper bin is never below the lower one, so even a band narrower than a bin averages one
    // value.
    const std::size_t last = std::min(spectrum.size() - 1, std::max(first, binOf(highHz, rate, size)));
    double sum = 0.0;
    for (std::size_t i = first; i <= last; ++i)
        sum += spectrum[i];
    // The mean power per bin, so bands of different widths can be compared. The factor is 10
    // because the values are already squared; a silent band gives minus infinity.
    return 10.0 * std::log10(sum / static_cast<double>(last - first + 1));
}

} // namespace ormel2test
