#include "fx/FxTestRig.h"
#include "fx/filter/FX_Enhancer.h"
#include "fx/filter/FX_HiLoFilter.h"
#include "fx/filter/FX_ParaEQ.h"
#include "fx/filter/FX_ShelfEQ.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using fxtest::Rig;
using fxtest::slice;

constexpr float kRate = 44100.0f;

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

double peakOf(const std::vector<float>& frames)
{
    double peak = 0.0;
    for (const float x : frames)
        peak = std::isfinite(x) ? std::max(peak, static_cast<double>(std::fabs(x))) : INFINITY;
    return peak;
}

// Steady-state gain in dB of the left channel for a quiet sine.
double sineGain(Rig& rig, double hertz, float sampleRate = kRate)
{
    const double seconds = 1.0;
    std::vector<float> x = fxtest::sine(seconds, static_cast<float>(hertz), 0.01f, sampleRate);
    rig.run(x);
    const std::size_t half = x.size() / 4;
    const std::vector<float> settled = slice(x, half, half);
    return ormel2test::toDecibels(ormel2test::measureChannel(settled.data(), half, 2, 0).rms / (0.01 / std::sqrt(2.0)));
}

// The level a constant input settles to, over the input.
double dcGain(int type, std::initializer_list<std::pair<int, float>> values, float sampleRate)
{
    Rig rig(type, values, sampleRate);
    std::vector<float> x(2 * static_cast<std::size_t>(sampleRate), 0.25f);
    rig.run(x);
    return x[x.size() - 2] / 0.25;
}

TEST(ShelfEQ, BassBoostGivesFourTimesAtDcAndDefaultsPassUnchanged)
{
    // Bass 1: d = 0.5, gain 12 d^2 = 3 on top of the direct signal.
    for (const float rate : {22050.0f, 44100.0f, 96000.0f})
        EXPECT_NEAR(dcGain(kFxTypeShelfEQ, {{FX_ShelfEQ::kBass, 1.0f}}, rate), 4.0, 0.04) << rate;
    // Bass 0: gain 1.9 * -0.5 leaves 0.05 of the lows.
    EXPECT_NEAR(dcGain(kFxTypeShelfEQ, {{FX_ShelfEQ::kBass, 0.0f}}, kRate), 0.05, 0.0005);

    // Output, Bass and Treble at 0.5: unity, give or take the 1e-8 offset.
    Rig rig(kFxTypeShelfEQ, {});
    const std::vector<float> in = fxtest::noise(0.5, 0.8f);
    std::vector<float> out = in;
    rig.run(out);
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(out[i] - in[i])));
    EXPECT_LE(worst, 1e-6);
}

// The treble boost's coefficient 67000 / rate passes 2 below 33.5 kHz: its
// pole leaves the unit circle. Held to its 44.1 kHz value, the boost stays
// the 44.1 kHz filter at lower rates.
TEST(ShelfEQ, TrebleBoostStaysStableAtLowRates)
{
    Rig reference(kFxTypeShelfEQ, {{FX_ShelfEQ::kTreble, 1.0f}}, 44100.0f);
    for (const float rate : {22050.0f, 32000.0f, 44100.0f, 48000.0f, 192000.0f}) {
        Rig rig(kFxTypeShelfEQ, {{FX_ShelfEQ::kTreble, 1.0f}}, rate);
        std::vector<float> x = fxtest::noise(2.0, 0.5f, rate);
        rig.run(x);
        // Treble gain 3 on a high-pass whose impulse response sums to at most
        // 1 + c / (1 - |1 - c|) = 4.16 (c = 1.52).
        EXPECT_LT(peakOf(x), 0.5 * (1.0 + 3.0 * 4.17)) << rate;
        const auto* shelf = dynamic_cast<const FX_ShelfEQ*>(rig.fx.get());
        ASSERT_NE(shelf, nullptr);
        EXPECT_LT(shelf->trebleCoefficient(), 2.0f) << rate;
        if (rate < 44100.0f) {
            EXPECT_EQ(
                shelf->trebleCoefficient(), dynamic_cast<const FX_ShelfEQ*>(reference.fx.get())->trebleCoefficient());
        }
        // Still a treble boost: a quarter of the rate rises well above 100 Hz.
        Rig tone(kFxTypeShelfEQ, {{FX_ShelfEQ::kTreble, 1.0f}}, rate);
        EXPECT_GT(sineGain(tone, rate / 4.0, rate) - sineGain(tone, 100.0, rate), 9.0) << rate;
    }
}

