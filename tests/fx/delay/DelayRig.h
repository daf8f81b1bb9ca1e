#pragma once

#include "fx/FX.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace delaytest {

constexpr float kRate = 44100.0f;
// 120 bpm: 22050 samples per beat at 44.1 kHz.
constexpr float kBpm = 120.0f;

// An effect of one type with some values over its defaults, set before
// prepare so that prepare applies them and the mix starts at its target.
struct Rig {
    std::unique_ptr<FX> fx;
    float key[2] = {-10.0f, 0.0f};

    explicit Rig(
        int type, std::initializer_list<std::pair<int, float>> values = {}, float rate = kRate, bool keyInput = false)
        : fx(FX::create(type))
    {
        if (!fx)
            return;
        fx->setTempo(kBpm, kBpm / 60.0f / rate);
        if (keyInput)
            fx->setControlInput(key);
        for (const auto& value : values)
            fx->setParameter(value.first, value.second);
        fx->prepare(rate);
    }

    // Processes interleaved frames in place in blocks, input marked audible.
    void run(std::vector<float>& frames, int block = 256)
    {
        const int total = static_cast<int>(frames.size() / 2);
        for (int done = 0; done < total; done += block) {
            bool idle = false;
            const int count = total - done < block ? total - done : block;
            fx->process(frames.data() + 2 * done, count, 0.0, &idle);
        }
    }

    std::vector<float> render(std::vector<float> frames, int block = 256)
    {
        run(frames, block);
        return frames;
    }

    std::string text(int index) const
    {
        char buffer[64];
        fx->getParameterText(index, buffer, sizeof buffer);
        return buffer;
    }

    std::string name(int index) const
    {
        char buffer[64];
        fx->getParameterName(index, buffer, sizeof buffer);
        return buffer;
    }
};

inline std::vector<float> impulse(std::size_t frames, float left = 1.0f, float right = 1.0f)
{
    std::vector<float> signal(2 * frames, 0.0f);
    signal[0] = left;
    signal[1] = right;
    return signal;
}

// The same sine on both channels.
inline std::vector<float> sine(std::size_t frames, double hertz, float level = 0.5f, float rate = kRate)
{
    std::vector<float> signal(2 * frames);
    const double step = 2.0 * M_PI * hertz / static_cast<double>(rate);
    for (std::size_t i = 0; i < frames; ++i)
        signal[2 * i] = signal[2 * i + 1] = level * static_cast<float>(std::sin(step * static_cast<double>(i)));
    return signal;
}

inline float at(const std::vector<float>& frames, std::size_t frame, int channel)
{
    return frames[2 * frame + static_cast<std::size_t>(channel)];
}

// The first frame from `from` on whose channel holds more than level; -1 if none.
inline long firstAbove(const std::vector<float>& frames, int channel, float level, std::size_t from = 1)
{
    for (std::size_t i = from; 2 * i < frames.size(); ++i) {
        if (std::fabs(at(frames, i, channel)) > level)
            return static_cast<long>(i);
    }
    return -1;
}

// Frames from..to of one channel as a mono signal.
inline std::vector<float> channelSlice(const std::vector<float>& frames, int channel, std::size_t from, std::size_t to)
{
    std::vector<float> mono;
    for (std::size_t i = from; i < to && 2 * i < frames.size(); ++i)
        mono.push_back(at(frames, i, channel));
    return mono;
}

} // namespace delaytest
