// The rotary speaker (type 55).
#include "RotaryMeasures.h"

#include "fx/modulation/ModulationMeasures.h"
#include "fx/rotary/FX_Rotary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using fxtest::Rig;

constexpr double kPi = 3.14159265358979323846;
constexpr float kSlowValue = 0.5f; // trunc(2.9 v) = 1
constexpr float kFastValue = 1.0f;
constexpr float kStopValue = 0.0f;

std::vector<float> monoSine(double seconds, double hertz, double rate, float level = 0.5f)
{
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> x(2 * frames);
    for (std::size_t n = 0; n < frames; ++n)
        x[2 * n] = x[2 * n + 1] = level * static_cast<float>(std::sin(2.0 * kPi * hertz * n / rate));
    return x;
}

TEST(Rotary, HornTurnsAtTheModesSpeed)
{
    // The key float wraps twice per revolution: 7.5 revolutions a second
    // fast, 0.85 slow, at Hi Spd 0.5 (factor 1); Hi Spd 1 multiplies by e.
    // The first blocks start at the target speed, so there is no spin-up.
    struct Case {
        float mode, hornSpeed, rate;
        double wraps; // per second
    };
    const Case cases[] = {
        {kFastValue, 0.5f, 44100.0f, 15.0},
        {kFastValue, 0.5f, 96000.0f, 15.0},
        {kSlowValue, 0.5f, 44100.0f, 1.7},
        {kFastValue, 1.0f, 48000.0f, 15.0 * std::exp(1.0)},
    };
    constexpr int kBlock = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " speed " << c.hornSpeed << " at " << c.rate);
        Rig rig(kFxTypeRotary, {{FX_Rotary::kSpeedMode, c.mode}, {FX_Rotary::kHornSpeed, c.hornSpeed}}, c.rate);
        std::vector<float> x = fxtest::noise(6.0, 0.25f, c.rate);
        const std::vector<float> trace = rotarytest::keyTrace(rig, x, kBlock);
        const double block = kBlock / static_cast<double>(c.rate);
        EXPECT_NEAR(rotarytest::wrapRate(trace, static_cast<std::size_t>(0.5 / block), block), c.wraps, 0.02 * c.wraps);
    }
}

TEST(Rotary, StopBrakesTheHornByItsAccelerationPerTick)
{
    // From fast (480 / sr per tick) at 14000 / sr^2 per tick times
    // exp((v - 0.5) 4.6), the horn needs 480 sr / 14000 ticks of 32 frames
    // to stop: 1.097 s at Hi Acc 0.5, a tenth of it at Hi Acc 1. Then it
    // stands still but for one acceleration step either way.
    constexpr float kRate = 44100.0f;
    constexpr int kBlock = 64;
    for (const float acceleration : {0.5f, 1.0f}) {
        SCOPED_TRACE(acceleration);
        const double expected = 480.0 * 32.0 / 14000.0 / std::exp((acceleration - 0.5) * 4.6);
        Rig rig(kFxTypeRotary,
            {{FX_Rotary::kSpeedMode, kFastValue}, {FX_Rotary::kHornSpeed, 0.5f},
                {FX_Rotary::kHornAcceleration, acceleration}});
        std::vector<float> x = fxtest::noise(0.5, 0.25f);
        rig.run(x);
        rig.fx->setParameter(FX_Rotary::kSpeedMode, kStopValue);
        std::vector<float> braking = fxtest::noise(2.0 * expected + 0.2, 0.25f);
        const std::vector<double> steps = rotarytest::keySteps(rotarytest::keyTrace(rig, braking, kBlock));
        const double full = steps.front();
        ASSERT_NEAR(full, 120.0 * kBlock / kRate, 0.01); // 15 key units a second... times 8
        std::size_t stopped = 0;
        while (stopped < steps.size() && steps[stopped] > 0.01 * full)
            ++stopped;
        // Below 1 % of the full speed for the last 1 % of the braking.
        EXPECT_NEAR(stopped * kBlock / kRate, 0.99 * expected, 0.01 * expected);
        for (std::size_t i = stopped + 1; i < steps.size(); ++i)
            ASSERT_LT(std::fabs(steps[i]), 0.01 * full) << i;
    }
}

TEST(Rotary, HornKeepsTurningWhileTheAudioIsStopped)
{
    // Slow, then Fast is chosen while the input is silent; once the short
    // tail (0.01 s, two blocks) has run out the buffers stay untouched, and
    // the horn still spins up, by n / sr of the difference per block: a
    // time constant of 1 s from 1.7 toward 15 wraps a second.
    constexpr int kBlock = 256;
    constexpr double kSeconds = kBlock / 44100.0;
    Rig rig(kFxTypeRotary, {{FX_Rotary::kSpeedMode, kSlowValue}, {FX_Rotary::kHornSpeed, 0.5f}});
    std::vector<float> sound = fxtest::noise(0.5, 0.25f);
    rig.run(sound);
    rig.fx->setParameter(FX_Rotary::kSpeedMode, kFastValue);
    std::vector<float> silence(2 * static_cast<std::size_t>(10.0 * 44100.0), 0.25f);
    const std::vector<float> untouched = silence;
    const std::vector<float> trace = rotarytest::keyTrace(rig, silence, kBlock, true);
    const std::vector<float> late(silence.begin() + 2 * 2 * kBlock, silence.end());
    EXPECT_EQ(late, std::vector<float>(untouched.begin() + 2 * 2 * kBlock, untouched.end()));

    // Wraps a second from 0.5 s to 1.5 s after coasting began (8 key units
    // a wrap), against 15 - 13.3 e^-t averaged over that second.
    const std::vector<double> steps = rotarytest::keySteps(trace);
    const double start = 2 * kSeconds;
    double turned = 0.0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double t = (i + 1) * kSeconds - start;
        if (t > 0.5 && t <= 1.5)
            turned += steps[i] / 8.0;
    }
    EXPECT_NEAR(turned, 15.0 - 13.3 * (std::exp(-0.5) - std::exp(-1.5)), 0.1);
    EXPECT_NEAR(rotarytest::wrapRate(trace, static_cast<std::size_t>(7.0 / kSeconds), kSeconds), 15.0, 0.3);
}

