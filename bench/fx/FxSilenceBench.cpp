// Silence after an impulse must cost no more than sound: a state decaying
// through denormal numbers would slow every operation on it many times. Per
// effect type, each iteration renders 60 s of noise through a fresh effect,
// then an impulse and 60 s of near-silence through another, at 44.1 kHz in
// 1536-frame blocks (the longest a host gives: a fast decay has the most time
// to get there). Near-silence is what an effect hears in the instrument: the
// part and the master add 1e-6 to the first frame of each block; the blocks
// are marked audible, so the effect keeps working. Each type runs at its
// defaults and with every value at 1 ("top": the fastest filters). Counters:
// the real-time factors of both parts (thread CPU time over audio time) and
// "silence_vs_noise", their ratio (at most 1.5).
#include "fx/FX.h"
#include "tools/common/TestSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int kBlock = 1536;
constexpr float kTinyOffset = 1e-6f;
constexpr double kSeconds = 60.0;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// As the engine sets an effect up: a tempo, the key input (no key held);
// then every value at top when asked.
std::unique_ptr<FX> prepared(int type, float* keyInput, bool top)
{
    std::unique_ptr<FX> fx(FX::create(type));
    if (!fx)
        return fx;
    fx->setTempo(120.0f, 120.0f / 60.0f / kSampleRate);
    fx->setControlInput(keyInput);
    fx->prepare(kSampleRate);
    for (int i = 0; i < FX::kParameterCount; ++i)
        fx->setParameter(i, top ? 1.0f : fx->getParameter(i));
    return fx;
}

// Runs blocks of fill()'s frames through fx for kSeconds; answers the thread
// CPU time it took.
template <class Fill> double render(FX& fx, std::vector<float>& buffer, Fill fill)
{
    const int blocks = static_cast<int>(kSeconds * kSampleRate) / kBlock;
    const double start = threadSeconds();
    for (int b = 0; b < blocks; ++b) {
        fill(b);
        bool idle = false;
        fx.process(buffer.data(), kBlock, 0.0, &idle);
        benchmark::DoNotOptimize(buffer.data());
    }
    return threadSeconds() - start;
}

void runSilence(benchmark::State& state, int type, bool top)
{
    if (!std::unique_ptr<FX>(FX::create(type))) {
        state.SkipWithError("not built");
        return;
    }
    ormel2test::TestSignalSettings settings;
    settings.kind = ormel2test::TestSignalSettings::Noise;
    ormel2test::TestSignalGenerator generator(settings, kSampleRate);
    const int sourceBlocks = static_cast<int>(kSampleRate) / kBlock;
    std::vector<float> source(static_cast<std::size_t>(sourceBlocks) * kBlock * 2);
    generator.fill(source.data(), sourceBlocks * kBlock);
    std::vector<float> buffer(kBlock * 2);

    float key[2] = {-10.0f, 0.0f};
    double noiseTime = 0.0;
    double silenceTime = 0.0;
    for (auto _ : state) {
        std::unique_ptr<FX> loud = prepared(type, key, top);
        const double noise = render(*loud, buffer, [&](int b) {
            const auto first = source.begin() + static_cast<std::ptrdiff_t>(b % sourceBlocks) * kBlock * 2;
            std::copy_n(first, kBlock * 2, buffer.begin());
        });

        std::unique_ptr<FX> quiet = prepared(type, key, top);
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        buffer[0] = buffer[1] = 1.0f;
        bool idle = false;
        quiet->process(buffer.data(), kBlock, 0.0, &idle);
        const double silence = render(*quiet, buffer, [&](int) {
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            buffer[0] = buffer[1] = kTinyOffset;
        });

        noiseTime += noise;
        silenceTime += silence;
        state.SetIterationTime(noise + silence);
    }
    const double audio = kSeconds * static_cast<double>(state.iterations());
    state.counters["rtf_noise"] = noiseTime / audio;
    state.counters["rtf_silence"] = silenceTime / audio;
    state.counters["silence_vs_noise"] = noiseTime > 0.0 ? silenceTime / noiseTime : 0.0;
}

// Registered while the program loads: FX::create may not know every class
// yet, so unbuilt types are skipped when they run.
const bool registered = [] {
    for (int i = 0; i < FX::kTypeCount; ++i) {
        const FX_TypeInfo& info = FX::types()[i];
        for (const bool top : {false, true}) {
            const std::string name =
                "silence/" + std::to_string(info.type) + "/" + info.className + (top ? "/top" : "/defaults");
            benchmark::RegisterBenchmark(name.c_str(), &runSilence, info.type, top)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    return true;
}();

} // namespace
