#include "PartRig.h"

#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace parttest;

constexpr double kPi = 3.14159265358979;
constexpr double kMiddleC = 261.62558;

// A voice of key 60 on looped frames stored at the output rate (so that the
// filter sees them unchanged), with the given filter.
struct FilteredVoice {
    FilteredVoice(float rate, const std::vector<float>& frames, int filterType, float cutoff, float resonance)
        : rig(rate)
    {
        const auto count = static_cast<std::uint32_t>(frames.size());
        const int item =
            rig.add(ormel2test::sampleFloatItem(frames, 1, static_cast<std::uint32_t>(rate)), zoneFor(1, 60, count));
        rig.open();
        rig.sampleElement(1, item);
        rig.set(1, 103, choice(filterType, 16));
        rig.set(1, 106, cutoff);
        rig.set(1, 104, resonance);
        rig.noteOn(60, 127);
        EXPECT_EQ(rig.part->activeVoiceCount(), 1);
    }
    const KZStrataVoice& voice() { return rig.part->voice(rig.part->activeEntry(0).voice); }

    PartRig rig;
};

// White noise.
struct NoiseVoice : FilteredVoice {
    NoiseVoice(float rate, int filterType, float cutoff, float resonance)
        : FilteredVoice(rate, noise(65536, 0.25f), filterType, cutoff, resonance)
    { }

    std::vector<double> spectrum(int seconds)
    {
        const int frames = seconds * static_cast<int>(rig.rate);
        const std::vector<float> out = rig.render(frames, 1024);
        return ormel2test::averagedSpectrum(out.data(), static_cast<std::size_t>(frames), 2, 0, 4096);
    }
};

// The coefficient c = e^(cutoff) for key 60: cutoff 0.5 is 5 octaves above
// middle C against the rate; the two-pole section resonates where
// 2 sin(pi f / rate) = c.
double resonantFrequency(double rate, double cutoffValue)
{
    const double c = std::exp(cutoffValue * std::log(1024.0)) * kMiddleC / rate;
    return rate / kPi * std::asin(c / 2.0);
}

class FilterResponse : public ::testing::TestWithParam<float> { };

TEST_P(FilterResponse, ResonantLow12PeaksWhereTheCoefficientLawSays)
{
    const float rate = GetParam();
    NoiseVoice voice(rate, kFilterLow12, 0.5f, 0.85f);
    const double predicted = resonantFrequency(rate, 0.5);
    EXPECT_NEAR(predicted, 1334.0, 1.0);
    const double peak = ormel2test::spectrumPeak(voice.spectrum(8), rate, 200.0, 8000.0, 4);
    EXPECT_NEAR(peak / predicted, 1.0, 0.02) << peak << " Hz";
}

TEST_P(FilterResponse, Low24FallsTwentyFourDecibelsPerOctaveAboveTheCutoff)
{
    const float rate = GetParam();
    const double fc = resonantFrequency(rate, 0.3);
    NoiseVoice flat(rate, kFilterOff, 0.3f, 0.0f);
    NoiseVoice low(rate, kFilterLow24, 0.3f, 0.0f);
    const std::vector<double> reference = flat.spectrum(4);
    const std::vector<double> filtered = low.spectrum(4);
    auto response = [&](double f) {
        return ormel2test::spectrumBandLevel(filtered, rate, 0.95 * f, 1.05 * f) -
            ormel2test::spectrumBandLevel(reference, rate, 0.95 * f, 1.05 * f);
    };
    // Below the cutoff both pass alike.
    EXPECT_NEAR(response(fc / 8.0), 0.0, 1.0);
    const double slope = response(4.0 * fc) - response(8.0 * fc);
    EXPECT_NEAR(slope, 24.0, 2.0) << "dB per octave";
}

