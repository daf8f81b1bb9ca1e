/*
 * Checks three dynamics effects by rendering known signals through a test rig and comparing the
 * result with closed-form gain laws, exact delays or bit-identical copies. Each test builds a rig
 * from a parameter list, renders an interleaved stereo buffer in place, then reads either the
 * samples or the effect's own state through the typed accessor. Parameters missing from a list
 * keep their defaults, and several expected values count on those defaults being 0.5. Level checks
 * look at the end of a render, after the gain has settled. The last test creates effects without a
 * rig and compares only their names and display texts.
 */
#include "fx/FxTestRig.h"
#include "fx/dynamics/FX_Maximizer.h"
#include "fx/dynamics/FX_MultiBand.h"
#include "fx/dynamics/FX_Punch.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using fxtest::Rig;
using fxtest::slice;

// Rigs built without a sample rate are compared with formulas that use this value, so it has to
// match the rig's default rate.
constexpr float kRate = 44100.0f;

// Gives typed access to state that the general effect interface does not show. The reference
// points at the effect held by the rig, so it must not be used after the rig is gone.
template <class T> const T& effect(const Rig& rig)
{
    const T* fx = dynamic_cast<const T*>(rig.fx.get());
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns a reference.
    EXPECT_NE(fx, nullptr);
    return *fx;
}

// Fills interleaved stereo, so the vector holds two floats per frame and both channels carry the
// same level.
std::vector<float> constant(int frames, float level)
{
    return std::vector<float>(2 * static_cast<std::size_t>(frames), level);
}

TEST(Punch, RatioZeroAppliesOnlyTheOutputLevel)
{
    // Both ends of Drive must give the same output, since with A = 0 the detector level drops out
    // of the gain.
    for (const float drive : {0.0f, 1.0f}) {
        // Ratio 0: q = 1, w = 0, A = 0, B = 1; Output 0.75 is +10 dB.
        Rig rig(kFxTypePunch, {{FX_Punch::kRatio, 0.0f}, {FX_Punch::kDrive, drive}, {FX_Punch::kOutput, 0.75f}});
        const std::vector<float> in = fxtest::noise(0.5, 0.9f);
        std::vector<float> out = in;
        rig.run(out);
        const double level = std::pow(10.0, 0.5);
        // The tolerance is relative to each sample, so quiet samples are held as tightly as loud
        // ones.
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], in[i] * level, 1e-5 * std::fabs(in[i] * level)) << drive << " " << i;
    }
}

// A constant level L settles the gain between the targets of L and of L
// times the detector's decay (the detector falls for one frame and jumps
// back): out = L (A / e + B) level, level = 1 / (A + B) at Output 0.5.
TEST(Punch, ConstantLevelsFollowTheRationalCurve)
{
    // Drive 0.5 gives e^x = 0.0316 and a threshold t of about 0.0079. Of the levels below, only
    // 0.005 lies under it and so takes the constant branch of the target.
    const double x = -0.5 * std::log(1000.0); // Drive 0.5
    const double t = 0.25 * std::exp(x);
    const double q = 1.0 - 0.95; // Ratio 1
    const double w = (1.0 - std::exp((1.0 - q) * x)) / (1.0 - t);
    const double a = w * t;
    const double b = 1.0 - w;
    const double decay = 1.0 - 440.0 / kRate;
    // The two branches meet at the threshold: at e = t, a / t + b = w + (1 - w) = 1. Above it the
    // target falls as the level rises.
    auto target = [&](double e) { return e >= t ? a / e + b : 1.0; };
    for (const float level : {1.0f, 0.5f, 0.1f, 0.005f}) {
        Rig rig(kFxTypePunch, {{FX_Punch::kRatio, 1.0f}});
        std::vector<float> out = constant(22050, level);
        rig.run(out);
        // A lower detector reading gives a higher gain, so the decayed level sets the upper bound.
        // Taking max and min also covers the level under the threshold, where both targets are 1.
        const double high = level * std::max(target(level), target(level * decay)) / (a + b);
        const double low = level * std::min(target(level), target(level * decay)) / (a + b);
        // The last 200 floats are 100 frames at the end of half a second.
        for (std::size_t i = out.size() - 200; i < out.size(); ++i) {
            ASSERT_GE(out[i], low * (1.0 - 1e-4)) << level;
            ASSERT_LE(out[i], high * (1.0 + 1e-4)) << level;
        }
    }
    // A full-scale peak comes out at the Output level.
    Rig rig(kFxTypePunch, {{FX_Punch::kRatio, 1.0f}, {FX_Punch::kOutput, 0.25f}});
    // At level 1 the target is a + b, which the normalising factor cancels, leaving the Output
    // gain of -10 dB, or 0.316. The tolerance of 0.01 also takes in the ripple from the detector's
    // decay.
    std::vector<float> out = constant(22050, 1.0f);
    rig.run(out);
    EXPECT_NEAR(out[out.size() - 1], std::pow(10.0, -0.5), 0.01);
}

