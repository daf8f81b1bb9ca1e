// Real-time voices per core of the synthesised voice kinds (wavetable, FM,
// analog, drawbar), each in an everyday setting and in its most costly one:
// voices times audio seconds rendered per CPU second, 48 kHz, 1024 frames.

#include "support/SynthVoiceRig.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace synthtest;

constexpr float kRate = 48000.0f;
constexpr int kFrames = 1024;
constexpr int kVoices = 32;

// One benchmark case: the element type to play, the keys to hold and the parameter values that
// replace the rig's own before any note starts.
struct Setting {
    const char* name;
    int type;
    int key; // 0: keys spread over two octaves around middle C
    std::vector<std::pair<int, float>> parameters;
};

// The position in this table is the benchmark's argument, so a new entry is measured only when the
// DenseRange at the end of the file grows with it. The table is built on the first call and then
// kept, so the returned reference stays valid.
const std::vector<Setting>& settings()
{
    static const std::vector<Setting> kSettings = {
        {"wavetable: table, low 12", kStrataElementWavetable, 0,
            {{kParamWave, 0.5f}, {kParamFilterMode, choice(2, 16)}}},
        {"wavetable: table x noise, sync, low 24, key 108", kStrataElementWavetable, 108,
            {{kParamWave, 1.0f}, {28, choice(5, 8)}, {29, 0.5f}, {21, 1.0f}, {22, semiValue(7)},
                {kParamFilterMode, choice(1, 16)}}},
        {"FM: two operators, filter off", kStrataElementFm, 0, {{19, 0.3f}, {20, 0.3f}, {28, 0.5f}}},
        {"FM: two operators, low 24, key 108", kStrataElementFm, 108,
            {{19, 0.3f}, {20, 0.3f}, {28, 1.0f}, {25, 7.5f / 24.0f}, {kParamFilterMode, choice(1, 16)}}},
        {"analog mode 9: saw and sub, low 12", kStrataElementAnalog, 0,
            {{29, 0.4f}, {30, 0.4f}, {kParamFilterMode, choice(2, 16)}, {kParamCutoff, 0.6f}}},
        {"analog mode 2: saw and sub, ladder", kStrataElementAnalog, 0,
            {{17, 1.0f}, {29, 0.4f}, {30, 0.4f}, {kParamFilterMode, choice(1, 16)}, {kParamCutoff, 0.6f}}},
        {"analog mode 0: two seven-saw unisons, triangle, ladder, key 108", kStrataElementAnalog, 108,
            {{17, 1.0f}, {19, choice(5, 8)}, {27, choice(5, 8)}, {33, 0.8f}, {28, choice(2, 8)}, {29, 0.4f}, {30, 0.4f},
                {31, 0.3f}, {32, 0.5f}, {35, 0.5f}, {kParamWave, 1.0f}, {kParamFilterMode, choice(1, 16)},
                {kParamResonance, 0.9f}}},
        {"analog mode 1: two seven-saw unisons, band-pass, key 108", kStrataElementAnalog, 108,
            {{17, 1.0f}, {19, choice(5, 8)}, {27, choice(5, 8)}, {33, 0.8f}, {28, choice(1, 8)}, {29, 0.4f}, {30, 0.4f},
                {31, 0.3f}, {32, 0.5f}, {35, 0.5f}, {kParamWave, 1.0f}, {kParamFilterMode, choice(3, 16)}}},
        {"drawbar: 888, low 12", kStrataElementDrawbar, 0,
            {{25, 1.0f}, {26, 1.0f}, {27, 1.0f}, {kParamFilterMode, choice(2, 16)}}},
        {"drawbar: nine drawbars, percussion, click, low 24, key 108", kStrataElementDrawbar, 108,
            {{25, 1.0f}, {26, 1.0f}, {27, 1.0f}, {28, 1.0f}, {29, 1.0f}, {30, 1.0f}, {31, 1.0f}, {32, 1.0f}, {33, 1.0f},
                {21, 1.0f}, {22, 1.0f}, {34, 0.5f}, {35, 1.0f}, {kParamFilterMode, choice(1, 16)}}},
    };
    return kSettings;
}

// Holds 32 notes of one setting and times only the part's render call; building the rig, setting
// parameters and starting notes all happen before the timed loop.
void BM_SynthVoices(benchmark::State& state)
{
    const Setting& setting = settings()[static_cast<std::size_t>(state.range(0))];
    SynthRig rig(kRate, setting.type, {}, kFrames);
    for (const auto& [index, value] : setting.parameters)
        rig.set(index, value);
    rig.set(58, 1.0f); // 64 voices for the element...
    rig.rig.set(0, 58, 1.0f); // ...and for the part
    // With key 0 the notes run from 48 to 71 and then start over: voice 0 plays 48, voice 23 plays
    // 71 and voice 24 plays 48 again. Otherwise all 32 voices play the same key.
    for (int v = 0; v < kVoices; ++v)
        rig.noteOn(setting.key > 0 ? setting.key : 60 + v % 24 - 12, 100);
    const int mode = rig.mode();

    std::vector<float> left(kFrames);
    std::vector<float> right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        rig.rig.part->render(outputs, kFrames, 0.0, 0);
        benchmark::DoNotOptimize(left.data());
    }
    // The rate below counts 32 voices in every block, so a voice that ended early would make the
    // result look faster than it is; such a run is reported as an error.
    if (rig.rig.part->activeVoiceCount() != kVoices)
        state.SkipWithError("voices ended during the run");
    state.SetLabel(std::string(setting.name) + " (mode " + std::to_string(mode) + ")");
    // Each iteration renders 32 * 1024 / 48000 = 0.683 voice-seconds. The counter multiplies this
    // by the iterations and divides by CPU time, so a block that takes 1 ms gives about 683
    // voices.
    state.counters["voices_per_core"] = benchmark::Counter(
        static_cast<double>(kVoices) * kFrames / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

// Both ends are included: 0 to 9 covers the ten settings, and a higher index would read past the
// table.
BENCHMARK(BM_SynthVoices)->DenseRange(0, 9);

} // namespace
