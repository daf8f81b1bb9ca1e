#include "fx/FxTestRig.h"
#include "fx/filter/FX_Filter.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using fxtest::Rig;
using fxtest::slice;

constexpr float kRate = 44100.0f;
constexpr double kPi = 3.14159265358979323846;

// Filter values that hold the cutoff still: LFO and envelope depths at their
// centre (0), a mix of 1 (the filter alone).
Rig stillFilter(float cutoff, float channels, float reso = 0.0f)
{
    return Rig(kFxTypeFilter,
        {{FX_Filter::kMix, 1.0f}, {FX_Filter::kCutoff, cutoff}, {FX_Filter::kReso, reso}, {FX_Filter::kLfoDepth, 0.5f},
            {FX_Filter::kEnvDepth, 0.5f}, {FX_Filter::kChannels, channels}});
}

// Steady-state gain of the left channel for a quiet sine (no saturation).
double sineGain(float cutoff, float channels, double hertz)
{
    Rig rig = stillFilter(cutoff, channels);
    std::vector<float> x = fxtest::sine(1.0, static_cast<float>(hertz), 0.01f);
    rig.run(x);
    const std::vector<float> settled = slice(x, 22050, 22050);
    return ormel2test::measureChannel(settled.data(), 22050, 2, 0).rms / (0.01 / std::sqrt(2.0));
}

TEST(VintageFilter, LP24FallsBy20To26DecibelsFromTwiceToFourTimesTheCutoff)
{
    for (const float channels : {0.0f, 1.0f}) {
        for (const float cutoff : {0.3f, 0.5f}) {
            // The corner of one ladder stage from the coefficient law: w from
            // the cutoff (doubled in stereo, where the ladder runs once per
            // frame instead of twice), g = w (1.8 - 0.8 w), pole 1 - 2 g.
            const bool stereo = channels > 0.5f;
            const double w = std::exp(6.9 * cutoff + 4.0) / kRate * (stereo ? 2.0 : 1.0);
            const double g = w * (1.8 - 0.8 * w);
            const double ladderRate = stereo ? kRate : 2.0 * kRate;
            const double fc = -std::log(1.0 - 2.0 * g) * ladderRate / (2.0 * kPi);
            const double drop =
                20.0 * std::log10(sineGain(cutoff, channels, 2.0 * fc) / sineGain(cutoff, channels, 4.0 * fc));
            EXPECT_GE(drop, 20.0) << "channels " << channels << " cutoff " << cutoff << " fc " << fc;
            EXPECT_LE(drop, 26.0) << "channels " << channels << " cutoff " << cutoff << " fc " << fc;
            // Well below the corner the level passes.
            EXPECT_NEAR(sineGain(cutoff, channels, fc / 8.0), 1.0, 0.2);
        }
    }
}

// Renders noise through the filter with the envelope opening it fully
// (Env Depth 1), in an envelope mode, with the key pitches given per second.
std::vector<float> renderEnvelope(float envMode, bool attachKey, const std::vector<float>& keys, float envDepth = 1.0f)
{
    Rig rig(kFxTypeFilter,
        {{FX_Filter::kMix, 1.0f}, {FX_Filter::kCutoff, 0.2f}, {FX_Filter::kLfoDepth, 0.5f},
            {FX_Filter::kEnvDepth, envDepth}, {FX_Filter::kEnvMode, envMode}, {FX_Filter::kAttack, 0.5f},
            {FX_Filter::kRelease, 0.5f}},
        kRate, attachKey);
    std::vector<float> out = fxtest::noise(static_cast<double>(keys.size()), 0.5f);
    const int second = static_cast<int>(kRate);
    for (std::size_t s = 0; s < keys.size(); ++s) {
        rig.key[0] = keys[s];
        rig.run(out.data() + 2 * s * second, second);
    }
    return out;
}

// Level above 3 kHz, where only an opened cutoff lets the noise through.
double brightness(const std::vector<float>& frames, std::size_t first, std::size_t count)
{
    const std::vector<float> part = slice(frames, first, count);
    const std::vector<double> spectrum = ormel2test::averagedSpectrum(part.data(), count, 2, 0, 1024);
    return ormel2test::spectrumBandLevel(spectrum, kRate, 3000.0, 15000.0);
}

TEST(VintageFilter, GatedEnvelopesStayClosedWithoutAKey)
{
    const float held = fxtest::keyPitch(220.0);
    const float none = fxtest::kNoKey;
    const std::vector<float> still = renderEnvelope(0.25f, true, {none, none}, 0.5f);
    struct Case {
        const char* what;
        float mode;
        bool attachKey;
        std::vector<float> keys;
    };
    const Case cases[] = {
        // "A-R" starts decaying: without a key input it never attacks.
        {"A-R, no key input", 0.25f, false, {none, none}},
        {"A-R, no key held", 0.25f, true, {none, none}},
        // A key held from the start is no new key.
        {"A-R, key held from the start", 0.25f, true, {held, held}},
        {"A-S-R, no key held", 0.5f, true, {none, none}},
    };
    for (const Case& c : cases) {
        const std::vector<float> out = renderEnvelope(c.mode, c.attachKey, c.keys);
        EXPECT_EQ(std::memcmp(out.data(), still.data(), out.size() * sizeof(float)), 0) << c.what;
    }
    // The follower does open with the same depth.
    const std::vector<float> follow = renderEnvelope(0.0f, true, {none, none});
    EXPECT_GT(brightness(follow, 22050, 22050), brightness(still, 22050, 22050) + 20.0);
}

TEST(VintageFilter, AttackReleaseRunsOncePerKey)
{
    Rig rig(kFxTypeFilter,
        {{FX_Filter::kMix, 1.0f}, {FX_Filter::kCutoff, 0.2f}, {FX_Filter::kLfoDepth, 0.5f},
            {FX_Filter::kEnvDepth, 1.0f}, {FX_Filter::kEnvMode, 0.25f}, {FX_Filter::kAttack, 0.5f},
            {FX_Filter::kRelease, 0.5f}});
    const auto* filter = dynamic_cast<const FX_Filter*>(rig.fx.get());
    ASSERT_NE(filter, nullptr);
    // One tick per block: every envelope step is seen.
    const int block = FX_Filter::kTickFrames;
    const std::vector<float> input = fxtest::noise(block / kRate);
    std::vector<float> frames;
    auto runSeconds = [&](double seconds, float key, auto&& perBlock) {
        rig.key[0] = key;
        for (int i = 0; i < static_cast<int>(seconds * kRate) / block; ++i) {
            frames = input;
            rig.run(frames);
            perBlock(filter->envelope());
        }
    };
    runSeconds(0.5, fxtest::kNoKey, [](float env) { ASSERT_EQ(env, 0.0f); });

    // A new key: one attack past 1.5, then a decay that never turns back up
    // while the key stays held.
    float peak = 0.0f;
    float previous = 0.0f;
    bool decaying = false;
    runSeconds(4.0, fxtest::keyPitch(220.0), [&](float env) {
        if (decaying) {
            EXPECT_LE(env, previous);
        }
        decaying = decaying || env < previous;
        peak = std::max(peak, env);
        previous = env;
    });
    EXPECT_GT(peak, 1.5f);
    EXPECT_LT(peak, 2.0f);
    EXPECT_TRUE(decaying);
    EXPECT_LT(previous, 0.01f);

    // Released, then the next key attacks again.
    runSeconds(0.1, fxtest::kNoKey, [](float) {});
    peak = 0.0f;
    runSeconds(1.0, fxtest::keyPitch(330.0), [&](float env) { peak = std::max(peak, env); });
    EXPECT_GT(peak, 1.5f);
}

