// The root DSP's block as the host asks for it: 1536 frames at 48 kHz with
// four parts playing sixteen voices each of the demo's sample patch, through
// the arpeggiator cut, master mix, DC blocker and peak scan.

#include "engine/part/KZStrata.h"
#include "engine/root/gdl_DSP.h"

#include "tools/common/DemoContent.h"

#include "DemoRootDsp.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = 1536;
constexpr int kVoicesPerPart = 16;

void BM_RootDspProcess(benchmark::State& state)
{
    benchsamples::DemoRootDsp root(kRate, kFrames);
    gdl_DSP* const dsp = root.dsp;
    bool ready = root.ready;
    for (int p = 0; p < gdl_DSP::kPartCount; ++p)
        ready = ready && ormel2test::loadDemoPatch(*dsp, p, ormel2test::kDemoSineKeys);
    // Every part listens on channel 1: each note starts a voice in all four.
    for (int v = 0; v < kVoicesPerPart; ++v) {
        const MidiMessage on{0x90, static_cast<std::uint8_t>(48 + v), 100, 0};
        dsp->midiEvent(&on);
    }

    for (auto _ : state)
        root.block();

    int voices = 0;
    for (int p = 0; p < gdl_DSP::kPartCount; ++p)
        voices += dsp->part(p).activeVoiceCount();
    if (!ready)
        state.SkipWithError("the demo content did not load");
    else if (voices != gdl_DSP::kPartCount * kVoicesPerPart)
        state.SkipWithError(("voices sounding at the end: " + std::to_string(voices)).c_str());
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_RootDspProcess)->Unit(benchmark::kMicrosecond);

} // namespace
