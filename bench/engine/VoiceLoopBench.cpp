// Voices per core of each stored-sample render mode, counted through the
// voices' render functions alone (control updates included; voices that
// start together render in pairs, as the part renders them), the current
// loops beside the earlier one-sample-at-a-time loops kept as the reference;
// for 1, 8, 64 and 256 voices (four parts of 64) at 48 kHz. And the cost of
// an idle instance per audio second.

#include "engine/root/gdl_DSP.h"
#include "engine/voice/KZStrataVoice.h"
#include "engine/voice/SampleVoice.h"

#include "support/ReferenceSampleRender.h"
#include "support/StrataPartRig.h"
#include "tools/common/ContentItems.h"
#include "tools/common/DemoContent.h"
#include "tools/common/PatchRecord.h"

#include "DemoRootDsp.h"
#include "SampleFormatItems.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using ormel2test::Bytes;

constexpr float kRate = 48000.0f;
constexpr int kVoicesPerPart = 64;

using namespace benchsamples;

// Parts of up to 64 held voices each, over the two octaves around the root.
struct HeldVoices {
    std::vector<std::unique_ptr<ormel2test::StrataPartRig>> rigs;
    std::vector<KZStrataVoice*> voices;

    HeldVoices(Format format, int filter, int count, int frames)
    {
        for (int first = 0; first < count; first += kVoicesPerPart) {
            auto rig = std::make_unique<ormel2test::StrataPartRig>(kRate, frames);
            const int item = rig->add(sampleItem(format), ormel2test::fullZone(1, 60, 48000));
            rig->open();
            rig->sampleElement(1, item);
            rig->set(1, 103, ormel2test::choiceValue(filter, 16));
            rig->set(1, 106, 0.7f); // cutoff below the stability limit
            rig->set(1, 104, 0.3f);
            rig->set(1, 58, 1.0f); // 64 voices for the element...
            rig->set(0, 58, 1.0f); // ...and for the part
            const int n = std::min(kVoicesPerPart, count - first);
            for (int v = 0; v < n; ++v)
                rig->noteOn(48 + v % 24, 100);
            rig->render(frames, frames); // the voices take their element's settings
            for (int k = 0; k < rig->part->activeVoiceCount(); ++k)
                voices.push_back(&rig->part->voice(rig->part->activeEntry(k).voice));
            rigs.push_back(std::move(rig));
        }
    }
};

// args: format, filter type (1 "Low 24", 2 "Low 12"), voices, block frames,
// loop (0 current, 1 reference, 2 none: the control updates alone, 3 current
// with the stereo filter one channel at a time, 4 current one voice at a
// time).
void BM_VoiceLoop(benchmark::State& state)
{
    const auto format = static_cast<Format>(state.range(0));
    const int filter = static_cast<int>(state.range(1));
    const int count = static_cast<int>(state.range(2));
    const int frames = static_cast<int>(state.range(3));
    const int loop = static_cast<int>(state.range(4));

    HeldVoices held(format, filter, count, frames);
    if (static_cast<int>(held.voices.size()) != count) {
        state.SkipWithError("not every voice started");
        return;
    }
    const int mode = held.voices[0]->renderMode();
    const KZStrataRenderFunction render = loop == 2 ? strataRenderFunction(kRenderModeCount)
        : loop == 1                                 ? ormel2test::referenceSampleRender(mode)
                                                    : strataRenderFunction(mode);
    std::vector<float> buffer(2 * static_cast<std::size_t>(frames));
    const bool wide = strataWideStereoFilter();
    strataSetWideStereoFilter(wide && loop != 3);
    const bool paired = loop == 0;
    const std::size_t n = held.voices.size();
    for (auto _ : state) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        for (std::size_t k = 0; k < n; ++k) {
            if (paired && k + 1 < n && held.voices[k]->renderWith(*held.voices[k + 1], buffer.data(), frames))
                ++k;
            else
                render(*held.voices[k], buffer.data(), frames);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    strataSetWideStereoFilter(wide);
    state.SetLabel(std::string(kFormatNames[format]) + (filter == 2 ? ", 12 dB" : ", 24 dB") + ", mode " +
        std::to_string(mode) +
        (loop == 1          ? ", reference"
                : loop == 2 ? ", control updates alone"
                : loop == 3 ? ", stereo filter one channel at a time"
                : loop == 4 ? ", one voice at a time"
                            : ""));
    state.counters["voices_per_core"] =
        benchmark::Counter(static_cast<double>(count) * frames / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void voiceLoopArguments(benchmark::internal::Benchmark* b)
{
    for (int format = kPcm16Mono; format < kFormatCount; ++format)
        for (int filter : {2, 1})
            for (int frames : {32, 512, 2048})
                for (int voices : {1, 8, 64, 256})
                    if (frames == 512 || voices == 64)
                        for (int reference : {0, 1})
                            b->Args({format, filter, voices, frames, reference});
}

BENCHMARK(BM_VoiceLoop)->Apply(voiceLoopArguments)->MinTime(0.1);
BENCHMARK(BM_VoiceLoop)->Args({kPcm16Mono, 2, 64, 512, 2})->MinTime(0.1);
BENCHMARK(BM_VoiceLoop)
    ->ArgsProduct({{kPcm16Stereo, kFloatStereo, kDeltaStereo}, {2, 1}, {64}, {512}, {3}})
    ->MinTime(0.1);
BENCHMARK(BM_VoiceLoop)
    ->ArgsProduct({{kPcm16Mono, kPcm16Stereo, kFloatMono, kFloatStereo, kDeltaMono, kDeltaStereo, kHeaded16}, {2, 1},
        {64}, {512}, {4}})
    ->MinTime(0.1);

// An instance with the demo content and a patch in each part, no notes:
// milliseconds of CPU per second of audio. arg: block frames.
void BM_IdleInstance(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    DemoRootDsp root(kRate, frames);
    bool ready = root.ready;
    for (int p = 0; p < gdl_DSP::kPartCount; ++p)
        ready = ready && ormel2test::loadDemoPatch(*root.dsp, p, ormel2test::kDemoSineKeys);
    for (int i = 0; i < 2 * 48000 / frames; ++i)
        root.block();
    for (auto _ : state)
        root.block();
    if (!ready)
        state.SkipWithError("the demo content did not load");
    state.counters["ms_per_audio_second"] = benchmark::Counter(static_cast<double>(frames) / kRate / 1000.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_IdleInstance)->Arg(32)->Arg(512)->Arg(2048);

} // namespace
