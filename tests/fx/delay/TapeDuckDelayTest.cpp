// Tape Delay and Ducking Delay: head positions, the wobble's range at every
// rate, the ducking envelope and threshold, and their texts.
#include "DelayRig.h"

#include "fx/delay/FX_DuckDelay.h"
#include "fx/delay/FX_TapeDel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace delaytest;

// Delay 0.5 without sync: a loop of (0.5 * 2.95 * 0.5 + 0.05) s = 34728.75
// samples; heads at 0 sit at 0.125 of it.
constexpr std::size_t kLoop = 34728;
constexpr std::size_t kHeadAtZero = 4341;

// The frame of the largest magnitude on either channel in from..to.
std::size_t loudestFrame(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    float level = -1.0f;
    for (std::size_t i = from; i < to; ++i) {
        const float l = std::max(std::fabs(at(out, i, 0)), std::fabs(at(out, i, 1)));
        if (l > level) {
            level = l;
            best = i;
        }
    }
    return best;
}

float loudest(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    const std::size_t i = loudestFrame(out, from, to);
    return std::max(std::fabs(at(out, i, 0)), std::fabs(at(out, i, 1)));
}

TEST(FxTapeDel, DefaultHeadsEchoAnEighthOfTheLoopLater)
{
    Rig rig(kFxTypeTapeDel);
    const std::vector<float> out = rig.render(impulse(kLoop));
    // Head 1 sounds right and head 2 left; the tape adds at most a few samples.
    const std::size_t peak = loudestFrame(out, 1, kLoop);
    EXPECT_GE(peak, kHeadAtZero);
    EXPECT_LE(peak, kHeadAtZero + 9);
    EXPECT_GT(std::fabs(at(out, peak, 0)), 0.05f);
    EXPECT_NEAR(at(out, peak, 0), at(out, peak, 1), 1e-6f);
    EXPECT_LT(loudest(out, 1, kHeadAtZero), 1e-6f);
}

TEST(FxTapeDel, HeadsThreeAndFourFeedBackEvenWhenSilent)
{
    // Heads 1 and 2 at 0.125 of the loop only sound; heads 3 and 4 at the
    // whole loop feed back and sound at Vol 3+4 (gain 2 v^2).
    for (const float volume : {0.0f, 1.0f}) {
        Rig rig(kFxTypeTapeDel,
            {{FX_TapeDel::kFeedback, 1.0f}, {FX_TapeDel::kHead3, 1.0f}, {FX_TapeDel::kHead4, 1.0f},
                {FX_TapeDel::kVol34, volume}});
        const std::vector<float> out = rig.render(impulse(kLoop + kHeadAtZero + 100));
        const float atLoop = loudest(out, kLoop - 2, kLoop + 10);
        const float fedBack = loudest(out, kLoop + kHeadAtZero - 2, kLoop + kHeadAtZero + 20);
        if (volume == 0.0f)
            EXPECT_LT(atLoop, 1e-6f);
        else
            EXPECT_GT(atLoop, 0.1f);
        EXPECT_GT(fedBack, 0.01f) << volume;
    }
}

TEST(FxTapeDel, TheWobbleStaysInsideItsRingAtEveryRate)
{
    // Vintage 1 wobbles hardest: 0.02 of the range per target, a target every
    // 256 frames, between 1 sample and 1.3 ms but never past the ring.
    struct Case {
        float rate;
        float seconds;
        float longest;
    };
    const Case cases[] = {{44100.0f, 20.0f, 0.0013f * 44100.0f}, {192000.0f, 4.0f, 0.0013f * 192000.0f},
        {384000.0f, 4.0f, 254.0f}, {768000.0f, 4.0f, 254.0f}};
    for (const Case& c : cases) {
        Rig rig(kFxTypeTapeDel, {{FX_TapeDel::kVintage, 1.0f}}, c.rate);
        auto& tape = static_cast<FX_TapeDel&>(*rig.fx);
        ASSERT_FLOAT_EQ(tape.longestWobble(), c.longest) << c.rate;
        std::vector<float> block = sine(256, 300.0, 0.5f, c.rate);
        float lowest = 1e9f, highest = 0.0f;
        const long blocks = std::lround(c.seconds * c.rate / 256.0f);
        for (long b = 0; b < blocks; ++b) {
            std::vector<float> frames = block;
            rig.run(frames);
            lowest = std::min(lowest, tape.wobbleDelay());
            highest = std::max(highest, tape.wobbleDelay());
            ASSERT_TRUE(std::isfinite(frames[0]) && std::isfinite(frames[511])) << c.rate;
        }
        EXPECT_GE(lowest, 1.0f) << c.rate;
        EXPECT_LE(highest, c.longest) << c.rate;
        if (c.longest >= 254.0f) {
            EXPECT_GT(highest, 200.0f) << "the wobble should reach the top of the ring at " << c.rate;
        }
    }
}

TEST(FxTapeDel, Texts)
{
    Rig rig(kFxTypeTapeDel);
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {FX_TapeDel::kHead1, 0.0f, "12.5 %"},
        {FX_TapeDel::kHead4, 1.0f, "100.0 %"},
        {FX_TapeDel::kDelay, 0.0f, "0.050 s"},
        {FX_TapeDel::kDelay, 1.0f, "3.000 s"},
        {FX_TapeDel::kSync, 1.0f, "ON"},
        {FX_TapeDel::kDelay, 0.5f, "1/4"},
    };
    for (const Case& c : cases) {
        rig.fx->setParameter(c.index, c.value);
        EXPECT_EQ(rig.text(c.index), c.text) << c.index << " " << c.value;
    }
    EXPECT_EQ(rig.name(FX_TapeDel::kVintage), "Vintage");
    EXPECT_EQ(rig.name(FX_TapeDel::kPan34), "Pan 3+4");
    EXPECT_EQ(rig.name(FX_TapeDel::kVol34), "Vol 3+4");
}