TEST(VintageFilter, MixZeroPassesTheInputAndTheStereoCoefficientIsCapped)
{
    Rig rig(kFxTypeFilter,
        {{FX_Filter::kMix, 0.0f}, {FX_Filter::kReso, 1.0f}, {FX_Filter::kCutoff, 1.0f}, {FX_Filter::kChannels, 1.0f},
            {FX_Filter::kLfoDepth, 0.5f}, {FX_Filter::kEnvDepth, 0.5f}});
    const std::vector<float> in = fxtest::noise(0.2);
    std::vector<float> out = in;
    rig.run(out);
    EXPECT_EQ(std::memcmp(out.data(), in.data(), in.size() * sizeof(float)), 0);
    // Cutoff 1 in stereo asks for more than the cap of 0.85.
    const auto* filter = dynamic_cast<const FX_Filter*>(rig.fx.get());
    ASSERT_NE(filter, nullptr);
    EXPECT_FLOAT_EQ(filter->coefficient(), 0.85f * (1.8f - 0.8f * 0.85f));
}

TEST(VintageFilter, SampleAndHoldAlternatesItsSign)
{
    // LFO Depth below the middle selects the random LFO; 200 Hz cycles.
    Rig rig(kFxTypeFilter, {{FX_Filter::kLfoRate, 1.0f}, {FX_Filter::kLfoDepth, 0.25f}});
    const auto* filter = dynamic_cast<const FX_Filter*>(rig.fx.get());
    ASSERT_NE(filter, nullptr);
    const std::vector<float> input = fxtest::noise(FX_Filter::kTickFrames / kRate);
    float last = filter->sampleAndHold();
    int changes = 0;
    for (int i = 0; i < 4000; ++i) {
        std::vector<float> block = input;
        rig.run(block);
        const float now = filter->sampleAndHold();
        if (now != last) {
            EXPECT_TRUE((now < 0.0f) != (last < 0.0f) || last == 0.0f) << last << " -> " << now;
            EXPECT_LT(std::fabs(now), 1.0f);
            ++changes;
        }
        last = now;
    }
    // 4000 ticks at 200 Hz: 4000 * 16 / 44100 * 200 cycles.
    EXPECT_NEAR(changes, 290, 3);
}

TEST(VintageFilter, NamesAndTexts)
{
    std::unique_ptr<FX> fx(FX::create(kFxTypeFilter));
    ASSERT_NE(fx, nullptr);
    const char* const names[12] = {"Mix", "", "Cutoff", "Reso", "Mode", "LFO Rate", "LFO Depth", "Env Depth",
        "Env Mode", "Attack", "Release", "Mode"};
    char text[64];
    for (int i = 0; i < 12; ++i) {
        fx->getParameterName(i, text, sizeof text);
        EXPECT_STREQ(text, names[i]) << i;
    }
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {FX_Filter::kCutoff, 0.5f, "0.97 kHz"},
        {FX_Filter::kCutoff, 0.0f, "30.8 Hz"},
        {FX_Filter::kCutoff, 1.0f, "30.54 kHz"},
        {FX_Filter::kResponse, 0.0f, "LP24"},
        {FX_Filter::kResponse, 0.6f, "LP6 "},
        {FX_Filter::kResponse, 1.0f, "HP12"},
        {FX_Filter::kLfoRate, 0.0f, "0.05 Hz"},
        {FX_Filter::kLfoRate, 1.0f, "200.00 Hz"},
        {FX_Filter::kLfoDepth, 0.0f, "S&H 100%"},
        {FX_Filter::kLfoDepth, 0.5f, "Sine 0%"},
        {FX_Filter::kLfoDepth, 0.75f, "Sine 50%"},
        {FX_Filter::kEnvDepth, 0.0f, "-100 %"},
        {FX_Filter::kEnvDepth, 0.5f, "0 %"},
        {FX_Filter::kEnvMode, 0.0f, "Follow"},
        {FX_Filter::kEnvMode, 0.25f, "A-R"},
        {FX_Filter::kEnvMode, 1.0f, "LFO+Env"},
        {FX_Filter::kChannels, 0.5f, "Mono"},
        {FX_Filter::kChannels, 0.75f, "Stereo"},
        {FX_Filter::kReso, 0.5f, "50 %"},
    };
    for (const Case& c : cases) {
        fx->setParameter(c.index, c.value);
        fx->getParameterText(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.index << " at " << c.value;
    }
}

} // namespace
