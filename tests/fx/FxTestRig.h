#pragma once

#include "fx/FX.h"
#include "tools/common/TestSignal.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace fxtest {

// The key pitch the part hands over for a held key: ln(frequency * 0.061156098).
inline float keyPitch(double hertz)
{
    return static_cast<float>(std::log(hertz * 0.061156098));
}
constexpr float kNoKey = -10.0f;

// One effect made by the factory and set up in the engine's calling order,
// with the part's two key floats attached (unless told otherwise); it then
// processes interleaved buffers in blocks.
class Rig {
public:
    Rig(int type, std::initializer_list<std::pair<int, float>> values, float sampleRate = 44100.0f,
        bool attachKey = true)
        : fx(FX::create(type))
        , beatsPerFrame(2.0 / sampleRate)
    {
        if (!fx)
            return;
        fx->setTempo(120.0f, 120.0f / 60.0f / sampleRate);
        if (attachKey)
            fx->setControlInput(key);
        fx->prepare(sampleRate);
        float v[FX::kParameterCount];
        for (int i = 0; i < FX::kParameterCount; ++i)
            v[i] = fx->getParameter(i);
        for (const auto& value : values)
            v[value.first] = value.second;
        for (int i = 0; i < FX::kParameterCount; ++i)
            fx->setParameter(i, v[i]);
    }

    // In place, in blocks of block frames; idle marks the input silent.
    void run(std::vector<float>& frames, bool idle = false, int block = 256)
    {
        run(frames.data(), static_cast<int>(frames.size() / 2), idle, block);
    }
    void run(float* frames, int count, bool idle = false, int block = 256)
    {
        for (int done = 0; done < count; done += block) {
            const int n = std::min(block, count - done);
            bool flag = idle;
            fx->process(frames + 2 * done, n, position, &flag);
            position += n * beatsPerFrame;
        }
    }

    std::unique_ptr<FX> fx;
    float key[2] = {kNoKey, 0.0f};
    double position = 0.0; // the song position in beats, at 120 bpm
    double beatsPerFrame = 0.0;
};

inline std::vector<float> signal(ormel2test::TestSignalSettings::Kind kind, double seconds, float level = 0.5f,
    float frequency = 440.0f, float sampleRate = 44100.0f)
{
    ormel2test::TestSignalSettings settings;
    settings.kind = kind;
    settings.level = level;
    settings.frequency = frequency;
    ormel2test::TestSignalGenerator generator(settings, sampleRate);
    std::vector<float> frames(2 * static_cast<std::size_t>(std::lround(seconds * sampleRate)));
    generator.fill(frames.data(), static_cast<int>(frames.size() / 2));
    return frames;
}

inline std::vector<float> noise(double seconds, float level = 0.5f, float sampleRate = 44100.0f)
{
    return signal(ormel2test::TestSignalSettings::Noise, seconds, level, 440.0f, sampleRate);
}

inline std::vector<float> sine(double seconds, float frequency, float level = 0.5f, float sampleRate = 44100.0f)
{
    return signal(ormel2test::TestSignalSettings::Sine, seconds, level, frequency, sampleRate);
}

// Frames first..first+count of an interleaved buffer, as their own buffer.
inline std::vector<float> slice(const std::vector<float>& frames, std::size_t first, std::size_t count)
{
    return std::vector<float>(frames.begin() + static_cast<std::ptrdiff_t>(2 * first),
        frames.begin() + static_cast<std::ptrdiff_t>(2 * (first + count)));
}

inline bool allFinite(const std::vector<float>& frames)
{
    for (const float x : frames) {
        if (!std::isfinite(x))
            return false;
    }
    return true;
}

} // namespace fxtest
