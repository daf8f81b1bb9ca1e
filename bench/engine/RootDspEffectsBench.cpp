// The root DSP with its heaviest effect load: four parts of the demo's sine,
// each holding four chord notes through four insert effects, the sixteen
// heaviest types at their defaults, and sending to both send effects (the
// two heaviest reverbs) at 48 kHz in 512-frame blocks. "core_share" is CPU
// time over audio time: 0.15 is 15 % of one core. The same parts without
// inserts and sends give the share of the voices and the mix alone.

#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrata.h"
#include "engine/part/KZStrataPatchParameters.h"
#include "engine/root/gdl_DSP.h"
#include "engine/root/gdl_ParameterTable.h"
#include "fx/FX.h"

#include "tools/common/DemoContent.h"
#include "tools/common/PatchRecord.h"

#include "DemoRootDsp.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = 512;
constexpr int kNotesPerPart = 4;

// The sixteen types that cost most at their defaults (bench_fx), four per part.
constexpr int kHeavyInserts[gdl_DSP::kPartCount][4] = {
    {kFxTypeFilter, kFxTypeAmpSim, kFxTypeMarnverb, kFxTypeHallRev},
    {kFxTypeDeepPhaser, kFxTypeRotary2, kFxTypePlateRev, kFxTypeDetune},
    {kFxTypeQuadChorus, kFxTypeChoRev, kFxTypeReverseVerb, kFxTypeReverb},
    {kFxTypePitch, kFxTypeGrainDel, kFxTypeWaveshaper, kFxTypeBiPhaser},
};
constexpr int kSendEffects[2] = {kFxTypeMarnverb, kFxTypeHallRev};

ormel2test::Bytes partPatch(const int* inserts, int count, float send)
{
    ormel2test::PatchRecord patch("Heavy");
    patch.addElement("Sine", ormel2test::kElementSample)
        .item(ormel2test::kDemoSampleBank, ormel2test::kDemoSine)
        .set(128, 1.0f);
    for (int i = 0; i < count; ++i) {
        const FX_TypeInfo* info = FX::findType(inserts[i]);
        ormel2test::ElementRecord& insert = patch.addElement(info->displayName, ormel2test::kElementEffect);
        insert.choice(ormel2test::kEffectTypeParameter, info->type, ormel2test::kNumberChoices);
        for (int p = 0; p < FX::kParameterCount; ++p)
            insert.set(ormel2test::kFirstEffectParameter + p, info->defaults[p]);
    }
    patch.set(KZStrataPatchParameters::kSend1, send).set(KZStrataPatchParameters::kSend3, send);
    return patch.bytes();
}

void runParts(benchmark::State& state, bool effects)
{
    benchsamples::DemoRootDsp root(kRate, kFrames);
    gdl_DSP* const dsp = root.dsp;
    bool ready = root.ready && dsp->buildContentLists();
    if (effects) {
        const int rows[2] = {gdl_ParameterTable::kFx1Preset, gdl_ParameterTable::kFx2Preset};
        for (int k = 0; k < 2; ++k) {
            const int preset = ormel2test::effectPresetNumber(kSendEffects[k]);
            ready = ready && preset >= 0;
            dsp->setParameter(rows[k], dsp->table().row(rows[k]).type->indexToNormalised(preset));
        }
        dsp->setParameter(gdl_ParameterTable::kFx1On, 1.0f);
        dsp->setParameter(gdl_ParameterTable::kFx2On, 1.0f);
    }
    for (int p = 0; p < gdl_DSP::kPartCount; ++p) {
        ormel2test::Bytes bytes = partPatch(kHeavyInserts[p], effects ? 4 : 0, effects ? 0.5f : 0.0f);
        ready = ready && dsp->part(p).loadPatch(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    }
    ready = ready && ormel2test::settle(*dsp);
    // Every part listens on channel 1: each note sounds in all four.
    for (int n = 0; n < kNotesPerPart; ++n) {
        const MidiMessage on{0x90, static_cast<std::uint8_t>(57 + 4 * n), 100, 0};
        dsp->midiEvent(&on);
    }

    for (auto _ : state)
        root.block();

    int voices = 0;
    int inserts = 0;
    for (int p = 0; p < gdl_DSP::kPartCount; ++p) {
        voices += dsp->part(p).activeVoiceCount();
        for (int e = 2; e <= dsp->part(p).elementCount(); ++e)
            inserts += dsp->part(p).element(e).effect() != nullptr;
    }
    if (!ready)
        state.SkipWithError("the content, a preset or a patch did not load");
    else if (voices != gdl_DSP::kPartCount * kNotesPerPart)
        state.SkipWithError(("voices sounding at the end: " + std::to_string(voices)).c_str());
    else if (inserts != (effects ? 16 : 0))
        state.SkipWithError(("insert effects: " + std::to_string(inserts)).c_str());
    state.counters["core_share"] = benchmark::Counter(static_cast<double>(kFrames) / kRate,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RootDspHeavyInsertsAndSends(benchmark::State& state)
{
    runParts(state, true);
}

void BM_RootDspSameVoicesWithoutEffects(benchmark::State& state)
{
    runParts(state, false);
}

BENCHMARK(BM_RootDspHeavyInsertsAndSends)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RootDspSameVoicesWithoutEffects)->Unit(benchmark::kMicrosecond);

} // namespace
