// The built module's process as a host calls it, loaded by its exports:
// 48 kHz, block 512, the demo content, 64 held notes on the channel that
// all four parts listen on. BM_ModuleProcess plays the parts as a new
// instance starts (their polyphony holds fewer than 64 voices each);
// BM_ModuleProcess256 gives every part a sustaining looped sample patch at
// the full polyphony, so 256 voices sound, and counts them by level (the
// four parts' notes of one key are in phase, so each key's amplitude is its
// sounding voices times one voice's). voices_per_core counts the notes
// times the parts, per CPU second.

#include "engine/root/gdl_ParameterTable.h"
#include "ormel2-host/HostObjects.h"
#include "ormel2-host/Module.h"
#include "ormel2-host/PluginInstance.h"
#include "ormel2-render/OfflineRender.h"
#include "tools/common/DemoContent.h"
#include "tools/common/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vst3;

constexpr double kRate = 48000.0;
constexpr int kNotes = 64;
constexpr int kParts = 4;

// The module loaded by its exports, with the demo content where a Windows
// install keeps it and its settings in a folder of its own.
struct LoadedModule {
    ormel2test::TempDir folder;
    IPtr<ormel2host::RunLoop> runLoop = makeObject<ormel2host::RunLoop>();
    IPtr<ormel2host::HostApplication> context = makeObject<ormel2host::HostApplication>(runLoop);
    std::unique_ptr<ormel2host::Module> module;
    std::array<char, 16> processor{};

    LoadedModule()
    {
        ormel2test::installContentFolder(folder.path() + "/programs", true);
        setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    }
    bool load(std::string& error)
    {
        module = ormel2host::Module::load(ORMEL2_MODULE_BUNDLE, error, static_cast<IHostApplication*>(context.get()));
        return module && module->findProcessor(processor, error);
    }
};

// The timed blocks, counted as the notes of every part per CPU second.
void timeBlocks(benchmark::State& state, ormel2host::PluginInstance& instance, int frames)
{
    for (auto _ : state) {
        instance.process(frames);
        benchmark::DoNotOptimize(instance.output(0, 0));
    }
    state.counters["voices_per_core"] = benchmark::Counter(
        static_cast<double>(kNotes * kParts) * frames / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ModuleProcess(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    LoadedModule loaded;
    std::string error;
    if (!loaded.load(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ormel2host::PluginInstance instance(*loaded.module, loaded.context);
    if (!instance.open(loaded.processor.data(), error) || !instance.start(kRate, frames, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    instance.context().sampleRate = kRate;
    loaded.runLoop->advance(400);
    for (int n = 0; n < kNotes; ++n)
        instance.inputEvents().addNoteOn(0, 0, static_cast<int16>(36 + n), 0.8f);
    // Past every attack, before anything else moves.
    for (int i = 0; i < 24000 / frames + 1; ++i)
        instance.process(frames);
    timeBlocks(state, instance, frames);
    instance.close();
}

BENCHMARK(BM_ModuleProcess)->Arg(512)->Unit(benchmark::kMicrosecond);

// D2 to F7: the sine patch sounds up to key 102; a semitone is at least
// 4.4 Hz apart, beyond the main lobe of a one-second window.
constexpr int kFirstKey = 38;
constexpr double kPi = 3.14159265358979323846;

// The amplitude of the sine near hz in x (Hann window), the largest of a
// few frequencies within a tenth of a semitone, so that a slightly tuned
// sample is still met at its peak.
double sineAmplitude(const std::vector<float>& x, double hz)
{
    double best = 0.0;
    const std::size_t n = x.size();
    for (int k = -4; k <= 4; ++k) {
        const double w = 2.0 * kPi * hz * std::pow(2.0, k / 480.0) / kRate;
        double re = 0.0, im = 0.0, weight = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
            re += hann * x[i] * std::cos(w * static_cast<double>(i));
            im += hann * x[i] * std::sin(w * static_cast<double>(i));
            weight += hann;
        }
        best = std::max(best, 2.0 * std::hypot(re, im) / weight);
    }
    return best;
}

double keyHz(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

std::vector<float> renderLeft(ormel2host::PluginInstance& instance, int frames, int blocks)
{
    std::vector<float> left;
    for (int i = 0; i < blocks; ++i) {
        instance.process(frames);
        const float* out = instance.output(0, 0);
        left.insert(left.end(), out, out + frames);
    }
    return left;
}

void BM_ModuleProcess256(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    LoadedModule loaded;

    // Every part plays the sine patch: a 16-bit mono looped sample that
    // sustains, no filter, no insert.
    std::string error;
    ormel2render::PatchChoice sine;
    if (!ormel2render::findPatch("", "Sine Keys", sine, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<ormel2render::OfflinePart> parts = ormel2render::startPartsWithPartA(sine.bank, sine.item);
    for (ormel2render::OfflinePart& part : parts) {
        part.bank = sine.bank;
        part.item = sine.item;
    }
    const std::vector<char> setup =
        ormel2render::partSetupState(parts.data(), static_cast<int>(parts.size()), {-1, -1});

    if (!loaded.load(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ormel2host::PluginInstance instance(*loaded.module, loaded.context);
    if (!instance.open(loaded.processor.data(), error) || setup.empty() ||
        instance.setComponentState(setup) != kResultOk || !instance.start(kRate, frames, error)) {
        state.SkipWithError(error.empty() ? "the setup record was refused" : error.c_str());
        return;
    }
    instance.context().sampleRate = kRate;
    loaded.runLoop->advance(400);
    for (int i = 0; i < 8; ++i) {
        instance.process(frames);
        loaded.runLoop->advance(50);
    }
    // Full polyphony on every part (after the patches, which set their own).
    for (int p = 0; p < kParts; ++p)
        instance.inputChanges().addPoint(
            static_cast<ParamID>(gdl_ParameterTable::voiceRow(p, gdl_ParameterTable::kPolyphony)), 0, 1.0);
    instance.process(frames);
    const int channel = ormel2render::startChannelOfPartA();
    const int settle = 24000 / frames + 1;
    const int window = 48000 / frames;

    // One key first: its four voices give the amplitude the others are
    // measured against.
    instance.inputEvents().addNoteOn(0, static_cast<int16>(channel), static_cast<int16>(kFirstKey), 0.8f);
    renderLeft(instance, frames, settle);
    const double four = sineAmplitude(renderLeft(instance, frames, window), keyHz(kFirstKey));
    for (int n = 1; n < kNotes; ++n)
        instance.inputEvents().addNoteOn(0, static_cast<int16>(channel), static_cast<int16>(kFirstKey + n), 0.8f);
    renderLeft(instance, frames, settle);
    const std::vector<float> chord = renderLeft(instance, frames, window);
    int sounding = 0;
    for (int n = 0; n < kNotes; ++n) {
        const double voices = kParts * sineAmplitude(chord, keyHz(kFirstKey + n)) / four;
        sounding += static_cast<int>(std::lround(std::clamp(voices, 0.0, static_cast<double>(kParts))));
    }
    if (!(four > 1e-4) || sounding != kNotes * kParts) {
        const std::string message = "voices sounding: " + std::to_string(sounding);
        state.SkipWithError(message.c_str());
        return;
    }

    timeBlocks(state, instance, frames);
    state.counters["voices_sounding"] = sounding;
    instance.close();
}

BENCHMARK(BM_ModuleProcess256)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace
