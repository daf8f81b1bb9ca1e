// Modulate left to right (type 110).
#include "ModulationMeasures.h"

#include "fx/modulation/FX_Mod_L_R.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using fxtest::Rig;

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// Mode v for modes 0..3 (trunc(3.9 v)) and Thru v for Left, Stereo, Right (trunc(2.9 v)).
constexpr float kModeValue[4] = {0.0f, 0.3f, 0.6f, 0.9f};
constexpr float kThruValue[3] = {0.0f, 0.5f, 1.0f};

// A sine of hertz on the left (modulator) and one on the right (carrier).
std::vector<float> twoTones(double seconds, double left, double right, float level = 0.5f)
{
    const std::size_t frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> x(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
        x[2 * n] = level * static_cast<float>(std::sin(2.0 * kPi * left * n / kRate));
        x[2 * n + 1] = level * static_cast<float>(std::sin(2.0 * kPi * right * n / kRate));
    }
    return x;
}

TEST(ModLR, RingModulationMakesTheSidebands)
{
    // L 100 Hz times R 1 kHz: 900 and 1100 Hz, neither tone itself. Mix 1
    // has no dry signal, and both outputs carry the same wet signal.
    Rig rig(kFxTypeModLR, {{FX_Mod_L_R::kMix, 1.0f}, {FX_Mod_L_R::kMode, kModeValue[FX_Mod_L_R::kRingMod]}});
    ASSERT_EQ(static_cast<const FX_Mod_L_R&>(*rig.fx).mode(), FX_Mod_L_R::kRingMod);
    std::vector<float> x = twoTones(2.0, 100.0, 1000.0);
    rig.run(x);
    const std::vector<float> settled = fxtest::slice(x, 4410, 80000);
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<double> spectrum = ormel2test::averagedSpectrum(settled.data(), 80000, 2, channel, 8192);
        const double lower = ormel2test::spectrumBandLevel(spectrum, kRate, 890.0, 910.0);
        const double upper = ormel2test::spectrumBandLevel(spectrum, kRate, 1090.0, 1110.0);
        EXPECT_NEAR(lower, upper, 1.0);
        EXPECT_GT(lower - ormel2test::spectrumBandLevel(spectrum, kRate, 990.0, 1010.0), 40.0);
        EXPECT_GT(lower - ormel2test::spectrumBandLevel(spectrum, kRate, 90.0, 110.0), 40.0);
        EXPECT_NEAR(ormel2test::spectrumPeak(spectrum, kRate, 850.0, 950.0), 900.0, 1.0);
        EXPECT_NEAR(ormel2test::spectrumPeak(spectrum, kRate, 1050.0, 1150.0), 1100.0, 1.0);
    }
}

// Output frame n of a constant left input and a noise carrier on the right.
std::vector<float> constantModulator(Rig& rig, float left)
{
    std::vector<float> x = fxtest::noise(1.0, 0.5f);
    for (std::size_t n = 0; n < x.size(); n += 2)
        x[n] = left;
    rig.run(x);
    return x;
}

TEST(ModLR, SmoothedRingModulationSettlesToTheDriveGain)
{
    // Left 1 and Smooth 1: the smoothed modulator settles at 1 (c_s = 1 -
    // e^(-200 / sr)), so the carrier comes out with gain m D: Drive 0.25 is
    // 100^0.25 = 3.16, at Mix 1 (no dry signal).
    Rig rig(kFxTypeModLR,
        {{FX_Mod_L_R::kMix, 1.0f}, {FX_Mod_L_R::kMode, kModeValue[FX_Mod_L_R::kRingMod]}, {FX_Mod_L_R::kSmooth, 1.0f},
            {FX_Mod_L_R::kDrive, 0.25f}});
    std::vector<float> x = fxtest::noise(1.0, 0.5f);
    for (std::size_t n = 0; n < x.size(); n += 2)
        x[n] = 1.0f;
    const std::vector<float> carrier = x;
    rig.run(x);
    for (std::size_t n = 2 * 22050; n < x.size(); n += 2) {
        ASSERT_NEAR(x[n + 1], std::sqrt(10.0) * carrier[n + 1], 1e-4) << n / 2;
        ASSERT_EQ(x[n], x[n + 1]) << n / 2;
    }
}

