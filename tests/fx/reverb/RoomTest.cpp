// Early reflections, overheads and the tuned resonators (types 6, 7, 8).
#include "../EffectRig.h"

#include "fx/reverb/FX_Resonators.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using fxtest::makeEffect;
using fxtest::run;

constexpr float kRate = 44100.0f;

// The key pitch the part writes for a key of the given frequency.
float keyPitch(double hertz)
{
    return static_cast<float>(std::log(hertz * 0.061156098));
}

// One resonator band at Root 0.5, Detune 0.5, undamped and decaying
// slowly enough to ring for seconds; its ring frequency after an impulse.
struct Ring {
    explicit Ring(float keyRelease = 0.0f, float* key = nullptr)
    {
        fxtest::RigSettings settings;
        settings.key = key;
        fx = makeEffect(kFxTypeResonators,
            {{0, 1.0f}, {2, 0.0f}, {3, 0.5f}, {4, 0.5f}, {6, 1.0f}, {8, 1.0f}, {10, keyRelease}}, settings);
    }

    double frequency(double lowHz, double highHz)
    {
        std::vector<float> out = fxtest::impulse(2 * static_cast<int>(kRate));
        run(*fx, out);
        return ormel2test::dominantFrequency(out.data(), out.size() / 2, 2, 0, kRate, lowHz, highHz);
    }

    std::unique_ptr<FX> fx;
};

TEST(Resonators, OneBandRingsAtTheRootNote)
{
    // 440 * 2^(-9/12) = 261.63 Hz gives a loop of 168.56 samples, rounded to
    // 169: 44100 / 169 = 260.9 Hz.
    Ring ring;
    EXPECT_NEAR(ring.frequency(200.0, 320.0), 260.9, 0.3);
}

TEST(Resonators, KeyTrackingScalesThePeriodByTheKey)
{
    // A key at 523.25 Hz gives the octave scale 1; a semitone up scales every
    // period by 2^(-1/12).
    float key[2] = {keyPitch(523.2511), 0.0f};
    Ring low(1.0f, key);
    const double lowPeriod = kRate / low.frequency(200.0, 320.0);
    key[0] = keyPitch(523.2511 * std::pow(2.0, 1.0 / 12.0));
    Ring high(1.0f, key);
    const double highPeriod = kRate / high.frequency(200.0, 320.0);
    EXPECT_NEAR(highPeriod, lowPeriod * std::pow(2.0, -1.0 / 12.0), 1.0);
}

TEST(Resonators, KeyTrackingScalesByOctavesUntilThePeriodsFit)
{
    // The root's period is 168.56 samples. A key four octaves below 523.25 Hz
    // asks for 16 times that, which the 32 ms buffer (1411 samples) holds
    // only after one halving; a key eight octaves above asks for 0.66
    // samples, doubled twice to reach at least 2.
    const double root = kRate / 261.6256;
    struct Case {
        double octaves;
        double period;
        double lowHz, highHz;
    };
    const Case cases[] = {
        {-4.0, 8.0 * root, 25.0, 40.0},
        {8.0, root / 64.0, 8000.0, 20000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.octaves);
        float key[2] = {keyPitch(523.2511 * std::pow(2.0, c.octaves)), 0.0f};
        Ring ring(1.0f, key);
        // The loop is the period rounded to whole samples.
        EXPECT_NEAR(kRate / ring.frequency(c.lowHz, c.highHz), c.period, 0.5);
        auto& resonators = static_cast<FX_Resonators&>(*ring.fx);
        EXPECT_LE(resonators.octaveScale() * resonators.period(0), std::floor(0.032f * kRate));
        EXPECT_GE(resonators.octaveScale() * resonators.period(6), 2.0f);
    }
}

TEST(Resonators, KeyTrackingWithoutAUsableKeyKeepsTheScale)
{
    // No key held yet, a key whose scale underflows to 0, one that is not a
    // number, and no key input at all: the octave loops end and the band
    // rings at its untracked pitch.
    for (const float pitch : {-10.0f, 200.0f, std::nanf("")}) {
        SCOPED_TRACE(pitch);
        float key[2] = {pitch, 0.0f};
        Ring ring(1.0f, key);
        EXPECT_NEAR(ring.frequency(200.0, 320.0), 260.9, 0.3);
        EXPECT_EQ(static_cast<FX_Resonators&>(*ring.fx).octaveScale(), 1.0f);
    }
    Ring unattached(1.0f, nullptr);
    EXPECT_NEAR(unattached.frequency(200.0, 320.0), 260.9, 0.3);
}

