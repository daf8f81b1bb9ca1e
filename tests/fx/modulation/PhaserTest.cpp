// The phasers (types 40, 41, 42).
#include "ModulationMeasures.h"

#include "fx/modulation/FX_DeepPhaser.h"
#include "fx/modulation/FX_Phaser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using fxtest::Rig;

constexpr double kPi = 3.14159265358979323846;

// The same sine on both inputs.
std::vector<float> monoSine(double seconds, double hertz, double rate, float level = 0.5f)
{
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> x(2 * frames);
    for (std::size_t n = 0; n < frames; ++n)
        x[2 * n] = x[2 * n + 1] = level * static_cast<float>(std::sin(2.0 * kPi * hertz * n / rate));
    return x;
}

// The left impulse response after the coefficients have settled.
std::vector<double> impulseResponse(Rig& rig, int frames)
{
    std::vector<float> x(2 * 4096, 0.0f);
    rig.run(x);
    x.assign(2 * static_cast<std::size_t>(frames), 0.0f);
    x[0] = x[1] = 1.0f;
    rig.run(x);
    std::vector<double> h(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n)
        h[n] = x[2 * n];
    return h;
}

TEST(Phaser, DepthZeroHoldsTheNotchesTheCentreCoefficientPredicts)
{
    // Mix 0.5 gives dry and wet 0.75 each: the output vanishes where the
    // four stages turn the phase by pi, each stage by pi / 4 or 3 pi / 4.
    // A stage y = a x + s, s = x - a y turns by 2 atan(tan(w / 2) (1 - a) / (1 + a)).
    struct Case {
        int type;
        float centre;
        float rate;
    };
    const Case cases[] = {
        {kFxTypePhaser, 0.5f, 44100.0f},
        {kFxTypePhaser, 0.3f, 44100.0f},
        {kFxTypePhaser, 0.8f, 48000.0f},
        {kFxTypePhaser, 1.0f, 22050.0f},
        {kFxTypeBiPhaser, 0.5f, 44100.0f},
        {kFxTypeBiPhaser, 0.8f, 96000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " centre " << c.centre << " at " << c.rate);
        Rig rig(c.type, {{FX_Phaser::kDepth, 0.0f}, {FX_Phaser::kCentre, c.centre}}, c.rate);
        const std::vector<double> h = impulseResponse(rig, 8192);
        const double a = (std::pow(c.centre, 3.0) * 25672.375 + 500.0) / c.rate - 1.0;
        for (const double turn : {kPi / 4.0, 3.0 * kPi / 4.0}) {
            const double w = 2.0 * std::atan(std::tan(turn / 2.0) * (1.0 + a) / (1.0 - a));
            const double predicted = w * c.rate / (2.0 * kPi);
            double lowest = 1e9, at = 0.0;
            for (double f = 0.9 * predicted; f <= 1.1 * predicted; f += 0.001 * predicted) {
                const double level = modtest::responseAt(h, f, c.rate);
                if (level < lowest) {
                    lowest = level;
                    at = f;
                }
            }
            EXPECT_NEAR(at, predicted, 0.02 * predicted);
            EXPECT_LT(lowest, 0.01); // a notch, not a dip
        }
    }
}

TEST(Phaser, SweepRepeatsOncePerCycleOfTheRate)
{
    // A 2205 Hz tone (20 frames a cycle) rises and falls as the upper notch
    // sweeps across it; the level, in blocks of 22 cycles, repeats every 1 / f.
    constexpr double kRate = 44100.0;
    constexpr int kBlock = 440;
    for (const int type : {kFxTypePhaser, kFxTypeBiPhaser, kFxTypeDeepPhaser}) {
        for (const float rate : {0.5f, 0.6f}) {
            SCOPED_TRACE(testing::Message() << type << " rate " << rate);
            Rig rig(type, {{FX_Phaser::kRate, rate}});
            std::vector<float> x = monoSine(8.0, 2205.0, kRate);
            rig.run(x);
            const std::vector<double> env = modtest::envelope(x, 0, kBlock);
            const double period = 20.0 / std::pow(400.0, rate);
            const double blocks = period * kRate / kBlock;
            const double lag =
                modtest::bestLag(env, env, static_cast<int>(0.8 * blocks), static_cast<int>(1.2 * blocks));
            EXPECT_NEAR(lag * kBlock / kRate, period, 0.005 * period);
        }
    }
}

TEST(Phaser, StereoSetsTheRightSweepApart)
{
    constexpr double kRate = 44100.0;
    constexpr int kBlock = 440;
    // Stereo 0: both channels sweep in step (and the same input gives the
    // same output); 0.5: half a cycle apart, 0.5 s at Rate 0.5.
    {
        Rig rig(kFxTypePhaser, {{FX_Phaser::kStereo, 0.0f}});
        std::vector<float> x = fxtest::noise(2.0, 0.5f);
        for (std::size_t n = 0; n < x.size(); n += 2)
            x[n + 1] = x[n];
        rig.run(x);
        for (std::size_t n = 0; n < x.size(); n += 2)
            ASSERT_EQ(x[n], x[n + 1]) << n;
    }
    for (const int type : {kFxTypePhaser, kFxTypeBiPhaser}) {
        SCOPED_TRACE(type);
        Rig rig(type, {{FX_Phaser::kStereo, 0.5f}});
        std::vector<float> x = monoSine(8.0, 2205.0, kRate);
        rig.run(x);
        const std::vector<double> left = modtest::envelope(x, 0, kBlock);
        const std::vector<double> right = modtest::envelope(x, 1, kBlock);
        const double lag = modtest::bestLag(left, right, 25, 75);
        EXPECT_NEAR(lag * kBlock / kRate, 0.5, 0.005);
    }
}

