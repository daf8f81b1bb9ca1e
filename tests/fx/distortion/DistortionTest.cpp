#include "fx/FxTestRig.h"
#include "fx/distortion/FX_AmpSim.h"
#include "fx/distortion/FX_Distort.h"
#include "fx/distortion/FX_Overdrive.h"
#include "fx/distortion/FX_TubeDrive.h"
#include "fx/distortion/FX_Waveshaper.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using fxtest::Rig;
using fxtest::slice;

constexpr float kRate = 44100.0f;

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Shapers, MixZeroLeavesTheBufferBitExact)
{
    // Strong settings, so that any processing would show.
    const std::pair<int, std::vector<std::pair<int, float>>> cases[] = {
        {kFxTypeDistort, {{2, 1.0f}, {3, 0.1f}, {4, 1.0f}, {5, 0.8f}}},
        {kFxTypeOverdrive, {{2, 1.0f}, {3, 0.9f}, {4, 1.0f}}},
        {kFxTypeWaveshaper, {{2, 1.0f}, {3, 0.2f}, {4, 1.0f}}},
    };
    const std::vector<float> in = fxtest::noise(0.3, 0.8f);
    for (const auto& c : cases) {
        for (const bool idle : {false, true}) {
            Rig rig(c.first, {{0, 0.0f}});
            for (const auto& value : c.second)
                rig.fx->setParameter(value.first, value.second);
            std::vector<float> out = in;
            rig.run(out, idle, 100);
            EXPECT_TRUE(sameBits(out, in)) << "type " << c.first << (idle ? " idle" : "");
        }
    }
}

// The output gain ("Out") starts at the middle: made by the factory, every
// shaper's wet signal is audible, at the level its gain law gives (Distort
// 0.5 Out^2 = 0.125, the others Out^2 = 0.25).
TEST(Shapers, OutStartsAtTheMiddleSoTheWetSignalSounds)
{
    for (const int type : {kFxTypeDistort, kFxTypeOverdrive, kFxTypeWaveshaper}) {
        std::unique_ptr<FX> made(FX::create(type));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getParameter(4), 0.5f) << type;
        char text[32];
        made->getParameterName(4, text, sizeof text);
        EXPECT_STREQ(text, "Out");

        Rig rig(type, {{0, 1.0f}});
        std::vector<float> x = fxtest::sine(0.5, 440.0f, 0.5f);
        rig.run(x);
        const std::vector<float> settled = slice(x, 11025, 11025);
        EXPECT_GT(ormel2test::measureChannel(settled.data(), 11025, 2, 0).rms, 1e-3) << type;
    }
    // Distortion at Bias 0.5 (the clamped input), Drive 0 (x 1) and no tone
    // filter: 0.125 x.
    Rig rig(kFxTypeDistort, {{0, 1.0f}, {2, 0.0f}, {5, 0.5f}});
    std::vector<float> x = fxtest::sine(0.1, 440.0f, 0.5f);
    const std::vector<float> in = x;
    rig.run(x);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(x[i], 0.125f * in[i], 1e-6f) << i;
}

// Level of the nth harmonic of 441 Hz relative to the fundamental, in dB.
double harmonicLevel(const std::vector<float>& frames, int n)
{
    const std::vector<double> spectrum = ormel2test::averagedSpectrum(frames.data(), frames.size() / 2, 2, 0, 4096);
    const double fundamental = ormel2test::spectrumBandLevel(spectrum, kRate, 420.0, 460.0);
    return ormel2test::spectrumBandLevel(spectrum, kRate, 441.0 * n - 20.0, 441.0 * n + 20.0) - fundamental;
}

TEST(Distort, BiasMovesTheCurveFromTheInputToItsCube)
{
    // Drive 0 (x 1) and a sine of 0.5 never reach the clamp; Tone at the
    // middle is no filter. Bias 0.5 gives the input itself, Bias 0.25 its
    // cube: sin^3 = (3 sin - sin 3) / 4, a third harmonic at 1/3 (-9.5 dB).
    for (const float bias : {0.5f, 0.25f}) {
        Rig rig(kFxTypeDistort, {{0, 1.0f}, {2, 0.0f}, {3, bias}, {4, 1.0f}, {5, 0.5f}});
        std::vector<float> x = fxtest::sine(1.0, 441.0f, 0.5f);
        rig.run(x);
        const double third = harmonicLevel(x, 3);
        if (bias == 0.5f)
            EXPECT_LT(third, -80.0);
        else
            EXPECT_NEAR(third, 20.0 * std::log10(1.0 / 3.0), 0.3);
    }
}