TEST(Resonators, KeyReleaseIsNamedOnlyWithAKeyInput)
{
    float key[2] = {-10.0f, 0.0f};
    fxtest::RigSettings settings;
    settings.key = key;
    auto withKey = makeEffect(kFxTypeResonators, {}, settings);
    auto withoutKey = makeEffect(kFxTypeResonators, {});
    char text[32];
    withKey->getParameterName(10, text, sizeof text);
    EXPECT_STREQ(text, "Key/Rel");
    // Without a key input the caller still gets a terminated (empty) name.
    std::fill(std::begin(text), std::end(text), 'X');
    text[sizeof text - 1] = '\0';
    withoutKey->getParameterName(10, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(Resonators, BandsSpreadAcrossTheWidth)
{
    // One band sits in the middle, so both sides match; seven spaced bands
    // at full width run from hard left to hard right.
    auto one = makeEffect(kFxTypeResonators, {{0, 1.0f}, {2, 0.0f}, {9, 1.0f}});
    std::vector<float> out = fxtest::impulse(4096);
    run(*one, out);
    for (std::size_t n = 0; n < 4096; ++n)
        ASSERT_EQ(out[2 * n], out[2 * n + 1]) << n;
    EXPECT_GT(ormel2test::measureChannel(out.data(), 4096, 2, 0).peak, 1e-4);

    auto seven = makeEffect(kFxTypeResonators, {{0, 1.0f}, {2, 1.0f}, {5, 0.5f}, {9, 1.0f}});
    EXPECT_EQ(static_cast<FX_Resonators&>(*seven).bandCount(), 7);
    std::vector<float> wide = fxtest::impulse(4096);
    run(*seven, wide);
    double difference = 0.0;
    for (std::size_t n = 0; n < 4096; ++n)
        difference = std::fmax(difference, std::fabs(wide[2 * n] - wide[2 * n + 1]));
    EXPECT_GT(difference, 1e-4);
}

TEST(Rooms, NamesAndTexts)
{
    struct Case {
        int type;
        int index;
        float value;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {kFxTypeResonators, 2, 0.0f, "Bands", "1"},
        {kFxTypeResonators, 2, 1.0f, "Bands", "7"},
        {kFxTypeResonators, 3, 0.0f, "Root", "C0"},
        {kFxTypeResonators, 4, 0.5f, "Detune", "+0 cent"},
        {kFxTypeResonators, 4, 0.0f, "Detune", "-50 cent"},
        {kFxTypeResonators, 5, 0.5f, "Spacing", "111 cent"},
        {kFxTypeResonators, 5, 0.92f, "Spacing", "Minor"},
        {kFxTypeResonators, 5, 0.96f, "Spacing", "Major"},
        {kFxTypeResonators, 6, 0.5f, "Decay", "10.0 dB/s"},
        {kFxTypeResonators, 7, 0.5f, "Low EQ", "50 %"},
        {kFxTypeResonators, 8, 0.0f, "HF Damp", "100 %"},
        {kFxTypeResonators, 9, 0.5f, "Width", "50 %"},
        {kFxTypeEarlyRef, 2, 0.5f, "Time", "62 ms"},
        {kFxTypeEarlyRef, 4, 0.75f, "High EQ", "25 %"},
        {kFxTypeOverheads, 2, 1.0f, "Time", "250 ms"},
        {kFxTypeOverheads, 5, 0.5f, "Diffusion", "50 %"},
        {kFxTypeOverheads, 6, 0.5f, "Room Size", "50 %"},
    };
    float key[2] = {-10.0f, 0.0f};
    fxtest::RigSettings settings;
    settings.key = key;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.index));
        auto fx = makeEffect(c.type, {{c.index, c.value}}, settings);
        char text[32];
        fx->getParameterName(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.name);
        fx->getParameterText(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // Key/Rel: the distance from the middle and whether it tracks.
    for (const auto& [value, text] :
        {std::pair<float, const char*>{0.5f, "0 Fix"}, {1.0f, "100 Trk"}, {0.0f, "100 Fix"}}) {
        auto fx = makeEffect(kFxTypeResonators, {{10, value}}, settings);
        char shown[32];
        fx->getParameterText(10, shown, sizeof shown);
        EXPECT_STREQ(shown, text);
    }
}

TEST(Rooms, MixZeroPassesAndMixOneAnswersWithReflections)
{
    for (const int type : {kFxTypeEarlyRef, kFxTypeOverheads, kFxTypeResonators}) {
        SCOPED_TRACE(type);
        auto dry = makeEffect(type, {{0, 0.0f}});
        const std::vector<float> input = fxtest::noise(8192);
        std::vector<float> out = input;
        run(*dry, out);
        EXPECT_TRUE(fxtest::bitIdentical(input, out));

        // Spaced resonator bands: at Spacing 0 they share one pitch and their
        // alternating inputs cancel in pairs.
        auto wet = makeEffect(type, {{0, 1.0f}, {5, 0.5f}});
        std::vector<float> response = fxtest::impulse(8192);
        run(*wet, response);
        double late = 0.0;
        for (std::size_t n = 100; n < 8192; ++n)
            late = std::fmax(late, fxtest::frameLevel(response, n));
        EXPECT_GT(late, 1e-4);
    }
}

} // namespace
