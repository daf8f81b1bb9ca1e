#pragma once

#include "fx/FX.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// Effects made and run as the engine runs them, for the effect tests.
namespace fxtest {

struct RigSettings {
    float sampleRate = 44100.0f;
    float tempo = 120.0f;
    // The part's key input: the key pitch (-10: no key held) and the float
    // after it. Null: no key input is attached.
    float* key = nullptr;
};

// FX::create(type), then setTempo, setControlInput, prepare and the twelve
// stored values with the given ones over the defaults. Null when the type is
// not built.
inline std::unique_ptr<FX> makeEffect(
    int type, std::initializer_list<std::pair<int, float>> values, const RigSettings& settings = {})
{
    std::unique_ptr<FX> fx(FX::create(type));
    if (!fx)
        return fx;
    float stored[FX::kParameterCount];
    for (int i = 0; i < FX::kParameterCount; ++i)
        stored[i] = fx->getParameter(i);
    for (const auto& value : values)
        stored[value.first] = value.second;
    fx->setTempo(settings.tempo, settings.tempo / 60.0f / settings.sampleRate);
    if (settings.key)
        fx->setControlInput(settings.key);
    fx->prepare(settings.sampleRate);
    for (int i = 0; i < FX::kParameterCount; ++i)
        fx->setParameter(i, stored[i]);
    return fx;
}

// Processes interleaved stereo frames in place, in blocks, input marked audible.
inline void run(FX& fx, std::vector<float>& frames, int block = 256)
{
    const int total = static_cast<int>(frames.size() / 2);
    for (int done = 0; done < total; done += block) {
        const int count = total - done < block ? total - done : block;
        bool idle = false;
        fx.process(frames.data() + 2 * done, count, 0.0, &idle);
    }
}

// An impulse of the given level on both channels at frame 0.
inline std::vector<float> impulse(int frames, float level = 1.0f)
{
    std::vector<float> x(static_cast<std::size_t>(frames) * 2, 0.0f);
    x[0] = x[1] = level;
    return x;
}

// Deterministic noise in -level..level on both channels (independent).
inline std::vector<float> noise(int frames, float level = 0.5f, unsigned seed = 12345u)
{
    std::vector<float> x(static_cast<std::size_t>(frames) * 2);
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

inline bool bitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// |left| + |right| of frame n.
inline float frameLevel(const std::vector<float>& frames, std::size_t n)
{
    const float l = frames[2 * n];
    const float r = frames[2 * n + 1];
    return (l < 0 ? -l : l) + (r < 0 ? -r : r);
}

} // namespace fxtest