TEST(Distort, ToneBelowTheMiddleIsALowpass)
{
    auto level = [](float tone) {
        Rig rig(kFxTypeDistort, {{0, 1.0f}, {2, 0.0f}, {4, 1.0f}, {5, tone}});
        std::vector<float> x = fxtest::sine(0.5, 5000.0f, 0.5f);
        rig.run(x);
        const std::vector<float> settled = slice(x, 11025, 11025);
        return ormel2test::toDecibels(ormel2test::measureChannel(settled.data(), 11025, 2, 0).rms);
    };
    // Tone 0: a one-pole at 500 rad/s, about 36 dB down at 5 kHz.
    EXPECT_LT(level(0.0f), level(0.5f) - 30.0);
}

TEST(Overdrive, SilenceSettlesToZero)
{
    for (const float bias : {0.0f, 0.5f, 0.8f, 1.0f}) {
        Rig rig(kFxTypeOverdrive, {{0, 1.0f}, {2, 1.0f}, {3, bias}, {4, 1.0f}});
        std::vector<float> x = fxtest::noise(0.2, 0.7f);
        rig.run(x);
        // DC blocker at 300 rad/s: a 0.1 s wait is 30 time constants.
        std::vector<float> silence(2 * 8820, 0.0f);
        rig.run(silence);
        const std::vector<float> late = slice(silence, 4410, 4410);
        EXPECT_LT(ormel2test::measureChannel(late.data(), 4410, 2, 0).peak, 1e-6) << bias;
    }
}

// The level envelope's coefficient at slow rates is far below single
// precision's reach from 1; it must still let the envelope rise, and the
// output must never divide 0 by 0.
TEST(Waveshaper, SlowRatesStayFiniteAndKeepTheirLevel)
{
    for (const float rate : {0.76f, 0.8f, 0.9f, 1.0f}) {
        for (const float sampleRate : {44100.0f, 192000.0f}) {
            for (const auto kind : {ormel2test::TestSignalSettings::Silence, ormel2test::TestSignalSettings::Sine,
                     ormel2test::TestSignalSettings::Noise}) {
                Rig rig(kFxTypeWaveshaper, {{0, 1.0f}, {3, rate}, {4, 1.0f}}, sampleRate);
                std::vector<float> x = fxtest::signal(kind, 0.5, 0.5f, 440.0f, sampleRate);
                rig.run(x);
                EXPECT_TRUE(fxtest::allFinite(x)) << rate << " " << sampleRate << " " << kind;
            }
        }
    }

    // A constant 0.5: the envelope follows 0.51 with the coefficient
    // 1 - e^(-e^(12 - 24 v) / sr), and the output is the folded cubic bell
    // (at most 2 / (3 sqrt 3) = 0.385) times that envelope. Checked once the
    // envelope is well above the rounding of x + (wet - x) near 0.5.
    const float rate = 0.8f;
    const double c = -std::expm1(-std::exp(12.0 - 24.0 * rate) / kRate);
    Rig rig(kFxTypeWaveshaper, {{0, 1.0f}, {3, rate}, {4, 1.0f}});
    std::vector<float> x(2 * 44100, 0.5f);
    rig.run(x);
    double largest = 0.0;
    for (std::size_t i = 22050; i < x.size() / 2; ++i) {
        const double envelope = 0.51 * -std::expm1(static_cast<double>(i + 1) * std::log1p(-c));
        const double ratio = std::fabs(x[2 * i]) / envelope;
        ASSERT_LE(ratio, 0.3849 * 1.001) << i;
        largest = std::max(largest, ratio);
    }
    EXPECT_GT(largest, 0.35);
}

