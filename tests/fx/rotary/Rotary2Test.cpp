// The second rotary speaker (type 56).
#include "RotaryMeasures.h"

#include "fx/rotary/FX_Rotary2.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using fxtest::Rig;

// Rate by trunc(4.9 v): 0 and 1 slow, 2 stop, 3 and 4 fast.
constexpr float kSlowValue = 0.0f;
constexpr float kStopValue = 0.5f;
constexpr float kFastValue = 1.0f;

TEST(Rotary2, HornTurnsAtTheModesSpeed)
{
    // Two wraps of the key float per revolution: at a speed value of 0.5
    // the horn turns 6.52 (fast) or 0.85 (slow) times a second; the speed
    // laws are (2503.68 s + 417.28) / sr and (326.4 s + 54.4) / sr per tick
    // of 16 frames, 16 angle units a revolution.
    struct Case {
        float mode, fast, slow, rate;
        double wraps;
    };
    const Case cases[] = {
        {kFastValue, 0.5f, 0.0f, 44100.0f, 13.04},
        {kFastValue, 0.5f, 0.0f, 192000.0f, 13.04},
        {kFastValue, 0.0f, 0.5f, 48000.0f, 417.28 / 128.0},
        {kSlowValue, 0.0f, 0.5f, 44100.0f, 1.7},
        {kSlowValue, 1.0f, 1.0f, 44100.0f, 380.8 / 128.0},
    };
    constexpr int kBlock = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.rate);
        Rig rig(kFxTypeRotary2,
            {{FX_Rotary2::kSpeedMode, c.mode}, {FX_Rotary2::kFastSpeed, c.fast}, {FX_Rotary2::kSlowSpeed, c.slow}},
            c.rate);
        std::vector<float> x = fxtest::noise(6.0, 0.25f, c.rate);
        const std::vector<float> trace = rotarytest::keyTrace(rig, x, kBlock);
        const double block = kBlock / static_cast<double>(c.rate);
        EXPECT_NEAR(rotarytest::wrapRate(trace, static_cast<std::size_t>(0.5 / block), block), c.wraps, 0.02 * c.wraps);
    }
}

TEST(Rotary2, StopParksTheHornAndTheDrum)
{
    // Stop (the default Rate) parks the horn at 2.2 (the key float reads
    // 16 - 2.2 = 13.8 on the 0..8 scale: 5.8) and the drum at 0.33: at
    // once when it starts in stop, and after braking when stop follows a
    // fast spin, the horn going forward through the wrap. Each block pulls
    // the angles n / sr of the way (a time constant of 1 s); the horn's
    // speed dithering about 0 holds it a hair short of 2.2.
    for (const bool spinFirst : {false, true}) {
        SCOPED_TRACE(spinFirst);
        Rig rig(kFxTypeRotary2, {{FX_Rotary2::kSpeedMode, spinFirst ? kFastValue : kStopValue}});
        std::vector<float> x = fxtest::noise(spinFirst ? 1.3 : 0.1, 0.25f);
        rig.run(x);
        if (spinFirst)
            rig.fx->setParameter(FX_Rotary2::kSpeedMode, kStopValue);
        std::vector<float> rest = fxtest::noise(spinFirst ? 15.0 : 8.0, 0.25f);
        const std::vector<float> trace = rotarytest::keyTrace(rig, rest, 256);
        const auto& rotary = static_cast<const FX_Rotary2&>(*rig.fx);
        EXPECT_NEAR(trace.back(), 5.8f, 0.02f);
        EXPECT_NEAR(rotary.hornAngle(), FX_Rotary2::kHornRest, 0.02f);
        EXPECT_NEAR(rotary.drumAngle(), FX_Rotary2::kDrumRest, 0.01f);
        for (const float key : trace) {
            ASSERT_GE(key, 0.0f);
            ASSERT_LT(key, 8.0f);
        }
    }
}

TEST(Rotary2, WidthZeroGivesBothSidesTheSameWetSignal)
{
    // w' = 0.5: each side's wet signal is the mean of the two mouths; so with
    // the same input on both sides the outputs agree. Width 1 (w' = -0.15)
    // spreads them.
    for (const float width : {0.0f, 1.0f}) {
        Rig rig(kFxTypeRotary2,
            {{FX_Rotary2::kMix, 1.0f}, {FX_Rotary2::kSpeedMode, kFastValue}, {FX_Rotary2::kBalance, 0.8f},
                {FX_Rotary2::kWidth, width}});
        std::vector<float> x = fxtest::noise(1.0, 0.25f);
        for (std::size_t n = 0; n < x.size(); n += 2)
            x[n + 1] = x[n];
        rig.run(x);
        double largest = 0.0, level = 0.0;
        for (std::size_t n = 0; n < x.size(); n += 2) {
            largest = std::max(largest, static_cast<double>(std::fabs(x[n] - x[n + 1])));
            level = std::max(level, static_cast<double>(std::fabs(x[n])));
        }
        if (width == 0.0f)
            EXPECT_LT(largest, 1e-6 * level);
        else
            EXPECT_GT(largest, 0.05 * level);
    }
}

TEST(Rotary2, MixZeroAddsTheSameDrumBandToBothSides)
{
    // Mix 0: e0 = 0 mutes the horn, the drum factors rest at their floor of
    // 0.05 and the dry gain is 1, so each side is its input plus the same
    // small drum signal, whatever the two inputs are.
    Rig rig(kFxTypeRotary2, {{FX_Rotary2::kMix, 0.0f}, {FX_Rotary2::kSpeedMode, kFastValue}});
    std::vector<float> settle = fxtest::noise(2.0, 0.25f); // the dry gain glides up from 0.5
    rig.run(settle);
    std::vector<float> x = fxtest::noise(1.0, 0.25f);
    const std::vector<float> input = x;
    rig.run(x);
    double largest = 0.0, added = 0.0;
    for (std::size_t n = 0; n < x.size(); n += 2) {
        const double left = static_cast<double>(x[n]) - input[n];
        const double right = static_cast<double>(x[n + 1]) - input[n + 1];
        largest = std::max(largest, std::fabs(left - right));
        added = std::max(added, std::fabs(left));
    }
    EXPECT_LT(largest, 1e-6);
    EXPECT_GT(added, 1e-3);
}

TEST(Rotary2, LargeInputsStayBounded)
{
    // The drive holds its input at +-2 before the cubic; the rest is linear.
    Rig rig(kFxTypeRotary2,
        {{FX_Rotary2::kMix, 1.0f}, {FX_Rotary2::kDrive, 1.0f}, {FX_Rotary2::kBoost, 1.0f},
            {FX_Rotary2::kHornResonance, 1.0f}, {FX_Rotary2::kSpeedMode, kFastValue}});
    std::vector<float> x = fxtest::noise(1.0, 1000.0f);
    rig.run(x);
    EXPECT_TRUE(fxtest::allFinite(x));
    EXPECT_LT(ormel2test::measureChannel(x.data(), x.size() / 2, 2, 0).peak, 1e6);
}

} // namespace