TEST(Rotary, StartingInStopPutsBothRotorsAtHalfTheWidth)
{
    for (const float width : {0.0f, 0.5f, 1.0f}) {
        Rig rig(kFxTypeRotary, {{FX_Rotary::kSpeedMode, kStopValue}, {FX_Rotary::kWidth, width}});
        std::vector<float> x = fxtest::noise(0.1, 0.25f);
        rig.run(x);
        const auto& rotary = static_cast<const FX_Rotary&>(*rig.fx);
        EXPECT_NEAR(rotary.hornAngle(), width / 2.0f, 1e-3f) << width;
        EXPECT_NEAR(rotary.drumAngle(), width / 2.0f, 1e-3f) << width;
        // 8 - 8 p on the 0..8 scale.
        std::vector<float> more = fxtest::noise(0.01, 0.25f);
        rig.run(more);
        EXPECT_NEAR(rig.key[1], std::fmod(8.0f - 4.0f * width, 8.0f), 0.01f) << width;
    }
}

TEST(Rotary, DrumLevelRepeatsOncePerDrumRevolution)
{
    // A 100 Hz tone (a whole cycle per measured block) with the crossover and the tone filter at their tops
    // (2600 Hz) goes almost all through the drum (the tone filter's band
    // feeds the horn), whose level each side follows |angle|: the level
    // repeats once per revolution, 0.71 (slow) or 3.315 (fast) a second at
    // Lo Spd 0.5.
    constexpr double kRate = 44100.0;
    constexpr int kBlock = 441;
    struct Case {
        float mode;
        double revolutions;
    };
    for (const Case c : {Case{kSlowValue, 90.88 / 128.0}, Case{kFastValue, 424.32 / 128.0}}) {
        SCOPED_TRACE(c.mode);
        Rig rig(kFxTypeRotary,
            {{FX_Rotary::kMix, 1.0f}, {FX_Rotary::kSpeedMode, c.mode}, {FX_Rotary::kDrumSpeed, 0.5f},
                {FX_Rotary::kCrossover, 1.0f}, {FX_Rotary::kTone, 1.0f}, {FX_Rotary::kWidth, 0.5f}});
        std::vector<float> x = monoSine(10.0, 100.0, kRate);
        rig.run(x);
        const double period = 1.0 / c.revolutions;
        const double blocks = period * kRate / kBlock;
        for (const int channel : {0, 1}) {
            const std::vector<double> env = modtest::envelope(x, channel, kBlock);
            const double lag =
                modtest::bestLag(env, env, static_cast<int>(0.8 * blocks), static_cast<int>(1.2 * blocks));
            EXPECT_NEAR(lag * kBlock / kRate, period, 0.005 * period) << channel;
        }
    }
}

TEST(Rotary, WidthZeroTreatsBothChannelsAlike)
{
    // Same input on both sides: Width 0 gives the same horn coefficient and
    // drum level to both, so the outputs are identical; Width 1 does not.
    for (const float width : {0.0f, 1.0f}) {
        Rig rig(
            kFxTypeRotary, {{FX_Rotary::kMix, 1.0f}, {FX_Rotary::kSpeedMode, kFastValue}, {FX_Rotary::kWidth, width}});
        std::vector<float> x = fxtest::noise(1.0, 0.25f);
        for (std::size_t n = 0; n < x.size(); n += 2)
            x[n + 1] = x[n];
        rig.run(x);
        bool same = true;
        for (std::size_t n = 0; n < x.size(); n += 2)
            same = same && x[n] == x[n + 1];
        EXPECT_EQ(same, width == 0.0f) << width;
    }
}

TEST(Rotary, HornCoefficientStaysBelowOneAtLowSampleRates)
{
    // At 22.05 kHz the sweep reaches 48600 / sr - 1 = 1.2, where five
    // allpass stages ring up without bound.
    constexpr float kRate = 22050.0f;
    ASSERT_GT(48600.0 / kRate - 1.0, 1.0);
    Rig rig(kFxTypeRotary,
        {{FX_Rotary::kMix, 1.0f}, {FX_Rotary::kSpeedMode, kFastValue}, {FX_Rotary::kHornSpeed, 1.0f},
            {FX_Rotary::kWidth, 1.0f}, {FX_Rotary::kCrossover, 0.0f}},
        kRate);
    std::vector<float> x = fxtest::noise(5.0, 0.5f, kRate);
    double highest = 0.0;
    modtest::runObserved(rig, x, 256, [&](int) {
        const auto& rotary = static_cast<const FX_Rotary&>(*rig.fx);
        highest = std::max({highest, static_cast<double>(std::fabs(rotary.hornCoefficient(0))),
            static_cast<double>(std::fabs(rotary.hornCoefficient(1)))});
    });
    EXPECT_LT(highest, 1.0);
    EXPECT_GT(highest, 0.99); // the sweep does reach the bound
    EXPECT_TRUE(fxtest::allFinite(x));
    EXPECT_LT(ormel2test::measureChannel(x.data(), x.size() / 2, 2, 0).peak, 10.0);
}

} // namespace
