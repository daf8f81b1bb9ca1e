// Real-time voices per core of the stored-sample render modes: voices times
// audio seconds rendered per CPU second, at 48 kHz.

#include "engine/voice/KZStrataVoice.h"

#include "support/StrataPartRig.h"
#include "tools/common/ContentItems.h"
#include "tools/common/PatchRecord.h"

#include "SampleFormatItems.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using ormel2test::Bytes;

constexpr float kRate = 48000.0f;
constexpr int kVoices = 32;

using namespace benchsamples;

// args: format, filter type (1 "Low 24", 2 "Low 12"), block frames, keys
// above the root (48: 16 times the root's rate, the reader's limit).
void BM_SampleVoices(benchmark::State& state)
{
    const auto format = static_cast<Format>(state.range(0));
    const int filter = static_cast<int>(state.range(1));
    const int frames = static_cast<int>(state.range(2));
    const int above = static_cast<int>(state.range(3));

    ormel2test::StrataPartRig rig(kRate, frames);
    const int item = rig.add(sampleItem(format), ormel2test::fullZone(1, 60, 48000));
    rig.open();
    rig.sampleElement(1, item);
    rig.set(1, 103, ormel2test::choiceValue(filter, 16));
    rig.set(1, 106, 0.7f); // cutoff below the stability limit
    rig.set(1, 104, 0.3f);
    rig.set(1, 58, 1.0f); // 64 voices for the element...
    rig.set(0, 58, 1.0f); // ...and for the part
    for (int v = 0; v < kVoices; ++v)
        rig.noteOn(60 + (above > 0 ? above : v % 24 - 12), 100);
    const int mode = rig.part->voice(rig.part->activeEntry(0).voice).renderMode();

    std::vector<float> left(static_cast<std::size_t>(frames));
    std::vector<float> right(static_cast<std::size_t>(frames));
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        rig.part->render(outputs, frames, 0.0, 0);
        benchmark::DoNotOptimize(left.data());
    }
    if (rig.part->activeVoiceCount() != kVoices)
        state.SkipWithError("voices ended during the run");
    state.SetLabel(std::string(kFormatNames[format]) + (filter == 2 ? ", 12 dB" : ", 24 dB") + ", mode " +
        std::to_string(mode) + (above > 0 ? ", 16x above the root" : ""));
    state.counters["voices_per_core"] = benchmark::Counter(
        static_cast<double>(kVoices) * frames / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void sampleArguments(benchmark::internal::Benchmark* b)
{
    for (int format = kPcm16Mono; format <= kHeaded16; ++format)
        for (int filter : {2, 1})
            for (int frames : {64, 1024})
                b->Args({format, filter, frames, 0});
    for (int frames : {64, 1024})
        b->Args({kPcm16Mono, 2, frames, 48});
}

BENCHMARK(BM_SampleVoices)->Apply(sampleArguments);

} // namespace
