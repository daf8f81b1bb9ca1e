// The quad chorus, space chorus and ensemble (types 21, 22, 23).
#include "ModulationMeasures.h"

#include "fx/modulation/FX_Ensemble.h"
#include "fx/modulation/FX_QuadChorus.h"
#include "fx/modulation/FX_SpaceChorus.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using fxtest::Rig;

constexpr double kPi = 3.14159265358979323846;

TEST(Ensemble, DepthZeroIsTheClosedFormBitForBit)
{
    // Depth 0 reads all three taps at distance 0, this frame's mono sum:
    // out L = (3 (xL + xR) + 0 * w) wet + xL dry, with wet (2m - m^2) 0.2
    // and dry 1 - m^2, the same on the right.
    struct Case {
        float mix, shimmer, width;
    };
    for (const Case c : {Case{0.5f, 0.0f, 0.0f}, Case{0.8f, 1.0f, 0.5f}, Case{1.0f, 0.3f, 1.0f}}) {
        SCOPED_TRACE(c.mix);
        Rig rig(kFxTypeEnsemble,
            {{FX_Ensemble::kMix, c.mix}, {FX_Ensemble::kDepth, 0.0f}, {FX_Ensemble::kShimmer, c.shimmer},
                {FX_Ensemble::kWidth, c.width}});
        std::vector<float> x = fxtest::noise(1.0, 0.5f);
        const std::vector<float> input = x;
        rig.run(x);
        const float m = c.mix;
        const float wet = (2.0f * m - m * m) * 0.2f;
        const float dry = 1.0f - m * m;
        const float w = 1.2f * c.width;
        for (std::size_t n = 0; n < x.size(); n += 2) {
            const float t = input[n] + input[n + 1];
            const float sum = t + t + t;
            const float diff = (t - t) * w;
            ASSERT_EQ(x[n], (sum + diff) * wet + input[n] * dry) << n / 2;
            ASSERT_EQ(x[n + 1], (sum - diff) * wet + input[n + 1] * dry) << n / 2;
        }
    }
}

TEST(Ensemble, WidthZeroGivesBothSidesTheSameWetSignal)
{
    Rig rig(kFxTypeEnsemble, {{FX_Ensemble::kDepth, 1.0f}, {FX_Ensemble::kShimmer, 1.0f}, {FX_Ensemble::kWidth, 0.0f}});
    std::vector<float> x = fxtest::noise(1.0, 0.5f);
    const std::vector<float> input = x;
    rig.run(x);
    const float dry = 0.75f;
    double spread = 0.0;
    for (std::size_t n = 0; n < x.size(); n += 2) {
        ASSERT_NEAR(x[n] - input[n] * dry, x[n + 1] - input[n + 1] * dry, 1e-6f) << n / 2;
        spread = std::max(spread, static_cast<double>(std::fabs(x[n] - x[n + 1])));
    }
    EXPECT_GT(spread, 0.1); // the dry signals still differ
}