// Measures the left channel's gain in dB for a sine with peak 0.25. Only the second half of the
// one-second render counts, which keeps the filters' start-up out of the result.
double toneGain(float sampleRate, double hertz, std::initializer_list<std::pair<int, float>> values)
{
    Rig rig(kFxTypeMultiBand, values, sampleRate);
    std::vector<float> x = fxtest::sine(1.0, static_cast<float>(hertz), 0.25f, sampleRate);
    rig.run(x);
    // The buffer holds two floats per frame, so a quarter of its size is half of its frames.
    const std::size_t half = x.size() / 4;
    const std::vector<float> settled = slice(x, half, half);
    // A sine's RMS is its peak over the square root of 2, so 0 dB means the tone passed at unity
    // gain.
    return ormel2test::toDecibels(ormel2test::measureChannel(settled.data(), half, 2, 0).rms / (0.25 / std::sqrt(2.0)));
}

TEST(MultiBand, DriveZeroWithEvenBandsIsFlat)
{
    // Drive 0 makes the compression factor s zero, so any deviation comes from how the three bands
    // add up again. Two rates show that the sum stays flat when the rate changes.
    for (const float rate : {44100.0f, 96000.0f}) {
        for (const double hertz : {30.0, 100.0, 250.0, 1000.0, 4000.0, 10000.0, 18000.0}) {
            const double gain = toneGain(
                rate, hertz, {{FX_MultiBand::kDrive, 0.0f}, {FX_MultiBand::kLoHi, 0.5f}, {FX_MultiBand::kMid, 1.0f}});
            EXPECT_NEAR(gain, 0.0, 0.05) << rate << " " << hertz;
        }
    }
}

TEST(MultiBand, BandGainsAndCompressionOfAConstantLevel)
{
    // A constant lies in the low band alone: its envelope is |L + L| and the
    // low factor G (1 - Lo/Hi) / (2 L s + 1), G = 2 e^(4.6 Output + 2.4 Drive - 2.3).
    struct Case {
        float drive, loHi, mid, level;
    };
    // With Drive 0.5, G is 6.64 and s is 3.75. Level 0.1 then gives 0.332 / 1.75 = 0.19 and level
    // 0.5 gives 1.66 / 4.75 = 0.35, so five times the input yields less than twice the output.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 0.3f}, // Lo/Hi 1 removes the low band
        {0.0f, 0.0f, 0.0f, 0.3f}, // Lo/Hi 0 doubles it
        {0.0f, 0.5f, 0.0f, 0.3f},
        {0.5f, 0.5f, 1.0f, 0.1f},
        {0.5f, 0.5f, 1.0f, 0.5f},
        {1.0f, 0.25f, 0.5f, 0.2f},
    };
    for (const Case& c : cases) {
        Rig rig(kFxTypeMultiBand,
            {{FX_MultiBand::kDrive, c.drive}, {FX_MultiBand::kLoHi, c.loHi}, {FX_MultiBand::kMid, c.mid}});
        std::vector<float> out = constant(static_cast<int>(kRate), c.level);
        rig.run(out);
        const double g = 2.0 * std::exp(4.6 * 0.5 + 2.4 * c.drive - 2.3);
        const double s = 30.0 * c.drive * c.drive * c.drive;
        const double expected = c.level * g * (1.0 - c.loHi) / (2.0 * c.level * s + 1.0);
        // The floor of 1 keeps a usable tolerance for the row whose expected output is 0.
        EXPECT_NEAR(out[out.size() - 1], expected, 1e-4 * std::max(expected, 1.0))
            << c.drive << " " << c.loHi << " " << c.level;
    }
    // Lo/Hi 0 removes the high band and Mid 0 the middle: a high tone falls
    // far below a flat setting.
    EXPECT_LT(toneGain(kRate, 15000.0, {{FX_MultiBand::kDrive, 0.0f}, {FX_MultiBand::kLoHi, 0.0f}}), -12.0);
}

TEST(MultiBand, EnvelopesClearOnceTheTailHasRunOut)
{
    Rig rig(kFxTypeMultiBand, {{FX_MultiBand::kDrive, 0.5f}});
    const FX_MultiBand& multiBand = effect<FX_MultiBand>(rig);
    std::vector<float> x = fxtest::noise(0.2, 0.5f);
    rig.run(x);
    // The envelope has to be above zero here, or the zero checks after the silence would prove
    // nothing.
    EXPECT_GT(multiBand.envelope(FX_MultiBand::kLow), 0.0f);
    // Silence marked idle for longer than the half-second tail.
    std::vector<float> silence(2 * static_cast<std::size_t>(kRate), 0.0f);
    rig.run(silence, true);
    // The comparison is exact because the envelopes must be cleared, not merely decayed to
    // something small.
    for (int b = 0; b < FX_MultiBand::kBands; ++b)
        EXPECT_EQ(multiBand.envelope(b), 0.0f) << b;
    // Once run out, idle calls leave the buffer alone.
    std::vector<float> untouched(512, 0.25f);
    rig.run(untouched, true);
    for (const float v : untouched)
        ASSERT_EQ(v, 0.25f);
}