// The two boost shapes against "OFF" (twice the input), with resonance 0
// (d = 0.95): "Peak EQ" adds the band-pass, whose gain at the centre is
// 2 / d against the pass band's 2, so 20 log10(1 + 1 / d) = +6.2 dB there and
// nothing far below; "Presence" adds the high-pass, +6 dB well above the
// cutoff and nothing far below.
TEST_P(FilterResponse, PeakEqAndPresenceBoost)
{
    const float rate = GetParam();
    const double fc = resonantFrequency(rate, 0.5);
    NoiseVoice flat(rate, kFilterOff, 0.5f, 0.0f);
    const std::vector<double> reference = flat.spectrum(4);
    struct Case {
        const char* name;
        int type;
        double at; // times fc
        double decibels;
        double tolerance;
    };
    const Case cases[] = {
        {"peak EQ at the centre", kFilterPeakEq, 1.0, 6.2, 0.8},
        {"peak EQ far below", kFilterPeakEq, 1.0 / 16.0, 0.0, 0.5},
        {"presence well above", kFilterPresence, 3.0, 6.0, 1.0},
        {"presence far below", kFilterPresence, 1.0 / 16.0, 0.0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseVoice voice(rate, c.type, 0.5f, 0.0f);
        const std::vector<double> filtered = voice.spectrum(4);
        const double f = c.at * fc;
        const double response = ormel2test::spectrumBandLevel(filtered, rate, 0.95 * f, 1.05 * f) -
            ormel2test::spectrumBandLevel(reference, rate, 0.95 * f, 1.05 * f);
        EXPECT_NEAR(response, c.decibels, c.tolerance) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FilterResponse, ::testing::Values(44100.0f, 48000.0f), [](const ::testing::TestParamInfo<float>& rateInfo) {
        return "At" + std::to_string(static_cast<int>(rateInfo.param));
    });

// A constant input: the filter's settled output shows its pass-band gain.
struct DcFilter : FilteredVoice {
    DcFilter(int filterType, float cutoff, float resonance, float level = 0.5f)
        : FilteredVoice(48000.0f, std::vector<float>(4000, level), filterType, cutoff, resonance)
    { }
};

TEST(StrataVoiceFilter, OffPassesTwiceTheInputLikeTheLowPassBand)
{
    DcFilter off(kFilterOff, 1.0f, 0.0f);
    DcFilter low(kFilterLow12, 0.6f, 0.0f);
    DcFilter low24(kFilterLow24, 0.6f, 0.0f);
    const float a = off.rig.render(4096).back();
    const float b = low.rig.render(4096).back();
    const float c = low24.rig.render(4096).back();
    EXPECT_GT(a, 0.1f);
    EXPECT_NEAR(b / a, 1.0f, 1e-3f);
    EXPECT_NEAR(c / a, 1.0f, 1e-3f);
    // Twice the input, times the voice's gain.
    const KZStrataVoice& v = off.voice();
    EXPECT_NEAR(off.rig.work()[2 * 63], 2.0f * 0.5f * v.gainLeft, 1e-5f);
}

TEST(StrataVoiceFilter, DampingFollowsTheResonanceAndTheStabilityLimit)
{
    const double c05 = std::exp(0.5 * std::log(1024.0)) * kMiddleC / 48000.0; // below 1
    struct Case {
        const char* name;
        int type;
        float cutoff;
        float resonance;
        float level;
        double damping;
        double limitDamping; // above the limit: the damping the cutoff is clamped with, else -1
    };
    const Case cases[] = {
        {"no resonance", kFilterLow12, 0.5f, 0.0f, 0.5f, 0.95, -1},
        {"full resonance, silent, c below 1", kFilterLow12, 0.5f, 1.0f, 0.0f, (c05 - 1.0) * 0.05, -1},
        {"full resonance, silent, c above 1", kFilterLow12, 0.81f, 1.0f, 0.0f, 0.0, -1},
        {"low 12 above the limit", kFilterLow12, 1.0f, 0.0f, 0.5f, 0.77, 0.77},
        {"high 12 above the limit", kFilterHigh12, 1.0f, 0.0f, 0.5f, 0.3, 0.3},
        {"peak EQ above the limit", kFilterPeakEq, 1.0f, 0.0f, 0.5f, 0.5, 0.5},
        {"presence above the limit", kFilterPresence, 1.0f, 0.0f, 0.5f, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcFilter dc(c.type, c.cutoff, c.resonance, c.level);
        dc.rig.render(32);
        const KZStrataVoiceFilter& f = dc.voice().filter;
        // What the smoothed energy adds to a high resonance aside.
        EXPECT_NEAR(f.d - (c.resonance > 0.8f ? f.energy : 0.0f), c.damping, 1e-5);
        if (c.limitDamping >= 0.0) {
            const double limit = 1.92 - 0.85 * c.limitDamping;
            EXPECT_NEAR(f.g1, limit, 1e-5);
            EXPECT_NEAR(f.g2, limit, 1e-5);
        } else {
            EXPECT_EQ(f.g1, f.g2);
        }
    }
}

TEST(StrataVoiceFilter, DamperKeepsTheFirstCoefficientAtTheLimit)
{
    DcFilter dc(kFilterDamper, 0.5f, 0.0f);
    dc.rig.render(32);
    const KZStrataVoiceFilter& f = dc.voice().filter;
    EXPECT_NEAR(f.g1, 1.92 - 0.85 * 0.95, 1e-5);
    EXPECT_NEAR(f.g2, std::exp(0.5 * std::log(1024.0)) * kMiddleC / 48000.0, 1e-5);
}

TEST(StrataVoiceFilter, SelfOscillatingResonanceRingsAtOnceAndStaysBounded)
{
    DcFilter dc(kFilterLow12, 0.5f, 1.0f, 0.0f);
    const std::vector<float> out = dc.rig.render(48000);
    const ormel2test::ChannelLevels start = ormel2test::measureChannel(out.data(), 4800, 2, 0);
    const ormel2test::ChannelLevels end = ormel2test::measureChannel(out.data() + 2 * 43200, 4800, 2, 0);
    EXPECT_GT(start.rms, 0.01);
    EXPECT_GT(end.rms, 0.01);
    EXPECT_LT(end.peak, 10.0);
}

} // namespace