TEST(HiLoFilter, SlopeShowsItsTextAndChangesNothing)
{
    const std::vector<float> in = fxtest::noise(0.3, 0.5f);
    std::vector<float> six = in;
    std::vector<float> error = in;
    Rig a(kFxTypeHiLoFilter, {{FX_HiLoFilter::kSlope, 0.0f}});
    Rig b(kFxTypeHiLoFilter, {{FX_HiLoFilter::kSlope, 1.0f}});
    a.run(six);
    b.run(error);
    EXPECT_TRUE(sameBits(six, error));
    EXPECT_FALSE(sameBits(six, in));

    char text[32];
    a.fx->getParameterText(FX_HiLoFilter::kSlope, text, sizeof text);
    EXPECT_STREQ(text, "6dB/oct");
    b.fx->getParameterText(FX_HiLoFilter::kSlope, text, sizeof text);
    EXPECT_STREQ(text, "ERROR");
    b.fx->setParameter(FX_HiLoFilter::kSlope, 0.01f);
    b.fx->getParameterText(FX_HiLoFilter::kSlope, text, sizeof text);
    EXPECT_STREQ(text, "6dB/oct");
}

// One-pole corners: the low cut's high-pass by subtraction with c = (20000
// v^2 + 20) / rate, the high cut's low-pass with c = 1 - e^(-(2000 + 95000
// v^4) / rate). Each response is |1 - z^-1| / |1 - (1 - c) z^-1| and
// c / |1 - (1 - c) z^-1| at z = e^(i w).
double onePoleDecibels(double c, double hertz, bool highpass)
{
    const double w = 2.0 * 3.14159265358979323846 * hertz / kRate;
    const double p = 1.0 - c;
    const double denominator = std::sqrt(1.0 - 2.0 * p * std::cos(w) + p * p);
    const double numerator = highpass ? std::sqrt(2.0 - 2.0 * std::cos(w)) : c;
    return 20.0 * std::log10(numerator / denominator);
}

TEST(HiLoFilter, CutsFollowTheirCornerLaws)
{
    struct Case {
        float lo, hi;
        double hertz;
    };
    const Case cases[] = {{0.5f, 1.0f, 200.0}, {0.5f, 1.0f, 3000.0}, {0.0f, 0.0f, 2000.0}, {0.0f, 0.5f, 8000.0}};
    for (const Case& c : cases) {
        Rig rig(kFxTypeHiLoFilter, {{FX_HiLoFilter::kLoCut, c.lo}, {FX_HiLoFilter::kHiCut, c.hi}});
        const double lo = (20000.0 * c.lo * c.lo + 20.0) / kRate;
        const double hi = 1.0 - std::exp(-(2000.0 + 95000.0 * std::pow(c.hi, 4.0)) / kRate);
        const double expected = onePoleDecibels(lo, c.hertz, true) + onePoleDecibels(hi, c.hertz, false);
        EXPECT_NEAR(sineGain(rig, c.hertz), expected, 0.05) << c.lo << " " << c.hi << " " << c.hertz;
    }
}