TEST(Maximizer, LatencyIsSevenSegments)
{
    struct Case {
        float rate, lookAhead;
        int latency; // 7 S, S = max(1, trunc(0.02 rate v^2) / 8)
    };
    // The division by 8 is an integer one. At 44100 Hz and 0.5, trunc(220.5) = 220 gives S = 27
    // and a latency of 189; at 22050 Hz and 0.1, 4 / 8 is 0, so the minimum of 1 applies and the
    // latency is 7.
    const Case cases[] = {
        {44100.0f, 0.5f, 189},
        {44100.0f, 0.0f, 7},
        {44100.0f, 1.0f, 770},
        {48000.0f, 0.5f, 210},
        {96000.0f, 0.25f, 105},
        {22050.0f, 0.1f, 7},
    };
    for (const Case& c : cases) {
        // Drive 0: k = 1; an impulse below the ceiling keeps the gain at 1.
        Rig rig(kFxTypeMaximizer, {{FX_Maximizer::kDrive, 0.0f}, {FX_Maximizer::kLookAhead, c.lookAhead}}, c.rate);
        EXPECT_EQ(effect<FX_Maximizer>(rig).latency(), c.latency);
        // 2000 frames leave room for the longest delay in the table, 770.
        std::vector<float> x(2 * 2000, 0.0f);
        // The channels differ in sign and size, so a swap or a mix between them would show.
        x[0] = 0.01f;
        x[1] = -0.02f;
        rig.run(x, false, 64);
        // Checking every frame proves that the impulse is only moved, with nothing ahead of it or
        // after it.
        for (int i = 0; i < 2000; ++i) {
            const float left = i == c.latency ? 0.01f : 0.0f;
            const float right = i == c.latency ? -0.02f : 0.0f;
            ASSERT_NEAR(x[2 * i], left, 1e-8) << c.rate << " " << c.lookAhead << " " << i;
            ASSERT_NEAR(x[2 * i + 1], right, 1e-8) << c.rate << " " << c.lookAhead << " " << i;
        }
    }
}

// Clicks up to +20 dB over the ceiling (driven level 1), at every place in a
// segment, on silence and on a tone at half the ceiling: the output never
// passes 1.02 c, and a lone click comes out at the ceiling because the gain
// has reached its target when the click leaves the line.
TEST(Maximizer, ClicksStayAtTheCeiling)
{
    for (const float lookAhead : {0.0f, 0.25f, 0.5f, 1.0f}) {
        for (const float release : {0.0f, 1.0f}) {
            for (const double decibels : {0.0, 6.0, 12.0, 20.0}) {
                // The segment length depends on the look-ahead, and the click positions are
                // derived from it, so a separate rig is built just to read it.
                Rig probe(kFxTypeMaximizer, {{FX_Maximizer::kLookAhead, lookAhead}});
                const int segment = effect<FX_Maximizer>(probe).segmentLength();
                for (const bool onTone : {false, true}) {
                    // These positions cover a segment's start, middle and end and the start of the
                    // next one. With a segment length of 1 some of them coincide.
                    for (const int phase : {0, 1, segment / 2, segment - 1, segment}) {
                        Rig rig(kFxTypeMaximizer,
                            {{FX_Maximizer::kLookAhead, lookAhead}, {FX_Maximizer::kRelease, release}});
                        const FX_Maximizer& maximizer = effect<FX_Maximizer>(rig);
                        // The numerator is the drive gain at the default Drive of 0.5, about 15
                        // dB. An input of 1 / scale therefore reaches the driven level 1, which is
                        // the ceiling.
                        const float scale = std::exp(3.45f * 0.5f) / maximizer.ceiling();
                        const int frames = 4000;
                        std::vector<float> x(2 * frames, 0.0f);
                        if (onTone) {
                            for (int i = 0; i < frames; ++i)
                                x[2 * i] = x[2 * i + 1] = 0.5f / scale * std::sin(0.05f * i);
                        }
                        // The click enters at frame 2110 at the latest and leaves at most 770
                        // frames later, well inside the 4000 frames.
                        const int click = 2000 + phase;
                        // The click goes to the left channel only and replaces the tone's sample
                        // there; +20 dB gives 10 / scale.
                        x[2 * click] = static_cast<float>(std::pow(10.0, decibels / 20.0)) / scale;
                        rig.run(x);
                        double peak = 0.0;
                        for (const float v : x)
                            peak = std::max(peak, static_cast<double>(std::fabs(v)));
                        const double c = maximizer.ceiling();
                        EXPECT_LE(peak, 1.02 * c)
                            << lookAhead << " " << release << " +" << decibels << " dB phase " << phase;
                        // The exact landing on the ceiling is checked only for a lone click above
                        // it; the other cases are held to the peak limit alone.
                        if (!onTone && decibels > 0.0) {
                            EXPECT_NEAR(x[2 * (click + maximizer.latency())], c, 1e-3 * c)
                                << lookAhead << " " << release << " +" << decibels << " dB phase " << phase;
                        }
                    }
                }
            }
        }
    }
}