TEST(Phaser, MixOneIsTheWetSignal)
{
    // Depth 0 and no feedback: the chains are allpass, so the wet signal
    // keeps the input's level: the phasers pass it with gain 1 (the
    // bi-phaser twice), the deep phaser half the mono sum on the left.
    struct Case {
        int type;
        double gain; // of the left output over the left input, both inputs equal
    };
    for (const Case c : {Case{kFxTypePhaser, 1.0}, Case{kFxTypeBiPhaser, 1.0}, Case{kFxTypeDeepPhaser, 1.0}}) {
        SCOPED_TRACE(c.type);
        Rig rig(c.type, {{FX_Phaser::kMix, 1.0f}, {FX_Phaser::kDepth, 0.0f}});
        std::vector<float> x = fxtest::noise(3.0, 0.25f);
        for (std::size_t n = 0; n < x.size(); n += 2)
            x[n + 1] = x[n];
        const std::vector<float> input = fxtest::slice(x, 44100, 88200);
        rig.run(x);
        const std::vector<float> output = fxtest::slice(x, 44100, 88200);
        const double in = ormel2test::measureChannel(input.data(), 88200, 2, 0).rms;
        const double out = ormel2test::measureChannel(output.data(), 88200, 2, 0).rms;
        EXPECT_NEAR(out / in, c.gain, 0.01);
    }
}

TEST(Phaser, CoefficientStaysBelowOneAtLowSampleRates)
{
    // At 22.05 kHz the laws sweep the coefficient up to 51772.375 / sr - 1 =
    // 1.35 at full Depth and Centre, where the stages ring up without bound.
    constexpr float kRate = 22050.0f;
    ASSERT_GT(51772.375 / kRate - 1.0, 1.0);
    for (const int type : {kFxTypePhaser, kFxTypeBiPhaser, kFxTypeDeepPhaser}) {
        SCOPED_TRACE(type);
        Rig rig(type,
            {{FX_Phaser::kRate, 1.0f}, {FX_Phaser::kDepth, 1.0f}, {FX_Phaser::kFeedback, 1.0f}, {5, 1.0f}, {6, 1.0f}},
            kRate);
        std::vector<float> x = fxtest::noise(5.0, 0.5f, kRate);
        double highest = 0.0;
        modtest::runObserved(rig, x, 256, [&](int) {
            float a = 0.0f;
            if (type == kFxTypeDeepPhaser) {
                const auto& deep = static_cast<const FX_DeepPhaser&>(*rig.fx);
                a = std::max(std::fabs(deep.coefficient(0)), std::fabs(deep.coefficient(1)));
            } else {
                const auto& phaser = static_cast<const FX_Phaser&>(*rig.fx);
                a = std::max(std::fabs(phaser.coefficient(0)), std::fabs(phaser.coefficient(1)));
            }
            highest = std::max(highest, static_cast<double>(a));
        });
        EXPECT_LT(highest, 1.0);
        EXPECT_GT(highest, 0.99); // the sweep does reach the bound
        const ormel2test::ChannelLevels levels = ormel2test::measureChannel(x.data(), x.size() / 2, 2, 0);
        EXPECT_TRUE(fxtest::allFinite(x));
        EXPECT_LT(levels.peak, 20.0);
    }
}

TEST(DeepPhaser, OnlyTheLeftSweepFollowsTheEnvelope)
{
    // Env Mod 0.5 (no bend): a loud and a quiet input sweep alike on both
    // sides. Env Mod 1: the loud input bends the left sweep; the right
    // coefficient stays the plain sweep.
    auto coefficients = [](float envMod, float level) {
        Rig rig(kFxTypeDeepPhaser, {{FX_DeepPhaser::kEnvMod, envMod}, {FX_DeepPhaser::kEnvRate, 1.0f}});
        std::vector<float> x = fxtest::noise(1.0, level);
        std::vector<float> trace;
        modtest::runObserved(rig, x, 256, [&](int) {
            const auto& deep = static_cast<const FX_DeepPhaser&>(*rig.fx);
            trace.push_back(deep.coefficient(0));
            trace.push_back(deep.coefficient(1));
        });
        return trace;
    };
    const std::vector<float> quiet = coefficients(0.5f, 0.001f);
    const std::vector<float> loud = coefficients(0.5f, 0.5f);
    EXPECT_EQ(quiet, loud);
    const std::vector<float> quietBent = coefficients(1.0f, 0.001f);
    const std::vector<float> loudBent = coefficients(1.0f, 0.5f);
    double left = 0.0, right = 0.0;
    for (std::size_t i = 0; i < loudBent.size(); i += 2) {
        left = std::max(left, static_cast<double>(std::fabs(loudBent[i] - quietBent[i])));
        right = std::max(right, static_cast<double>(std::fabs(loudBent[i + 1] - quietBent[i + 1])));
    }
    EXPECT_GT(left, 0.05);
    EXPECT_EQ(right, 0.0);
}

} // namespace