TEST(ParaEQ, UnityGainsLeaveTheBufferUntouched)
{
    const std::vector<float> in = fxtest::noise(0.3, 0.5f);
    for (const float rate : {32000.0f, 44100.0f}) {
        for (const float width : {0.0f, 1.0f}) {
            Rig rig(kFxTypeParaEQ,
                {{FX_ParaEQ::kGain1, 0.5f}, {FX_ParaEQ::kGain2, 0.5f}, {FX_ParaEQ::kFreq1, 1.0f},
                    {FX_ParaEQ::kWidth1, width}, {FX_ParaEQ::kWidth2, width}},
                rate);
            std::vector<float> out = in;
            rig.run(out);
            EXPECT_TRUE(sameBits(out, in)) << rate << " " << width;
            const auto* eq = dynamic_cast<const FX_ParaEQ*>(rig.fx.get());
            ASSERT_NE(eq, nullptr);
            EXPECT_EQ(eq->bandsInUse(), 0);
        }
    }
}

// Output alone switches to one band that adds nothing, so the buffer is only
// scaled; the output gain counts as a change like the band values do.
TEST(ParaEQ, OutputAloneScalesThroughOneEmptyBand)
{
    Rig rig(kFxTypeParaEQ, {{FX_ParaEQ::kGain2, 0.5f}});
    const std::vector<float> in = fxtest::noise(0.1, 0.5f);
    std::vector<float> out = in;
    rig.run(out);
    ASSERT_TRUE(sameBits(out, in));

    rig.fx->setParameter(FX_ParaEQ::kOutput, 0.75f);
    out = in;
    rig.run(out);
    const auto* eq = dynamic_cast<const FX_ParaEQ*>(rig.fx.get());
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->bandsInUse(), 1);
    // +10 dB; the law's rounded constants (4.6052, 2.3026) stay within 1e-5.
    const double g = std::pow(10.0, 0.5);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double expected = (in[i] + 1e-8) * g;
        ASSERT_NEAR(out[i], expected, 1e-5 * std::fabs(expected) + 1e-7) << i;
    }

    // Back to 0.5: untouched again.
    rig.fx->setParameter(FX_ParaEQ::kOutput, 0.5f);
    out = in;
    rig.run(out);
    EXPECT_TRUE(sameBits(out, in));
}

TEST(ParaEQ, BandGainMovesTenPercentPerCall)
{
    // Gain 1 = +20 dB: Gb = 10, k = (Gb - 1) * -0.5 = -4.5.
    Rig rig(kFxTypeParaEQ, {{FX_ParaEQ::kGain1, 1.0f}, {FX_ParaEQ::kGain2, 0.5f}});
    const auto* eq = dynamic_cast<const FX_ParaEQ*>(rig.fx.get());
    ASSERT_NE(eq, nullptr);
    std::vector<float> block = fxtest::noise(64 / kRate);
    double expected = 0.0;
    for (int call = 1; call <= 80; ++call) {
        rig.run(block);
        expected += (-4.5 - expected) * 0.1;
        if (std::fabs(-4.5 - expected) < 0.001)
            expected = -4.5;
        ASSERT_NEAR(eq->band(0).k, expected, 1e-4) << call;
    }
    EXPECT_EQ(eq->band(0).k, eq->band(0).target);
    EXPECT_EQ(eq->bandsInUse(), 1);

    // A second band changes the count: both smoothed factors start again.
    rig.fx->setParameter(FX_ParaEQ::kGain2, 0.0f);
    rig.run(block);
    EXPECT_EQ(eq->bandsInUse(), 2);
    EXPECT_NEAR(eq->band(0).k, -0.45, 1e-5);
    EXPECT_NEAR(eq->band(1).k, 0.1 * 0.45, 1e-5); // Gain 0: Gb 0.1, k 0.45
}