TEST(QuadChorus, TapsFeedBackThroughTheLowPassEvenAtFeedbackZero)
{
    // Depth and Pre Del 0 hold the four taps at one frame. The line input is
    // xL + xR + g (t1 + t2 + t3 + t4), g = -0.01 - 0.23 v, through the tone
    // filter; Tone 0.5 asks for the low pass c = 44000 / sr. At 44 kHz that
    // is 1, which passes the input; at 22.05 kHz it would be 2 and ring up,
    // so it is held to 1 there too. Mix 1: wet 1/4 per tap pair.
    for (const float rate : {44000.0f, 22050.0f}) {
        for (const float feedback : {0.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, feedback " << feedback);
            Rig rig(kFxTypeQuadChorus,
                {{FX_QuadChorus::kMix, 1.0f}, {FX_QuadChorus::kDepth, 0.0f}, {FX_QuadChorus::kPreDelay, 0.0f},
                    {FX_QuadChorus::kTone, 0.5f}, {FX_QuadChorus::kFeedback, feedback}},
                rate);
            std::vector<float> x(2 * 4096, 0.0f);
            rig.run(x);
            x.assign(2 * 64, 0.0f);
            x[0] = 1.0f;
            rig.run(x);
            const double loop = 4.0 * (-0.01 - 0.23 * feedback);
            for (int k = 1; k < 5; ++k) {
                const double expected = 0.5 * std::pow(loop, k - 1);
                EXPECT_NEAR(x[2 * k], expected, 1e-5) << k;
                EXPECT_NEAR(x[2 * k + 1], expected, 1e-5) << k;
            }
        }
    }
}

TEST(QuadChorus, ToneSwitchesFromLowToHighPassAboveTheMiddle)
{
    constexpr float kRate = 96000.0f;
    struct Case {
        float tone;
        bool highPass;
        double coefficient;
    };
    const Case cases[] = {
        {0.0f, false, 4000.0 / kRate},
        {0.5f, false, 44000.0 / kRate},
        {0.5001f, true, 50.0 / kRate},
        {1.0f, true, 8050.0 / kRate},
    };
    for (const Case& c : cases) {
        Rig rig(kFxTypeQuadChorus, {{FX_QuadChorus::kTone, c.tone}}, kRate);
        const auto& quad = static_cast<const FX_QuadChorus&>(*rig.fx);
        EXPECT_EQ(quad.toneIsHighPass(), c.highPass) << c.tone;
        EXPECT_NEAR(quad.toneCoefficient(), c.coefficient, 1e-6) << c.tone;
    }
}

// The level of the left output for a sine on both inputs, over the input's.
double sineGain(Rig& rig, double hertz)
{
    const std::size_t frames = 44100;
    std::vector<float> x(2 * frames);
    for (std::size_t n = 0; n < frames; ++n)
        x[2 * n] = x[2 * n + 1] = 0.5f * static_cast<float>(std::sin(2.0 * kPi * hertz * n / 44100.0));
    rig.run(x);
    const std::vector<float> settled = fxtest::slice(x, frames / 2, frames / 2);
    return ormel2test::measureChannel(settled.data(), frames / 2, 2, 0).rms / (0.5 / std::sqrt(2.0));
}

TEST(SpaceChorus, MixOnePassesTheLowBandUnmodulated)
{
    // Equal channels fill both lines alike and Depth 0 reads them at the
    // same delay, so the chorused difference cancels and Mix 1 leaves the
    // low band of the crossover: Crossover 1 splits near 10050 / (2 pi) Hz,
    // passing 100 Hz and stopping 10 kHz.
    const std::initializer_list<std::pair<int, float>> values = {
        {FX_SpaceChorus::kMix, 1.0f}, {FX_SpaceChorus::kDepth, 0.0f}, {FX_SpaceChorus::kCrossover, 1.0f}};
    Rig low(kFxTypeSpaceChorus, values);
    EXPECT_NEAR(sineGain(low, 100.0), 1.0, 0.06);
    Rig high(kFxTypeSpaceChorus, values);
    EXPECT_LT(sineGain(high, 10000.0), 0.05);
}

TEST(SpaceChorus, HighBandsCrossBetweenTheSides)
{
    // Only the left input, above the crossover: the left output is minus the
    // left line's tap, the right output plus it, so the sides are opposite.
    Rig rig(kFxTypeSpaceChorus, {{FX_SpaceChorus::kMix, 1.0f}, {FX_SpaceChorus::kCrossover, 0.0f}});
    std::vector<float> x = fxtest::noise(1.0, 0.5f);
    for (std::size_t n = 0; n < x.size(); n += 2)
        x[n + 1] = 0.0f;
    rig.run(x);
    double sum = 0.0, level = 0.0;
    for (std::size_t n = 2 * 22050; n < x.size(); n += 2) {
        // The right output holds the tap alone; the left adds its low band.
        sum += std::fabs(x[n] + x[n + 1]);
        level += std::fabs(x[n + 1]);
    }
    EXPECT_GT(level, 1000.0);
    EXPECT_LT(sum, 0.2 * level);
}

} // namespace
