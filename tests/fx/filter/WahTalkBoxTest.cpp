/*
 * Checks a wah and a talk box effect in two ways: by rendering noise through a rig and measuring
 * the result, and by querying the effect directly. The sound tests look for spectral peaks at
 * expected frequencies, or compare renders that differ in their starting song position. The direct
 * tests cover the formant lookup, which needs no effect instance, and the names and texts of
 * parameters. Rigs and effects are built afresh for each setting, so no filter, LFO or parameter
 * state carries over between cases.
 */
#include "fx/FxTestRig.h"
#include "fx/filter/FX_TalkBox.h"
#include "fx/filter/FX_Wah.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using fxtest::Rig;
using fxtest::slice;

// The rigs here are built without a rate argument, so this has to equal the rig's default: it
// converts spectrum bins to hertz and scales the expected filter coefficient.
constexpr float kRate = 44100.0f;
constexpr double kPi = 3.14159265358979323846;

// The averaged spectrum of the left output for noise, after a second of
// settling.
std::vector<double> noiseSpectrum(Rig& rig)
{
    // Samples are interleaved stereo. Of the three seconds rendered, the first 44100 frames are
    // dropped and the other 88200 analysed, with stride 2 and channel 0 picking the left side.
    // Blocks of 8192 frames give bins about 5.4 Hz wide.
    std::vector<float> x = fxtest::noise(3.0, 0.1f);
    rig.run(x);
    const std::vector<float> settled = slice(x, 44100, 88200);
    return ormel2test::averagedSpectrum(settled.data(), 88200, 2, 0, 8192);
}

TEST(Wah, PedalModeResonatesAtTheEndsOfItsRange)
{
    // The band filter's frequency in rad/s is its coefficient times the rate:
    // 1700 rad/s at Pedal 0, 14900 at Pedal 1.
    struct Case {
        float pedal;
        double hertz;
    };
    // The two cases come to about 270.6 Hz and 2371.4 Hz. Mode 0.5 selects the pedal, so its
    // position alone places the peak.
    for (const Case c : {Case{0.0f, 1700.0 / (2.0 * kPi)}, Case{1.0f, 14900.0 / (2.0 * kPi)}}) {
        Rig rig(kFxTypeWah,
            {{FX_Wah::kMix, 1.0f}, {FX_Wah::kMode, 0.5f}, {FX_Wah::kPedal, c.pedal}, {FX_Wah::kReso, 1.0f}});
        const double peak = ormel2test::spectrumPeak(noiseSpectrum(rig), kRate, 50.0, 10000.0, 2);
        // Noise makes the measured peak uncertain, hence the wide 15 % margin, about 230 to 311 Hz
        // at Pedal 0. The coefficient below is exact and gets a tight one.
        EXPECT_NEAR(peak, c.hertz, 0.15 * c.hertz) << "pedal " << c.pedal;
        const auto* wah = dynamic_cast<const FX_Wah*>(rig.fx.get());
        ASSERT_NE(wah, nullptr);
        // The factors of 2 pi cancel, leaving rad/s over the rate: 1700 / 44100 = 0.0385 at Pedal
        // 0 and 14900 / 44100 = 0.338 at Pedal 1.
        EXPECT_NEAR(wah->coefficient(), 2.0 * kPi * c.hertz / kRate, 1e-5) << "pedal " << c.pedal;
    }
}

TEST(Wah, SyncedPhaseFollowsTheSongPosition)
{
    // LFO mode locked to quarter notes: a start one bar later is the same
    // phase, half a beat later the opposite one.
    auto render = [](double startBeat) {
        Rig rig(kFxTypeWah,
            {{FX_Wah::kMix, 1.0f}, {FX_Wah::kSync, 1.0f}, {FX_Wah::kRate, 0.5f}, {FX_Wah::kMode, 1.0f},
                {FX_Wah::kDepth, 1.0f}});
        // The position must be set before the run, as it gives the LFO its starting phase. The
        // comparison also relies on the noise being identical in every render.
        rig.position = startBeat;
        std::vector<float> x = fxtest::noise(1.0, 0.2f);
        rig.run(x);
        return x;
    };
    const std::vector<float> base = render(0.0);
    const std::vector<float> bar = render(4.0);
    const std::vector<float> half = render(0.5);
    double differenceBar = 0.0;
    double differenceHalf = 0.0;
    // Both channels are compared, keeping the largest difference. The bar limit leaves room for
    // rounding, while the half-beat check needs just one sample to differ clearly.
    for (std::size_t i = 0; i < base.size(); ++i) {
        differenceBar = std::max(differenceBar, static_cast<double>(std::fabs(base[i] - bar[i])));
        differenceHalf = std::max(differenceHalf, static_cast<double>(std::fabs(base[i] - half[i])));
    }
    EXPECT_LT(differenceBar, 1e-4);
    EXPECT_GT(differenceHalf, 0.01);
}

TEST(TalkBox, VowelZeroHasItsFormantsAt300And900Hertz)
{
    // Depth and Env Mod at the centre hold the position on the vowel.
    Rig rig(kFxTypeTalkBox,
        {{FX_TalkBox::kMix, 1.0f}, {FX_TalkBox::kDepth, 0.5f}, {FX_TalkBox::kVowel, 0.0f},
            {FX_TalkBox::kEnvMod, 0.5f}});
    const std::vector<double> spectrum = noiseSpectrum(rig);
    // The search ranges meet at 600 Hz, so neither formant can be mistaken for the other. Both
    // margins are 10 %.
    EXPECT_NEAR(ormel2test::spectrumPeak(spectrum, kRate, 150.0, 600.0, 2), 300.0, 30.0);
    EXPECT_NEAR(ormel2test::spectrumPeak(spectrum, kRate, 600.0, 1500.0, 2), 900.0, 90.0);
}

