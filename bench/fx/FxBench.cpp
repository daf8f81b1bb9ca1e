// One benchmark per effect type that FX::create builds: the effect at its
// defaults on noise, 256-frame blocks at 44.1 kHz. The "rtf" counter is the
// real-time factor, CPU time / audio time (below 1 keeps up; 0.01 uses 1 % of
// one core).
#include "fx/FX.h"
#include "tools/common/TestSignal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int kBlock = 256;

// Settings other than the defaults that change the work an effect does:
// the modes of Modulate L->R and Stereo Width, each measured on its own;
// the scanner vibrato and the rotary speakers in a working setting (their
// defaults are OFF, slow and stop).
struct Variant {
    int type;
    int index;
    float value;
    const char* label;
};
const Variant kVariants[] = {
    {kFxTypeModLR, 2, 0.0f, "mode:0"},
    {kFxTypeModLR, 2, 0.3f, "mode:1"},
    {kFxTypeModLR, 2, 0.6f, "mode:2"},
    {kFxTypeModLR, 2, 0.9f, "mode:3"},
    {kFxTypeStereo, 7, 0.0f, "mode:0"},
    {kFxTypeStereo, 7, 0.3f, "mode:1"},
    {kFxTypeStereo, 7, 0.6f, "mode:2"},
    {kFxTypeStereo, 7, 0.9f, "mode:3"},
    {kFxTypeScannerVib, 0, 0.35f, "mode:V1"},
    {kFxTypeScannerVib, 0, 1.0f, "mode:C3"},
    {kFxTypeRotary, 2, 1.0f, "rate:fast"},
    {kFxTypeRotary2, 2, 1.0f, "rate:fast"},
};

void runEffect(benchmark::State& state, int type, const Variant* variant = nullptr)
{
    std::unique_ptr<FX> fx(FX::create(type));
    if (!fx) {
        state.SkipWithError("not built");
        return;
    }
    float key[2] = {-10.0f, 0.0f};
    fx->setTempo(120.0f, 120.0f / 60.0f / kSampleRate);
    fx->setControlInput(key);
    fx->prepare(kSampleRate);
    for (int i = 0; i < FX::kParameterCount; ++i)
        fx->setParameter(i, fx->getParameter(i));
    if (variant)
        fx->setParameter(variant->index, variant->value);

    // A second of noise, played in a loop; the effect always hears sound.
    ormel2test::TestSignalSettings noise;
    noise.kind = ormel2test::TestSignalSettings::Noise;
    ormel2test::TestSignalGenerator generator(noise, kSampleRate);
    const int blocks = static_cast<int>(kSampleRate) / kBlock;
    std::vector<float> source(static_cast<std::size_t>(blocks) * kBlock * 2);
    generator.fill(source.data(), blocks * kBlock);
    std::vector<float> buffer(kBlock * 2);

    int next = 0;
    double position = 0.0;
    for (auto _ : state) {
        // The copy of fresh input (a few hundred bytes) is timed with the effect.
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(next) * kBlock * 2, kBlock * 2, buffer.begin());
        next = next + 1 < blocks ? next + 1 : 0;
        bool idle = false;
        fx->process(buffer.data(), kBlock, position, &idle);
        benchmark::DoNotOptimize(buffer.data());
        position += kBlock * 2.0 / 60.0 * 120.0 / kSampleRate;
    }
    // CPU time over audio time.
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(kBlock) / kSampleRate,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char** argv)
{
    int registered = 0;
    const FX_TypeInfo* types = FX::types();
    for (int i = 0; i < FX::kTypeCount; ++i) {
        const FX_TypeInfo& info = types[i];
        std::unique_ptr<FX> probe(FX::create(info.type));
        if (!probe)
            continue;
        const std::string name = "fx/" + std::to_string(info.type) + "/" + info.className;
        benchmark::RegisterBenchmark(
            name.c_str(), [type = info.type](benchmark::State& state) { runEffect(state, type); });
        ++registered;
        for (const Variant& variant : kVariants) {
            if (variant.type == info.type) {
                benchmark::RegisterBenchmark((name + "/" + variant.label).c_str(),
                    [&variant](benchmark::State& state) { runEffect(state, variant.type, &variant); });
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (registered == 0) {
        std::printf("No effect type is built yet; nothing to measure.\n");
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