TEST(ModLR, DuckingOpensOnSilenceAndClosesOnALoudModulator)
{
    // Silent left: the envelope heads for (2 - 0)^2 = 4, so the carrier
    // passes with 4 m. |D xL| >= 2 mutes it: 0.5 at Drive 1 (D = 100).
    const float mix = 0.5f;
    Rig open(kFxTypeModLR, {{FX_Mod_L_R::kMix, mix}, {FX_Mod_L_R::kMode, kModeValue[FX_Mod_L_R::kEnvDuck]}});
    std::vector<float> x = fxtest::noise(1.0, 0.5f);
    for (std::size_t n = 0; n < x.size(); n += 2)
        x[n] = 0.0f;
    const std::vector<float> input = x;
    open.run(x);
    const float dry = 1.0f - mix * mix;
    for (std::size_t n = 2 * 33075; n < x.size(); n += 2) {
        ASSERT_NEAR(x[n], 4.0f * mix * input[n + 1], 1e-3f) << n / 2;
        ASSERT_NEAR(x[n + 1], (dry + 4.0f * mix) * input[n + 1], 1e-3f) << n / 2;
    }

    Rig closed(kFxTypeModLR,
        {{FX_Mod_L_R::kMix, mix}, {FX_Mod_L_R::kMode, kModeValue[FX_Mod_L_R::kEnvDuck]}, {FX_Mod_L_R::kDrive, 1.0f}});
    x = constantModulator(closed, 0.5f);
    const std::vector<float> carrier = fxtest::noise(1.0, 0.5f);
    for (std::size_t n = 2 * 33075; n < x.size(); n += 2)
        ASSERT_NEAR(x[n + 1], dry * carrier[n + 1], 1e-3f) << n / 2;
}

TEST(ModLR, ThruPicksTheDrySignal)
{
    // Mix 0 leaves the dry signal alone: Left on both sides, each side's
    // own, or Right on both.
    for (int thru = 0; thru < 3; ++thru) {
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(testing::Message() << "thru " << thru << " mode " << mode);
            Rig rig(kFxTypeModLR,
                {{FX_Mod_L_R::kMix, 0.0f}, {FX_Mod_L_R::kMode, kModeValue[mode]},
                    {FX_Mod_L_R::kThru, kThruValue[thru]}});
            std::vector<float> x = fxtest::noise(0.5, 0.5f);
            const std::vector<float> input = x;
            rig.run(x);
            for (std::size_t n = 0; n < x.size(); n += 2) {
                const float left = thru == FX_Mod_L_R::kThruRight ? input[n + 1] : input[n];
                const float right = thru == FX_Mod_L_R::kThruLeft ? input[n] : input[n + 1];
                ASSERT_EQ(x[n], left) << n / 2;
                ASSERT_EQ(x[n + 1], right) << n / 2;
            }
        }
    }
}

TEST(ModLR, VocoderFollowsTheModulatorAndStaysBoundedAtLowRates)
{
    // A noise carrier comes through while the left input speaks and falls
    // silent with it. Below 32 kHz the law 32000 / sr would let the band tree
    // run away (to 1e8 at 22.05 kHz); the coefficient is held to 1 there.
    for (const float rate : {44100.0f, 22050.0f, 16000.0f, 8000.0f}) {
        SCOPED_TRACE(rate);
        Rig rig(kFxTypeModLR, {{FX_Mod_L_R::kMix, 1.0f}, {FX_Mod_L_R::kMode, kModeValue[FX_Mod_L_R::kVocoder]}}, rate);
        std::vector<float> x = fxtest::noise(4.0, 0.5f, rate);
        const std::size_t frames = x.size() / 2;
        for (std::size_t n = frames / 4; n < frames; ++n)
            x[2 * n] = 0.0f; // the modulator stops after a second
        rig.run(x);
        ASSERT_TRUE(fxtest::allFinite(x));
        // Seconds 0.5 to 1 and 3 to 4.
        const auto speaking = ormel2test::measureChannel(x.data() + 2 * (frames / 8), frames / 8, 2, 0);
        const auto silent = ormel2test::measureChannel(x.data() + 2 * (3 * frames / 4), frames / 4, 2, 0);
        EXPECT_GT(speaking.rms, 0.01);
        EXPECT_LT(speaking.peak, 10.0);
        EXPECT_LT(silent.rms, 0.02 * speaking.rms);
    }
}

} // namespace