// At 32 kHz Freq 1 (16 kHz) gives x = 10, held to the last column; a cut at
// full width reads the last row. The neighbours beyond have weight 0.
TEST(ParaEQ, FrequencyTableIndicesStayInsideTheTable)
{
    struct Case {
        float x, w;
        bool boost;
        float t; // read off the table by hand
    };
    const Case cases[] = {
        {8.0f, 1.0f, false, 0.46f}, // row 7, column 8
        {8.0f, 1.0f, true, 1.508f}, // row 4, column 8
        {12.0f, 0.0f, true, 1.849f}, // row 1, column 8
        {0.0f, 1.0f, false, 0.0f}, // row 7, column 0
        {7.5f, 0.5f, true, 1.69225f}, // rows 2 and 3, columns 7 and 8, halfway
        {1.0f, 0.0f, false, 0.3f}, // row 4, column 1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FX_ParaEQ::frequencyCoefficient(c.x, c.w, c.boost), c.t, 1e-5) << c.x << " " << c.w;

    for (const float gain : {0.0f, 1.0f}) {
        Rig rig(kFxTypeParaEQ,
            {{FX_ParaEQ::kGain1, gain}, {FX_ParaEQ::kFreq1, 1.0f}, {FX_ParaEQ::kWidth1, 1.0f},
                {FX_ParaEQ::kGain2, 1.0f - gain}, {FX_ParaEQ::kFreq2, 1.0f}, {FX_ParaEQ::kWidth2, 1.0f}},
            32000.0f);
        std::vector<float> x = fxtest::noise(0.5, 0.5f, 32000.0f);
        rig.run(x);
        EXPECT_TRUE(fxtest::allFinite(x));
        const auto* eq = dynamic_cast<const FX_ParaEQ*>(rig.fx.get());
        ASSERT_NE(eq, nullptr);
        ASSERT_EQ(eq->bandsInUse(), 2);
        EXPECT_NEAR(eq->band(0).t, gain > 0.5f ? 1.508f : 0.46f, 1e-6);
        EXPECT_NEAR(eq->band(1).t, gain > 0.5f ? 0.46f : 1.508f, 1e-6);
    }
}

// A peaking band reaches its gain at its frequency: 10^(2 v - 1).
TEST(ParaEQ, BandsPeakAtTheirGainAndFrequency)
{
    struct Case {
        float gain, freq, width;
        double tolerance;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 0.0f, 0.25},
        {1.0f, 0.8f, 1.0f, 0.25},
        {0.75f, 0.5f, 0.5f, 0.25},
        {0.25f, 0.8f, 0.5f, 0.25},
        {0.0f, 0.8f, 1.0f, 0.5},
    };
    for (const Case& c : cases) {
        Rig rig(kFxTypeParaEQ,
            {{FX_ParaEQ::kGain1, c.gain}, {FX_ParaEQ::kFreq1, c.freq}, {FX_ParaEQ::kWidth1, c.width},
                {FX_ParaEQ::kGain2, 0.5f}});
        const double hertz = std::exp(6.2383 * c.freq + 3.442);
        EXPECT_NEAR(sineGain(rig, hertz), 40.0 * c.gain - 20.0, c.tolerance) << c.gain << " " << hertz;
    }
}

TEST(Enhancer, ZeroDepthsAreBitExact)
{
    std::vector<float> in = fxtest::noise(0.3, 0.9f);
    in[10] = -0.0f;
    in[11] = 1e-30f;
    for (const float tune : {0.0f, 0.5f, 1.0f}) {
        Rig rig(kFxTypeEnhancer,
            {{FX_Enhancer::kHiDepth, 0.0f}, {FX_Enhancer::kLoDepth, 0.0f}, {FX_Enhancer::kHiTune, tune},
                {FX_Enhancer::kLoTune, tune}});
        std::vector<float> out = in;
        rig.run(out);
        EXPECT_TRUE(sameBits(out, in)) << tune;
    }
    Rig rig(kFxTypeEnhancer, {});
    std::vector<float> out = in;
    rig.run(out);
    EXPECT_FALSE(sameBits(out, in));
}

