// Pitch Shift and Detune: the shifted pitches, the window delay, the extra
// delay with its routings, and the texts.
#include "DelayRig.h"

#include "fx/delay/FX_Detune.h"
#include "fx/delay/FX_Pitch.h"
#include "tools/common/AudioMeasures.h"
#include "tools/common/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace delaytest;
using ormel2test::dominantFrequency;

struct Pitches {
    double left;
    double right;
};

// Dominant frequencies of both channels after the first second.
Pitches measure(Rig& rig, double hertz, double seconds)
{
    const std::size_t frames = static_cast<std::size_t>(seconds * 44100.0);
    const std::vector<float> out = rig.render(sine(frames, hertz));
    const std::vector<float> left = channelSlice(out, 0, 44100, frames);
    const std::vector<float> right = channelSlice(out, 1, 44100, frames);
    return {dominantFrequency(left.data(), left.size(), 1, 0, kRate),
        dominantFrequency(right.data(), right.size(), 1, 0, kRate)};
}

TEST(FxPitch, LeftAndRightShiftByUpToAnOctave)
{
    // Left 1 plays at speed 2, Right 0 at speed 0.5. The window jumps back
    // every W / |1 - speed| frames, so a sine of f comes out as lines at
    // f + k * |1 - speed| * sr / W; the shifted pitch is one of them when the
    // window spans whole periods of f.
    struct Case {
        float latency;
        double hertz;
    };
    const Case cases[] = {
        {0.0f, 2.0 * 44100.0 / 220.0}, // W = 220: f = 400.9 Hz
        {0.5066f, 440.0}, // W = trunc(0.022731 * 44100) = 1002, ten periods of 440 Hz
    };
    for (const Case& c : cases) {
        Rig rig(kFxTypePitch,
            {{FX_Pitch::kMix, 1.0f}, {FX_Pitch::kLeft, 1.0f}, {FX_Pitch::kRight, 0.0f},
                {FX_Pitch::kLatency, c.latency}});
        const Pitches p = measure(rig, c.hertz, 4.0);
        EXPECT_NEAR(p.left, 2.0 * c.hertz, 2.0 * c.hertz * 0.005) << c.latency;
        EXPECT_NEAR(p.right, 0.5 * c.hertz, 0.5 * c.hertz * 0.005) << c.latency;
    }
    // The middle plays unshifted.
    Rig rig(kFxTypePitch, {{FX_Pitch::kMix, 1.0f}});
    const Pitches p = measure(rig, 440.0, 3.0);
    EXPECT_NEAR(p.left, 440.0, 0.5);
    EXPECT_NEAR(p.right, 440.0, 0.5);
}

TEST(FxDetune, DetuneOneSpreadsTheChannelsByHalfASemitone)
{
    // r = 2^(1/24): the left plays at 2 - r, the right at 2 - 1/r.
    Rig rig(kFxTypeDetune, {{FX_Detune::kMix, 1.0f}, {FX_Detune::kDetune, 1.0f}});
    const Pitches p = measure(rig, 440.0, 6.0);
    EXPECT_NEAR(p.left, 427.1, 0.5);
    EXPECT_NEAR(p.right, 452.5, 0.5);
    EXPECT_EQ(rig.text(FX_Detune::kDetune), "50.0 cent");
}

TEST(FxDetune, DetuneZeroIsTheInputDelayedByTheWindow)
{
    struct Case {
        float latency;
        std::size_t window; // trunc((0.035 v + 0.005) * 44100)
    };
    const Case cases[] = {{0.5f, 992}, {0.0f, 220}};
    for (const Case& c : cases) {
        Rig rig(kFxTypeDetune, {{FX_Detune::kMix, 1.0f}, {FX_Detune::kDetune, 0.0f}, {FX_Detune::kLatency, c.latency}});
        ormel2test::TestSignalSettings noise;
        noise.kind = ormel2test::TestSignalSettings::Noise;
        ormel2test::TestSignalGenerator generator(noise, kRate);
        std::vector<float> input(2 * 8192);
        generator.fill(input.data(), 8192);
        const std::vector<float> out = rig.render(input, 100);
        for (std::size_t i = 0; i < 8192; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                const float expected = i >= c.window ? at(input, i - c.window, ch) : 0.0f;
                ASSERT_NEAR(at(out, i, ch), expected, 1e-6f)
                    << "frame " << i << " channel " << ch << " latency " << c.latency;
            }
        }
    }
}