TEST(TubeDrive, MonoCopiesTheProcessedLeftChannelToTheRight)
{
    for (const float mode : {0.0f, 1.0f}) {
        Rig rig(
            kFxTypeTubeDrive, {{FX_TubeDrive::kDrive, 0.7f}, {FX_TubeDrive::kClip, 1.0f}, {FX_TubeDrive::kMode, mode}});
        std::vector<float> x = fxtest::noise(0.2, 0.7f);
        rig.run(x);
        bool same = true;
        for (std::size_t i = 0; i < x.size(); i += 2)
            same = same && std::memcmp(&x[i], &x[i + 1], sizeof(float)) == 0;
        EXPECT_EQ(same, mode == 0.0f) << "mode " << mode;
    }
}

TEST(TubeDrive, DriveGlidesAndALongBlockArrivesExactly)
{
    Rig rig(kFxTypeTubeDrive, {});
    const auto* tube = dynamic_cast<const FX_TubeDrive*>(rig.fx.get());
    ASSERT_NE(tube, nullptr);
    EXPECT_EQ(tube->currentDrive(), 8.0f);
    rig.fx->setParameter(FX_TubeDrive::kDrive, 1.0f);
    EXPECT_EQ(tube->targetDrive(), 108.0f);

    // Blocks of 256: every frame steps by 0.0008 of what remained at the
    // block's start.
    double expected = 8.0;
    std::vector<float> block = fxtest::noise(256 / kRate);
    for (int b = 0; b < 3; ++b) {
        expected += 256 * 0.0008 * (108.0 - expected);
        rig.run(block);
        EXPECT_NEAR(tube->currentDrive(), expected, 1e-3 * expected) << "block " << b;
    }
    // One block longer than 1250 frames lands on the target.
    std::vector<float> longBlock = fxtest::noise(1251 / kRate);
    rig.run(longBlock, false, 1251);
    EXPECT_EQ(tube->currentDrive(), 108.0f);

    // Back down, in short blocks: the glide ends on the target too, although
    // its last steps fall below the drive's precision.
    rig.fx->setParameter(FX_TubeDrive::kDrive, 0.0f);
    std::vector<float> many = fxtest::noise(2.0);
    rig.run(many);
    EXPECT_EQ(tube->currentDrive(), 8.0f);
}

TEST(TubeDrive, HighCutNeverBoostsAtLowSampleRates)
{
    // At 22.05 kHz Hi Cut 1 asks for a coefficient near 2, which would lift
    // the top of the band by some 50 dB; the output of the clipper stays
    // within its range.
    Rig rig(kFxTypeTubeDrive, {{FX_TubeDrive::kDrive, 1.0f}, {FX_TubeDrive::kHiCut, 1.0f}}, 22050.0f);
    std::vector<float> x = fxtest::noise(0.5, 0.7f, 22050.0f);
    rig.run(x);
    EXPECT_LT(ormel2test::measureChannel(x.data(), x.size() / 2, 2, 0).peak, 1.5);
}

// After the input stops, an effect runs its tail and then leaves the buffer
// alone: the output must fade out, not stop with a step while still audible.
TEST(DistortionTails, SilenceFadesOutWithoutAStep)
{
    struct Case {
        const char* what;
        int type;
        std::vector<std::pair<int, float>> values;
        bool keyHeld;
    };
    const Case cases[] = {
        {"Distortion", kFxTypeDistort, {{0, 1.0f}, {2, 1.0f}, {5, 0.2f}}, false},
        {"Overdrive", kFxTypeOverdrive, {{0, 1.0f}, {2, 1.0f}, {3, 0.9f}}, false},
        {"Waveshaper", kFxTypeWaveshaper, {{0, 1.0f}, {2, 1.0f}}, false},
        {"Bit Reduction", kFxTypeDegrade, {{0, 1.0f}, {2, 0.0f}, {3, 1.0f}}, false},
        // The low cut at its lowest settles over some 50 ms time constants.
        {"Tube Drive, Lo Cut 0", kFxTypeTubeDrive, {{2, 1.0f}, {6, 0.0f}}, false},
        // The 4x12 pre-filter rings at 20 Hz for half a second.
        {"Amp Simulator", kFxTypeAmpSim, {{0, 1.0f}, {2, 0.5f}}, false},
        {"Amp Simulator, key held", kFxTypeAmpSim, {{0, 1.0f}, {2, 0.5f}, {4, 1.0f}}, true},
    };
    for (const Case& c : cases) {
        Rig rig(c.type, {});
        for (const auto& value : c.values)
            rig.fx->setParameter(value.first, value.second);
        rig.key[0] = c.keyHeld ? fxtest::keyPitch(220.0) : fxtest::kNoKey;
        std::vector<float> x = fxtest::noise(0.5, 0.7f);
        rig.run(x);
        // The key is let go a second into the silence.
        std::vector<float> silence(2 * 3 * 44100, 0.0f);
        rig.run(silence.data(), 44100, true);
        rig.key[0] = fxtest::kNoKey;
        rig.run(silence.data() + 2 * 44100, 2 * 44100, true);

        // Past the first 20 ms (the input's own stop), or the key's release
        // (the held ring moves fast).
        double step = 0.0;
        for (std::size_t i = c.keyHeld ? 44100 + 882 : 882; i < silence.size() / 2; ++i) {
            for (int ch = 0; ch < 2; ++ch)
                step = std::max(step, static_cast<double>(std::fabs(silence[2 * i + ch] - silence[2 * i + ch - 2])));
        }
        EXPECT_LT(step, 1e-3) << c.what;
        EXPECT_EQ(silence[silence.size() - 2], 0.0f) << c.what << ": the tail ends";
    }
}