// The tuning filter runs away once its coefficient passes sqrt(d^2 + 4) - d;
// the law does below about 40 kHz (at the defaults below 29 kHz). Lower
// rates keep the 44.1 kHz coefficient.
TEST(Enhancer, TuningFilterStaysStableAtLowRates)
{
    for (const float tune : {0.5f, 1.0f}) {
        for (const float rate : {22050.0f, 32000.0f, 44100.0f, 96000.0f}) {
            Rig rig(kFxTypeEnhancer, {{FX_Enhancer::kHiDepth, 1.0f}, {FX_Enhancer::kHiTune, tune}}, rate);
            const auto* enhancer = dynamic_cast<const FX_Enhancer*>(rig.fx.get());
            ASSERT_NE(enhancer, nullptr);
            const float c = enhancer->tuneCoefficient();
            const float d = enhancer->tuneDamping();
            EXPECT_LT(c, std::sqrt(d * d + 4.0f) - d) << tune << " " << rate;
            std::vector<float> x = fxtest::noise(2.0, 0.5f, rate);
            rig.run(x);
            EXPECT_LT(peakOf(x), 10.0) << tune << " " << rate;
        }
    }
}

TEST(Equalisers, NamesAndTexts)
{
    struct Case {
        int type;
        int index;
        float value;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {kFxTypeShelfEQ, FX_ShelfEQ::kOutput, 0.5f, "Output", "+0.0 dB"},
        {kFxTypeShelfEQ, FX_ShelfEQ::kOutput, 0.499f, "Output", "+0.0 dB"},
        {kFxTypeShelfEQ, FX_ShelfEQ::kBass, 1.0f, "Bass", "+12.0 dB"},
        {kFxTypeShelfEQ, FX_ShelfEQ::kTreble, 0.25f, "Treble", "-6.0 dB"},
        {kFxTypeShelfEQ, 1, 0.0f, "", "0 %"},
        {kFxTypeShelfEQ, 4, 0.5f, "", "50 %"},
        {kFxTypeHiLoFilter, FX_HiLoFilter::kOutput, 0.0f, "Output", "-12.0 dB"},
        {kFxTypeHiLoFilter, FX_HiLoFilter::kLoCut, 0.5f, "Lo Cut", "1.00 s"},
        {kFxTypeHiLoFilter, FX_HiLoFilter::kHiCut, 1.0f, "Hi Cut", "100 %"},
        {kFxTypeHiLoFilter, FX_HiLoFilter::kSlope, 0.5f, "Slope", "ERROR"},
        {kFxTypeParaEQ, FX_ParaEQ::kOutput, 1.0f, "Output", "+20.0 dB"},
        {kFxTypeParaEQ, FX_ParaEQ::kGain1, 0.25f, "Gain 1", "-10.0 dB"},
        {kFxTypeParaEQ, FX_ParaEQ::kFreq1, 0.0f, "Freq 1", "31 Hz"},
        {kFxTypeParaEQ, FX_ParaEQ::kFreq1, 0.5f, "Freq 1", "707 Hz"},
        {kFxTypeParaEQ, FX_ParaEQ::kFreq2, 1.0f, "Freq 2", "16.00 kHz"},
        {kFxTypeParaEQ, FX_ParaEQ::kWidth1, 0.0f, "Width 1", "0.25 oct"},
        {kFxTypeParaEQ, FX_ParaEQ::kWidth2, 1.0f, "Width 2", "2.00 oct"},
        {kFxTypeParaEQ, FX_ParaEQ::kGain2, 0.0f, "Gain 2", "-20.0 dB"},
        {kFxTypeEnhancer, FX_Enhancer::kHiDepth, 1.0f, "Hi Depth", "+18.0 dB"},
        {kFxTypeEnhancer, FX_Enhancer::kHiTune, 0.5f, "Hi Tune", "7 kHz"},
        {kFxTypeEnhancer, FX_Enhancer::kLoDepth, 0.0f, "Lo Depth", "+0.0 dB"},
        {kFxTypeEnhancer, FX_Enhancer::kLoTune, 1.0f, "Lo Tune", "120 Hz"},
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