TEST(FxPitch, TheExtraDelayFeedsBackByTheRouting)
{
    // Unshifted (Left and Right 0.5), Latency 0 (W = 220), Delay 1 without
    // sync: D = sr, extra delay 44100 - 110, so each pass takes W + d =
    // 44210 frames and the feedback (-0.999) adds a frame for the last output.
    constexpr std::size_t pass = 44210;
    constexpr std::size_t second = 2 * pass + 1;
    struct Case {
        float routing;
        const char* name;
        bool left, right; // echo of a left impulse at the second pass
    };
    const Case cases[] = {
        {0.0f, "L>L, L>R", true, true},
        {0.25f, "L>L, R>R", true, false},
        {0.65f, "R>L, L>R", false, true},
        {0.85f, "R>L, R>R", false, false},
    };
    for (const Case& c : cases) {
        Rig rig(kFxTypePitch,
            {{FX_Pitch::kMix, 1.0f}, {FX_Pitch::kDelay, 1.0f}, {FX_Pitch::kFeedback, 1.0f},
                {FX_Pitch::kRouting, c.routing}});
        EXPECT_EQ(rig.text(FX_Pitch::kRouting), c.name);
        const std::vector<float> out = rig.render(impulse(second + 10, 1.0f, 0.0f));
        EXPECT_EQ(firstAbove(out, 0, 0.1f, 0), static_cast<long>(pass)) << c.name;
        EXPECT_EQ(firstAbove(out, 1, 0.1f, 0), c.right ? static_cast<long>(second) : -1) << c.name;
        const bool echoes[2] = {c.left, c.right};
        for (int ch = 0; ch < 2; ++ch) {
            // The middle of Left and Right is a hair off unity speed: each
            // pass spreads the impulse by a fraction of a frame.
            float echo = 0.0f;
            for (std::size_t i = second - 1; i < second + 4; ++i)
                echo += at(out, i, ch);
            if (echoes[ch])
                EXPECT_NEAR(echo, -0.999f, 1e-3f) << c.name << " channel " << ch;
            else
                EXPECT_LT(std::fabs(echo), 1e-6f) << c.name << " channel " << ch;
        }
    }
    // "No Delay": no extra delay and no feedback.
    Rig rig(kFxTypePitch,
        {{FX_Pitch::kMix, 1.0f}, {FX_Pitch::kDelay, 1.0f}, {FX_Pitch::kFeedback, 1.0f}, {FX_Pitch::kRouting, 0.45f}});
    EXPECT_EQ(rig.text(FX_Pitch::kRouting), "No Delay");
    const std::vector<float> out = rig.render(impulse(second + 10, 1.0f, 0.0f));
    EXPECT_EQ(firstAbove(out, 0, 0.1f, 0), 220);
    EXPECT_EQ(firstAbove(out, 0, 1e-6f, 222), -1);
}

TEST(FxPitch, Texts)
{
    Rig rig(kFxTypePitch);
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {FX_Pitch::kLeft, 0.5f, "0.00"},
        {FX_Pitch::kLeft, 1.0f, "12.00"},
        {FX_Pitch::kRight, 0.0f, "-12.00"},
        {FX_Pitch::kLatency, 0.0f, "   5 ms"},
        {FX_Pitch::kLatency, 1.0f, "  40 ms"},
        {FX_Pitch::kDelay, 0.5f, "0.250 s"},
        {FX_Pitch::kFeedback, 0.5f, "50 %"},
        {FX_Pitch::kSync, 1.0f, "100 %"},
        {FX_Pitch::kDelay, 0.5f, "1/4"},
    };
    for (const Case& c : cases) {
        rig.fx->setParameter(c.index, c.value);
        EXPECT_EQ(rig.text(c.index), c.text) << c.index << " " << c.value;
    }
    const char* const names[] = {"Mix", "Sync", "Left", "Right", "Latency", "Delay", "Feedback", "Routing"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rig.name(i), names[i]);
    EXPECT_EQ(rig.name(-1), "Pitch Shift");

    Rig detune(kFxTypeDetune);
    EXPECT_EQ(detune.text(FX_Detune::kDetune), "12.5 cent");
    EXPECT_EQ(detune.text(FX_Detune::kLatency), "  22 ms");
    EXPECT_EQ(detune.name(FX_Detune::kDetune), "Detune");
    EXPECT_EQ(detune.name(FX_Detune::kLatency), "Latency");
    EXPECT_EQ(detune.name(1), "");
}

} // namespace
