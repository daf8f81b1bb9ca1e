#include "fx/FxTestRig.h"
#include "fx/dynamics/FX_Compressor.h"
#include "fx/dynamics/FX_Gate.h"
#include "fx/dynamics/FX_Limiter.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using fxtest::Rig;
using fxtest::slice;

constexpr float kRate = 44100.0f;

template <class T> const T& effect(const Rig& rig)
{
    const T* fx = dynamic_cast<const T*>(rig.fx.get());
    EXPECT_NE(fx, nullptr);
    return *fx;
}

std::vector<float> constant(int frames, float level)
{
    return std::vector<float>(2 * static_cast<std::size_t>(frames), level);
}

TEST(Limiter, FullScaleSineSettlesAtTheOutputLevel)
{
    // Output 0.5: o = e^(4.6052 * 0.5 - 3) = 0.498.
    const double o = std::exp(4.6052 * 0.5 - 3.0);
    for (const float hertz : {100.0f, 440.0f, 5000.0f}) {
        Rig rig(kFxTypeLimiter, {{FX_Limiter::kDrive, 1.0f}, {FX_Limiter::kOutput, 0.5f}});
        std::vector<float> x = fxtest::sine(2.0, hertz, 1.0f);
        rig.run(x);
        const std::vector<float> settled = slice(x, 66150, 22050);
        for (const int channel : {0, 1}) {
            const double peak = ormel2test::measureChannel(settled.data(), 22050, 2, channel).peak;
            EXPECT_NEAR(ormel2test::toDecibels(peak / o), 0.0, 0.5) << hertz;
        }
    }
}

TEST(Limiter, DrivenPeaksBelowFullScalePassWithTheOutputGain)
{
    // Drive 0: k = 2, so a peak of 0.4 stays below 1 after the drive.
    Rig rig(kFxTypeLimiter, {{FX_Limiter::kDrive, 0.0f}, {FX_Limiter::kOutput, 0.25f}});
    const std::vector<float> in = fxtest::noise(0.5, 0.4f);
    std::vector<float> out = in;
    rig.run(out);
    const double gain = 2.0 * std::exp(4.6052 * 0.25 - 3.0);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i] * gain, 1e-5 * std::fabs(in[i] * gain) + 1e-9) << i;
}

TEST(Compressor, RatioZeroAppliesExactlyItsOutputGain)
{
    // A low threshold keeps the envelope above it: the divisor path runs.
    Rig rig(kFxTypeCompressor,
        {{FX_Compressor::kRatio, 0.0f}, {FX_Compressor::kOutput, 0.75f}, {FX_Compressor::kThresh, 0.0f}});
    const std::vector<float> in = fxtest::noise(1.0, 0.9f);
    std::vector<float> out = in;
    rig.run(out);
    const float o = effect<FX_Compressor>(rig).outputGain();
    EXPECT_NEAR(o, std::exp(4.6 * 0.75 - 2.3), 1e-5);
    EXPECT_GT(effect<FX_Compressor>(rig).envelope(), effect<FX_Compressor>(rig).threshold());
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i] * o) << i;
}

TEST(Compressor, RatioOneFollowsItsLineAboveTheThreshold)
{
    // Ratio 1: s = 1.2; above T the gain is o T / (1.2 e - 0.2 T).
    Rig rig(kFxTypeCompressor, {{FX_Compressor::kRatio, 1.0f}});
    const double t = std::exp(4.6 * 0.5 - 3.5);
    for (const float level : {0.2f, 0.5f, 0.9f}) {
        std::vector<float> x = constant(4410, level);
        rig.run(x);
        const double expected = level > t ? level * t / (1.2 * level - 0.2 * t) : level;
        EXPECT_NEAR(x[x.size() - 1], expected, 1e-4) << level;
    }
}

TEST(Compressor, ReleaseStartsHeldAndAccelerates)
{
    Rig rig(kFxTypeCompressor, {});
    const FX_Compressor& compressor = effect<FX_Compressor>(rig);
    // Short enough that the attack (16.8 % per frame at Attack 0) is still
    // rising: every frame was an attack frame.
    std::vector<float> loud = constant(50, 0.8f);
    rig.run(loud);
    const float e0 = compressor.envelope();
    EXPECT_NEAR(e0, 0.8f, 1e-3);

    // Release 0: rho = e^(-e^3.6 / rate). The first release frame multiplies
    // by the hold factor 1; the factor then moves (1 - rho) of the way to rho
    // every frame, so the release accelerates toward rho per frame.
    const double rho = std::exp(-std::exp(3.6) / kRate);
    auto quietFrame = [&] {
        std::vector<float> quiet = constant(1, 0.0f);
        rig.run(quiet, false, 1);
        return static_cast<double>(compressor.envelope());
    };
    double previous = quietFrame();
    EXPECT_EQ(previous, e0);
    double e = quietFrame();
    EXPECT_NEAR(e / previous, 1.0 - (1.0 - rho) * (1.0 - rho), 1e-6);
    double factor = e / previous;
    for (int frame = 3; frame <= 10000; ++frame) {
        previous = e;
        e = quietFrame();
        ASSERT_LE(e / previous, factor + 1e-6) << frame;
        factor = e / previous;
    }
    // In single precision the factor's steps stall once they fall below half
    // an ulp of 1: within 3e-8 / (1 - rho) = 3.6e-5 of rho.
    EXPECT_NEAR(factor, rho, 4e-5);
}