TEST(Shapers, NamesAndTexts)
{
    struct Case {
        int type;
        int index;
        float value;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {kFxTypeDistort, FX_Distort::kMix, 0.5f, "Mix", "50 %"},
        {kFxTypeDistort, 1, 0.0f, "", "0 %"},
        {kFxTypeDistort, FX_Distort::kDrive, 0.5f, "Drive", "50 %"},
        {kFxTypeDistort, FX_Distort::kBias, 0.5f, "Bias", "+0 %"},
        {kFxTypeDistort, FX_Distort::kBias, 0.25f, "Bias", "-50 %"},
        {kFxTypeDistort, FX_Distort::kBias, 1.0f, "Bias", "+100 %"},
        {kFxTypeDistort, FX_Distort::kOut, 0.5f, "Out", "50 %"},
        {kFxTypeDistort, FX_Distort::kTone, 0.0f, "Tone", "-100 %"},
        {kFxTypeDistort, FX_Distort::kTone, 0.499f, "Tone", "+0 %"},
        {kFxTypeOverdrive, FX_Overdrive::kBias, 0.75f, "Bias", "+50 %"},
        {kFxTypeOverdrive, FX_Overdrive::kOut, 1.0f, "Out", "100 %"},
        {kFxTypeWaveshaper, FX_Waveshaper::kRate, 0.5f, "Rate", "50 %"},
        {kFxTypeWaveshaper, FX_Waveshaper::kDrive, 1.0f, "Drive", "100 %"},
        {kFxTypeTubeDrive, FX_TubeDrive::kMix, 1.0f, "Mix", "100 %"},
        {kFxTypeTubeDrive, FX_TubeDrive::kClip, 0.0f, "Clip", "Hard"},
        {kFxTypeTubeDrive, FX_TubeDrive::kClip, 0.6f, "Clip", "Soft"},
        {kFxTypeTubeDrive, FX_TubeDrive::kBias, 0.5f, "Bias", "50 %"},
        {kFxTypeTubeDrive, FX_TubeDrive::kHiCut, 0.5f, "Hi Cut", "50 %"},
        {kFxTypeTubeDrive, FX_TubeDrive::kLoCut, 0.5f, "Lo Cut", "50 %"},
        {kFxTypeTubeDrive, FX_TubeDrive::kMode, 0.0f, "Mode", "Mono"},
        {kFxTypeTubeDrive, FX_TubeDrive::kMode, 1.0f, "Mode", "Stereo"},
        {kFxTypeTubeDrive, 8, 0.0f, "", "0 %"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FX> fx(FX::create(c.type));
        ASSERT_NE(fx, nullptr);
        char text[64];
        fx->getParameterName(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.name) << c.type << " " << c.index;
        fx->setParameter(c.index, c.value);
        fx->getParameterText(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.type << " " << c.index << " at " << c.value;
    }
}

} // namespace
