// The root DSP's block as the host asks for it: 1536 frames at 48 kHz with
// four parts playing sixteen voices each of the demo's sample patch, through
// the arpeggiator cut, master mix, DC blocker and peak scan.

#include "engine/part/KZStrata.h"
#include "engine/root/gdl_DSP.h"
#include "kivPlugin/contracts/kzStreamInfo.h"

#include "support/RootDspContent.h"
#include "tools/common/DemoContent.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = 1536;
constexpr int kVoicesPerPart = 16;

void BM_RootDspProcess(benchmark::State& state)
{
    kzStreamInfo info;
    info.setSampleRate(kRate);
    info.setMaxBlockSize(kFrames);
    info.setNumOutputs(2);
    gdl_DSP* dsp = new gdl_DSP(nullptr, &info);
    dsp->setStreamInfo(&info);
    bool ready = ormel2test::openDemoContent(*dsp);
    for (int p = 0; p < gdl_DSP::kPartCount; ++p)
        ready = ready && ormel2test::loadDemoPatch(*dsp, p, ormel2test::kDemoSineKeys);
    // Every part listens on channel 1: each note starts a voice in all four.
    for (int v = 0; v < kVoicesPerPart; ++v) {
        const MidiMessage on{0x90, static_cast<std::uint8_t>(48 + v), 100, 0};
        dsp->midiEvent(&on);
    }

    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        std::uint32_t flags = kivPlugin::IDSPInterface::kClearOutputs;
        dsp->process(nullptr, outputs, kFrames, &flags, 0);
        benchmark::DoNotOptimize(left.data());
    }

    int voices = 0;
    for (int p = 0; p < gdl_DSP::kPartCount; ++p)
        voices += dsp->part(p).activeVoiceCount();
    if (!ready)
        state.SkipWithError("the demo content did not load");
    else if (voices != gdl_DSP::kPartCount * kVoicesPerPart)
        state.SkipWithError(("voices sounding at the end: " + std::to_string(voices)).c_str());
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
    dsp->release();
}

BENCHMARK(BM_RootDspProcess)->Unit(benchmark::kMicrosecond);

} // namespace