// Echo level of the ducking delay on a loud 440 Hz sine (both channels at
// full scale), second 1 to 2, Mix 1 so that only the echo sounds.
double duckedEchoRms(float depth, bool keyHeld)
{
    Rig rig(kFxTypeDuckDelay, {{FX_DuckDelay::kMix, 1.0f}, {FX_DuckDelay::kDepth, depth}}, kRate, keyHeld);
    rig.key[0] = std::log(440.0f * 0.061156098f);
    const std::vector<float> out = rig.render(sine(2 * 44100, 440.0, 1.0f));
    const std::vector<float> tail = channelSlice(out, 0, 44100, 2 * 44100);
    double sum = 0.0;
    for (const float x : tail)
        sum += static_cast<double>(x) * x;
    return std::sqrt(sum / static_cast<double>(tail.size()));
}

TEST(FxDuckDelay, DepthOneKeepsTheEchoFortyDecibelsDownUnderALoudInput)
{
    for (const bool keyHeld : {false, true}) {
        const double open = duckedEchoRms(0.5f, keyHeld);
        const double ducked = duckedEchoRms(1.0f, keyHeld);
        ASSERT_GT(open, 0.1) << keyHeld;
        EXPECT_LT(20.0 * std::log10(ducked / open), -40.0) << "key held " << keyHeld;
    }
}

TEST(FxDuckDelay, DuckGainFallsAtTheAttackRateAndReturnsAtTheRelease)
{
    Rig rig(kFxTypeDuckDelay, {{FX_DuckDelay::kDepth, 1.0f}});
    auto& duck = static_cast<FX_DuckDelay&>(*rig.fx);
    EXPECT_FLOAT_EQ(duck.echoGain(), 1.0f);
    // 10 ms of a loud input: g = e^(-e^5 * 0.01) at Attack 0.
    std::vector<float> loud(2 * 441, 0.5f);
    rig.run(loud, 441);
    const double attacked = std::exp(-std::exp(5.0) * 0.01);
    EXPECT_NEAR(duck.echoGain(), attacked, 1e-4);
    // 100 ms of silence: back towards 1 by e^(-e^4 * 0.1) of the distance.
    std::vector<float> quiet(2 * 4410, 0.0f);
    rig.run(quiet, 441);
    EXPECT_NEAR(duck.echoGain(), 1.0 - (1.0 - attacked) * std::exp(-std::exp(4.0) * 0.1), 1e-4);
}

TEST(FxDuckDelay, TheThresholdFollowsTheHeldKey)
{
    enum Key { kNoInput, kNoKey, kHeld };
    struct Case {
        Key key;
        float level; // per channel; the detector hears their sum
        bool ducks;
    };
    // Thresh 0 is "Auto": 0.03, times 10 with no key held, times 0.1 with one.
    const Case cases[] = {{kNoInput, 0.01f, false}, {kNoInput, 0.02f, true}, {kNoKey, 0.1f, false},
        {kNoKey, 0.2f, true}, {kHeld, 0.001f, false}, {kHeld, 0.002f, true}};
    for (const Case& c : cases) {
        Rig rig(kFxTypeDuckDelay, {{FX_DuckDelay::kDepth, 1.0f}}, kRate, c.key != kNoInput);
        rig.key[0] = c.key == kHeld ? std::log(220.0f * 0.061156098f) : -10.0f;
        std::vector<float> input(2 * 4410, c.level);
        rig.run(input);
        const float g = static_cast<FX_DuckDelay&>(*rig.fx).echoGain();
        if (c.ducks)
            EXPECT_LT(g, 0.01f) << c.key << " " << c.level;
        else
            EXPECT_FLOAT_EQ(g, 1.0f) << c.key << " " << c.level;
    }
}

TEST(FxDuckDelay, Texts)
{
    Rig rig(kFxTypeDuckDelay);
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {FX_DuckDelay::kThreshold, 0.005f, "Auto"},
        {FX_DuckDelay::kThreshold, 1.0f, "0.0 dB"},
        {FX_DuckDelay::kThreshold, 0.5f, "-18.1 dB"},
        {FX_DuckDelay::kDepth, 0.3f, "Gate40%"},
        {FX_DuckDelay::kDepth, 0.7f, "Duck40%"},
        {FX_DuckDelay::kDepth, 0.5f, "Duck0%"},
        {FX_DuckDelay::kDelay, 0.5f, "0.379 s"},
        {FX_DuckDelay::kBalance, 0.0f, "L x 0.50"},
        {FX_DuckDelay::kHFDamp, 1.0f, "0 %"},
    };
    for (const Case& c : cases) {
        rig.fx->setParameter(c.index, c.value);
        EXPECT_EQ(rig.text(c.index), c.text) << c.index << " " << c.value;
    }
    const char* const names[] = {
        "Mix", "Sync", "Delay", "Feedback", "Balance", "Lo Damp", "HF Damp", "Depth", "Thresh", "Attack", "Release"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(rig.name(i), names[i]);
}

} // namespace