TEST(Maximizer, SyncShowsItsStateAndChangesNothing)
{
    const std::vector<float> in = fxtest::noise(0.3, 0.9f);
    std::vector<float> off = in;
    std::vector<float> on = in;
    Rig a(kFxTypeMaximizer, {{FX_Maximizer::kSync, 0.0f}});
    Rig b(kFxTypeMaximizer, {{FX_Maximizer::kSync, 1.0f}});
    a.run(off);
    b.run(on);
    // A bitwise comparison, so Sync may not alter even the last digit of a sample.
    EXPECT_EQ(std::memcmp(off.data(), on.data(), off.size() * sizeof(float)), 0);
    char text[32];
    a.fx->getParameterText(FX_Maximizer::kSync, text, sizeof text);
    EXPECT_STREQ(text, "OFF");
    b.fx->getParameterText(FX_Maximizer::kSync, text, sizeof text);
    EXPECT_STREQ(text, "ON");
}

TEST(PunchMultiBandMaximizer, NamesAndTexts)
{
    struct Case {
        int type;
        int index;
        float value;
        const char* name;
        const char* text;
    };
    // Some texts follow from the laws tested above: Ratio 1 has q = 0.05 and reads 1 / 0.05 = 20 :
    // 1. Look-Ahead 0.5 reads 20 * 0.5^2 = 5.0 ms, although the latency in whole segments is 189
    // frames, about 4.3 ms.
    const Case cases[] = {
        {kFxTypePunch, FX_Punch::kOutput, 0.5f, "Output", "+0.0 dB"},
        {kFxTypePunch, FX_Punch::kDrive, 1.0f, "Drive", "+60.0 dB"},
        {kFxTypePunch, FX_Punch::kRatio, 0.5f, "Ratio", "1.9 : 1"},
        {kFxTypePunch, FX_Punch::kRatio, 1.0f, "Ratio", "20.0 : 1"},
        {kFxTypePunch, FX_Punch::kAttack, 0.0f, "Attack", "0.01 ms"},
        {kFxTypePunch, FX_Punch::kAttack, 1.0f, "Attack", "1000.00 ms"},
        {kFxTypePunch, FX_Punch::kRelease, 0.5f, "Release", "99.01 ms"},
        {kFxTypeMultiBand, FX_MultiBand::kOutput, 0.25f, "Output", "-10.0 dB"},
        {kFxTypeMultiBand, FX_MultiBand::kDrive, 1.0f, "Drive", "+30.0 dB"},
        {kFxTypeMultiBand, FX_MultiBand::kLoHi, 0.25f, "Lo/Hi", "75 : 25"},
        {kFxTypeMultiBand, FX_MultiBand::kLoHi, 1.0f, "Lo/Hi", "0 : 100"},
        {kFxTypeMultiBand, FX_MultiBand::kMid, 0.5f, "Mid", "50 %"},
        {kFxTypeMultiBand, FX_MultiBand::kAttack, 0.0f, "Attack", "0 %"},
        {kFxTypeMultiBand, FX_MultiBand::kRelease, 1.0f, "Release", "100 %"},
        {kFxTypeMaximizer, FX_Maximizer::kDrive, 0.5f, "Drive", "15.0 dB"},
        {kFxTypeMaximizer, FX_Maximizer::kSync, 0.0f, "Sync", "OFF"},
        {kFxTypeMaximizer, FX_Maximizer::kOutput, 0.0f, "Output", "-20.0 dB"},
        {kFxTypeMaximizer, FX_Maximizer::kOutput, 0.999f, "Output", "0.0 dB"},
        {kFxTypeMaximizer, FX_Maximizer::kLookAhead, 0.5f, "Look-Ahead", "5.0 ms"},
        {kFxTypeMaximizer, FX_Maximizer::kRelease, 0.5f, "Release", "50 %"},
    };
    for (const Case& c : cases) {
        // A new effect for each row keeps a value set by one row from affecting the text of the
        // next.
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