// Range 1 closes to 1e-10 of the open gain. At Release 0 (r = 1 - e^(-e^7 /
// rate), 2.45 % per frame) the gain takes about 16 ms after the hold to fall
// 150 dB.
TEST(Gate, RangeOneSilencesOnceTheLevelStaysLowPastTheHold)
{
    Rig rig(kFxTypeGate, {{FX_Gate::kRange, 1.0f}});
    const FX_Gate& gate = effect<FX_Gate>(rig);
    const float t = gate.threshold();
    EXPECT_NEAR(t, std::exp(-2.3), 1e-6); // Thresh 0.5: e^(4.6 * 0.5 - 4.6), -20 dB
    EXPECT_EQ(gate.holdLength(), 2205);

    std::vector<float> x = fxtest::sine(0.5, 440.0f, 0.5f);
    rig.run(x);
    EXPECT_NEAR(gate.gain(), gate.openGain(), 1e-4);

    // A quiet tone well below 0.7 T, one frame at a time: find when the
    // detector has fallen below 0.7 T.
    const int frames = static_cast<int>(0.5f * kRate);
    const std::vector<float> quiet = fxtest::sine(0.5, 440.0f, 0.1f * t);
    std::vector<float> out = quiet;
    int below = -1;
    for (int i = 0; i < frames; ++i) {
        rig.run(out.data() + 2 * i, 1, false, 1);
        if (below < 0 && gate.envelope() < 0.7f * t)
            below = i;
    }
    ASSERT_GE(below, 0);
    const int hold = gate.holdLength();
    // Still open shortly before the hold ends ...
    const int open = below + hold - 50;
    EXPECT_NEAR(out[2 * open] / quiet[2 * open], gate.openGain(), 1e-3);
    // ... and at least 150 dB down 20 ms after it.
    const double floor = std::pow(10.0, -150.0 / 20.0);
    for (int i = below + hold + static_cast<int>(0.02f * kRate); i < frames; ++i) {
        for (const int c : {0, 1})
            ASSERT_LE(std::fabs(out[2 * i + c]), floor * std::fabs(quiet[2 * i + c]) + 1e-30) << i;
    }
}

TEST(Gate, StaysOpenBetweenSevenTenthsOfTheThresholdAndIt)
{
    Rig rig(kFxTypeGate, {{FX_Gate::kRange, 1.0f}});
    const FX_Gate& gate = effect<FX_Gate>(rig);
    std::vector<float> x = constant(4410, 0.5f);
    rig.run(x);
    // Just below the threshold, above 0.7 of it: the hold never runs down.
    std::vector<float> low = constant(static_cast<int>(2.0f * kRate), 0.8f * gate.threshold());
    rig.run(low);
    EXPECT_NEAR(gate.gain(), gate.openGain(), 1e-5);
    EXPECT_NEAR(low[low.size() - 1], 0.8f * gate.threshold() * gate.openGain(), 1e-6);
}

TEST(Gate, RangeZeroKeepsTheClosedGainAtTheOpenGain)
{
    for (const float output : {0.0f, 0.5f, 1.0f}) {
        Rig rig(kFxTypeGate, {{FX_Gate::kRange, 0.0f}, {FX_Gate::kOutput, output}});
        const FX_Gate& gate = effect<FX_Gate>(rig);
        EXPECT_EQ(gate.closedGain(), gate.openGain()) << output;
    }
    Rig rig(kFxTypeGate, {{FX_Gate::kRange, 1.0f}, {FX_Gate::kOutput, 1.0f}});
    EXPECT_NEAR(effect<FX_Gate>(rig).closedGain(), 1e-10f, 1e-16f);
}

TEST(LimiterCompressorGate, NamesAndTexts)
{
    struct Case {
        int type;
        int index;
        float value;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {kFxTypeLimiter, FX_Limiter::kOutput, 0.5f, "Output", "+0.0 dB"},
        {kFxTypeLimiter, FX_Limiter::kDrive, 1.0f, "Drive", "+30.0 dB"},
        {kFxTypeLimiter, FX_Limiter::kAttack, 0.5f, "Attack", "50 %"},
        {kFxTypeLimiter, FX_Limiter::kRelease, 0.25f, "Release", "25 %"},
        {kFxTypeLimiter, 1, 0.0f, "", "0 %"},
        {kFxTypeCompressor, FX_Compressor::kOutput, 0.0f, "Output", "-20.0 dB"},
        {kFxTypeCompressor, FX_Compressor::kThresh, 0.5f, "Thresh", "-10.0 dB"},
        {kFxTypeCompressor, FX_Compressor::kRatio, 0.0f, "Ratio", "1.0 : 1"},
        {kFxTypeCompressor, FX_Compressor::kRatio, 1.0f, "Ratio", "20.0 : 1"},
        {kFxTypeCompressor, FX_Compressor::kAttack, 1.0f, "Attack", "100 %"},
        {kFxTypeCompressor, FX_Compressor::kRelease, 0.0f, "Release", "0 %"},
        {kFxTypeGate, FX_Gate::kOutput, 1.0f, "Output", "+20.0 dB"},
        {kFxTypeGate, FX_Gate::kThresh, 0.5f, "Thresh", "-20.0 dB"},
        {kFxTypeGate, FX_Gate::kThresh, 1.0f, "Thresh", "+0.0 dB"},
        {kFxTypeGate, FX_Gate::kRange, 0.5f, "Range", "50 %"},
        {kFxTypeGate, FX_Gate::kAttack, 0.0f, "Attack", "0 %"},
        {kFxTypeGate, FX_Gate::kRelease, 1.0f, "Release", "100 %"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FX> fx(FX::create(c.type));
        ASSERT_NE(fx, nullptr);
        fx->prepare(kRate);
        char text[64];
        fx->getParameterName(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.name) << c.type << " " << c.index;
        fx->setParameter(c.index, c.value);
        fx->getParameterText(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.type << " " << c.index << " " << c.value;
    }
}

} // namespace
