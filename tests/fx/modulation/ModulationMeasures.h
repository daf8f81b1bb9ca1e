#pragma once

#include "fx/FxTestRig.h"
#include "tools/common/AudioMeasures.h"

#include <cmath>
#include <cstddef>
#include <vector>

// Measures of a modulation effect's sweep, taken from its output alone.
namespace modtest {

// A sawtooth of period frames on both inputs, so that an output equal to
// gain * (the input delay frames earlier) tells the delay.
constexpr int kSaw = 8192;

inline std::vector<float> sawtooth(int frames, int period = kSaw)
{
    std::vector<float> x(2 * static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n)
        x[2 * n] = x[2 * n + 1] = static_cast<float>(n % period) / static_cast<float>(period);
    return x;
}

// The delay in frames of each output frame of a channel that holds gain
// times the delayed sawtooth (wrong where the reading straddles a jump).
inline std::vector<double> rawDelays(const std::vector<float>& out, int channel, double gain, int period = kSaw)
{
    const std::size_t frames = out.size() / 2;
    std::vector<double> raw(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double d = static_cast<double>(n % period) - out[2 * n + channel] / gain * period;
        raw[n] = d < -0.5 ? d + period : d;
    }
    return raw;
}

// The same with the frames around the jumps (the delay moving by two frames
// or more in one frame) marked NaN.
inline std::vector<double> sawDelays(const std::vector<float>& out, int channel, double gain)
{
    const std::vector<double> raw = rawDelays(out, channel, gain);
    std::vector<double> delays(raw.size(), std::nan(""));
    for (std::size_t n = 1; n + 1 < raw.size(); ++n) {
        if (std::fabs(raw[n] - raw[n - 1]) < 2.0 && std::fabs(raw[n + 1] - raw[n]) < 2.0)
            delays[n] = raw[n];
    }
    return delays;
}

// Runs the frames block by block and calls after(frames done) after each.
template <class After> void runObserved(fxtest::Rig& rig, std::vector<float>& frames, int block, After after)
{
    const int total = static_cast<int>(frames.size() / 2);
    for (int done = 0; done < total; done += block) {
        const int count = total - done < block ? total - done : block;
        rig.run(frames.data() + 2 * static_cast<std::size_t>(done), count, false, count);
        after(done + count);
    }
}

// RMS of a channel over consecutive blocks of block frames.
inline std::vector<double> envelope(const std::vector<float>& frames, int channel, int block)
{
    std::vector<double> env;
    for (std::size_t first = 0; first + block <= frames.size() / 2; first += block) {
        double sum = 0.0;
        for (int i = 0; i < block; ++i) {
            const double x = frames[2 * (first + i) + channel];
            sum += x * x;
        }
        env.push_back(std::sqrt(sum / block));
    }
    return env;
}

// The lag (in entries, refined between entries) in minLag..maxLag at which
// b best matches a shifted, b[n] ~ a[n - lag], by the least mean squared
// difference; with b = a it is the period.
inline double bestLag(const std::vector<double>& a, const std::vector<double>& b, int minLag, int maxLag)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    auto score = [&](int lag) {
        double sum = 0.0;
        for (std::size_t i = static_cast<std::size_t>(maxLag) + 1; i < n; ++i) {
            const double d = a[i - static_cast<std::size_t>(lag)] - b[i];
            sum += d * d;
        }
        return sum;
    };
    int best = minLag;
    double bestScore = score(minLag);
    for (int lag = minLag + 1; lag <= maxLag; ++lag) {
        const double s = score(lag);
        if (s < bestScore) {
            bestScore = s;
            best = lag;
        }
    }
    if (best == minLag || best == maxLag)
        return best;
    const double l = score(best - 1), r = score(best + 1);
    const double curve = l - 2.0 * bestScore + r;
    return curve > 0.0 ? best + 0.5 * (l - r) / curve : best;
}

// |sum h[n] e^(-i w n)| at f Hz.
inline double responseAt(const std::vector<double>& h, double hertz, double rate)
{
    const double w = 2.0 * 3.14159265358979323846 * hertz / rate;
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        re += h[n] * std::cos(w * static_cast<double>(n));
        im -= h[n] * std::sin(w * static_cast<double>(n));
    }
    return std::sqrt(re * re + im * im);
}

} // namespace modtest