TEST(TalkBox, PositionsWrapEveryEighteenRows)
{
    struct Case {
        float position;
        float first, second;
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 300.0f, 900.0f},
        {18.0f, 300.0f, 900.0f},
        {-18.0f, 300.0f, 900.0f},
        {36.0f, 300.0f, 900.0f},
        {0.5f, 325.0f, 850.0f},
        {-0.5f, 300.0f, 835.0f}, // between rows 17 and 18
        {10.0f, 300.0f, 2450.0f},
        {28.0f, 300.0f, 2450.0f},
        // A position that is not a number, or too far out to wrap, must
        // neither hang nor leave the table.
        {kNaN, 300.0f, 900.0f},
        {kInf, 300.0f, 900.0f},
        {-kInf, 300.0f, 900.0f},
    };
    // Both results start at 0, which no case expects, so a call that wrote nothing would fail.
    // Position 28 wraps to 10 and gives the same pair; 0.5 lies halfway between two rows, so its
    // values are blends.
    for (const Case& c : cases) {
        float first = 0.0f;
        float second = 0.0f;
        FX_TalkBox::formantsAt(c.position, first, second);
        EXPECT_NEAR(first, c.first, 0.01f) << c.position;
        EXPECT_NEAR(second, c.second, 0.01f) << c.position;
    }
    float first = 0.0f;
    float second = 0.0f;
    // Neighbouring floats near 1e30 lie far more than 18 apart, so the wrapped row carries no
    // meaning. The check therefore asks for values within the table's range instead of a
    // particular pair.
    FX_TalkBox::formantsAt(-1e30f, first, second);
    EXPECT_TRUE(first >= 300.0f && first <= 880.0f && second >= 680.0f && second <= 2450.0f);
}

TEST(WahTalkBox, NamesAndTexts)
{
    struct Case {
        int type;
        int index;
        float value;
        const char* name;
        const char* text;
    };
    // Texts are compared exactly, padding and signs included: a centred Depth reads "   0 %" on
    // the wah but "+0 %" on the talk box. Bipolar values map as 200 v - 100, so 0 gives -100 %.
    const Case cases[] = {
        {kFxTypeWah, FX_Wah::kMix, 0.5f, "Mix", "50 %"},
        {kFxTypeWah, FX_Wah::kSync, 0.0f, "Sync", "OFF"},
        {kFxTypeWah, FX_Wah::kRate, 0.5f, "Rate", "1.00 Hz"},
        {kFxTypeWah, FX_Wah::kRate, 1.0f, "Rate", "20.00 Hz"},
        {kFxTypeWah, FX_Wah::kDepth, 1.0f, "Depth", " 100 %"},
        {kFxTypeWah, FX_Wah::kDepth, 0.5f, "Depth", "   0 %"},
        {kFxTypeWah, FX_Wah::kPedal, 0.25f, "Pedal", "25 %"},
        {kFxTypeWah, FX_Wah::kMode, 0.0f, "Mode", "Auto Wah"},
        {kFxTypeWah, FX_Wah::kMode, 0.5f, "Mode", "Pedal Wah"},
        {kFxTypeWah, FX_Wah::kMode, 1.0f, "Mode", "Mod Wah"},
        {kFxTypeWah, FX_Wah::kReso, 0.0f, "Reso", "0 %"},
        {kFxTypeWah, FX_Wah::kTracking, 0.0f, "Tracking", "-100 %"},
        {kFxTypeTalkBox, FX_TalkBox::kSync, 1.0f, "Sync", "ON"},
        {kFxTypeTalkBox, FX_TalkBox::kDepth, 0.5f, "Depth", "+0 %"},
        {kFxTypeTalkBox, FX_TalkBox::kDepth, 0.0f, "Depth", "-100 %"},
        {kFxTypeTalkBox, FX_TalkBox::kVowel, 0.0f, "Vowel", "OO"},
        {kFxTypeTalkBox, FX_TalkBox::kVowel, 0.35f, "Vowel", "AA"},
        {kFxTypeTalkBox, FX_TalkBox::kVowel, 1.0f, "Vowel", "OH"},
        {kFxTypeTalkBox, FX_TalkBox::kEnvMod, 1.0f, "Env Mod", "+100 %"},
        {kFxTypeTalkBox, FX_TalkBox::kEnvAttack, 0.5f, "Env Att", "50 %"},
        {kFxTypeTalkBox, FX_TalkBox::kEnvRelease, 0.5f, "Env Rel", "50 %"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FX> fx(FX::create(c.type));
        ASSERT_NE(fx, nullptr);
        char text[64];
        fx->getParameterName(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.name) << c.type << " " << c.index;
        // The value has to be set first, because the text is made from the effect's stored
        // parameter and not from an argument.
        fx->setParameter(c.index, c.value);
        fx->getParameterText(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.type << " " << c.index << " at " << c.value;
    }
    // Synchronised, the rate reads as a note length.
    for (const int type : {kFxTypeWah, kFxTypeTalkBox}) {
        std::unique_ptr<FX> fx(FX::create(type));
        // Plain indices work for both effects because Sync is 1 and Rate is 2 in each. The same
        // Rate of 0.5 reads "1.00 Hz" on the unsynchronised wah.
        fx->setParameter(1, 1.0f);
        fx->setParameter(2, 0.5f);
        char text[64];
        fx->getParameterText(2, text, sizeof text);
        EXPECT_STREQ(text, "1/4") << type;
        // Index -1 asks for the name of the effect itself.
        fx->getParameterName(-1, text, sizeof text);
        EXPECT_STREQ(text, type == kFxTypeWah ? "Wah Pedal" : "TalkBox");
    }
}

} // namespace
