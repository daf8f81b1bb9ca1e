// Delay, Long Delay, Diffuser Delay and Stereo Delay: echo frames and levels
// from the delay, balance, feedback and damping laws, and their texts.
#include "DelayRig.h"

#include "fx/delay/FX_Delay.h"
#include "fx/delay/FX_StereoDel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace delaytest;

// The line of Delay and the ducking delay: trunc(1.51 * 44100) samples; the
// unsynced delay at Delay 0.5 is (0.5 * 0.999 * 0.5 + 0.001) of N - 1.
constexpr int kLine = 66591;
constexpr int kHalfDelay = 16697; // trunc(0.25075 * 66590)
constexpr float kWet = 0.75f; // 2 m - m^2 at Mix 0.5
constexpr float kDry = 0.75f; // 1 - m^2

void expectSilentBetween(const std::vector<float>& out, std::size_t from, std::size_t to, int channel)
{
    for (std::size_t i = from; i < to; ++i)
        ASSERT_LT(std::fabs(at(out, i, channel)), 1e-6f) << "frame " << i << " channel " << channel;
}

TEST(FxDelay, DefaultsEchoAnImpulseOnBothChannels)
{
    Rig rig(kFxTypeDelay);
    const std::vector<float> out = rig.render(impulse(2 * kHalfDelay + 100));
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(at(out, 0, c), kDry, 1e-6f);
        expectSilentBetween(out, 1, kHalfDelay, c);
        EXPECT_NEAR(at(out, kHalfDelay, c), kWet, 1e-6f) << c;
        expectSilentBetween(out, kHalfDelay + 1, 2 * kHalfDelay, c);
        // Feedback 0.5: 0.995 * 0.5 of the echo comes round again.
        EXPECT_NEAR(at(out, 2 * kHalfDelay, c), kWet * 0.4975f, 1e-6f) << c;
    }
}

TEST(FxDelay, TimeAndBalanceLaws)
{
    struct Case {
        float delay, balance;
        long left, right;
        const char* delayText;
        const char* balanceText;
    };
    const Case cases[] = {
        {0.5f, 0.5f, kHalfDelay, kHalfDelay, "0.379 s", "R x 1.00"},
        {0.5f, 0.0f, 8348, kHalfDelay, "0.379 s", "L x 0.50"}, // trunc(0.5 D)
        {0.5f, 1.0f, kHalfDelay, 8348, "0.379 s", "R x 0.50"},
        {0.0f, 0.5f, 66, 66, "0.002 s", "R x 1.00"}, // 0.001 (N - 1)
        {1.0f, 0.5f, kLine - 1, kLine - 1, "1.510 s", "R x 1.00"},
    };
    for (const Case& c : cases) {
        Rig rig(kFxTypeDelay, {{FX_Delay::kDelay, c.delay}, {FX_Delay::kBalance, c.balance}});
        const std::vector<float> out = rig.render(impulse(kLine + 10));
        EXPECT_EQ(firstAbove(out, 0, 0.1f), c.left) << c.delay << " " << c.balance;
        EXPECT_EQ(firstAbove(out, 1, 0.1f), c.right) << c.delay << " " << c.balance;
        EXPECT_EQ(rig.text(FX_Delay::kDelay), c.delayText);
        EXPECT_EQ(rig.text(FX_Delay::kBalance), c.balanceText);
    }
}

TEST(FxDelay, SyncedDelaysFollowTheBeatAndHalveToFitTheLine)
{
    struct Case {
        int type;
        float delay;
        long frame;
        const char* text;
    };
    // 22050 samples per beat; Delay 1 asks for 8 beats (factor 0.125).
    const Case cases[] = {
        {kFxTypeDelay, 0.5f, 22050, "1/4"},
        {kFxTypeDelay, 1.0f, 44100, "8/4"}, // 176400 halved twice below 66590
        {kFxTypeLongDel, 1.0f, 176400, "8/4"}, // fits the 4.01 s line
        // The diffuser fills the line's first stretch: at Diffusion 0.5 its
        // size is 0.4 * 0.25 * 22050 = 2205, its last tap 827 + 623 + 1612 + 2206 = 5268 frames in.
        {kFxTypeDiffuserDel, 0.5f, 22050 - 5268, "1/4"},
        {kFxTypeStereoDel, 0.5f, 22050, "1/4"},
        {kFxTypeStereoDel, 1.0f, 44100, "8/4"}, // below 66149
        {kFxTypeDuckDelay, 0.5f, 22050, "1/4"},
    };
    for (const Case& c : cases) {
        // The ducking delay at Depth 0.5 leaves its echo at full level.
        Rig rig(c.type, {{FX_Delay::kSync, 1.0f}, {FX_Delay::kDelay, c.delay}, {7, 0.5f}});
        const std::vector<float> out = rig.render(impulse(static_cast<std::size_t>(c.frame) + 10));
        EXPECT_EQ(firstAbove(out, 0, 0.01f), c.frame) << c.type << " " << c.delay;
        EXPECT_EQ(rig.text(FX_Delay::kDelay), c.text) << c.type;
    }
}

TEST(FxDelay, HFDampLowpassesWhatEntersTheLine)
{
    Rig rig(kFxTypeDelay, {{FX_Delay::kHFDamp, 0.0f}});
    const std::vector<float> out = rig.render(impulse(kHalfDelay + 10));
    const float c = 1.0f - std::exp(-5000.0f / kRate);
    EXPECT_NEAR(at(out, kHalfDelay, 0), kWet * c, 1e-6f);
    EXPECT_NEAR(at(out, kHalfDelay + 1, 0), kWet * c * (1.0f - c), 1e-6f);
    EXPECT_EQ(rig.text(FX_Delay::kHFDamp), "100 %");
}

TEST(FxLongDel, DefaultsEchoFromTheLongLine)
{
    Rig rig(kFxTypeLongDel);
    // trunc(0.25075 * (trunc(4.01 * 44100) - 1)) = trunc(0.25075 * 176840)
    const std::vector<float> out = rig.render(impulse(44400));
    EXPECT_EQ(firstAbove(out, 0, 0.1f), 44342);
    EXPECT_NEAR(at(out, 44342, 1), kWet, 1e-6f);
    EXPECT_EQ(rig.text(FX_Delay::kDelay), "1.006 s");
    EXPECT_EQ(rig.name(-1), "Long Delay");
    EXPECT_EQ(rig.name(FX_Delay::kDiffusion), "");
}

// The diffuser is an allpass chain: it smears the echo but keeps its energy.
TEST(FxDiffuserDel, TheEchoLeavesThroughFourAllpassSteps)
{
    struct Case {
        float diffusion;
        long start; // D minus the distance of the last allpass tap
    };
    // Diffusion 0: taps one sample apart. Diffusion 1: size 0.4 D = 6678.9,
    // stages trunc(size * 0.3747, 0.2823, 0.7309, 1) + 1 each.
    const Case cases[] = {{0.0f, kHalfDelay - 4}, {1.0f, kHalfDelay - (2502 + 1885 + 4881 + 6678 + 4)}};
    for (const Case& c : cases) {
        Rig rig(kFxTypeDiffuserDel, {{FX_Delay::kDiffusion, c.diffusion}, {FX_Delay::kFeedback, 0.0f}});
        const std::vector<float> out = rig.render(impulse(8 * kHalfDelay));
        expectSilentBetween(out, 1, static_cast<std::size_t>(c.start), 0);
        // (-g)^4 of the impulse passes at once.
        EXPECT_NEAR(at(out, static_cast<std::size_t>(c.start), 0), kWet * 0.0625f, 1e-6f) << c.diffusion;
        double energy = 0.0;
        for (std::size_t i = static_cast<std::size_t>(c.start); 2 * i < out.size(); ++i)
            energy += static_cast<double>(at(out, i, 0)) * at(out, i, 0);
        EXPECT_NEAR(energy, kWet * kWet, 0.005) << c.diffusion;
    }
    Rig rig(kFxTypeDiffuserDel);
    EXPECT_EQ(rig.name(FX_Delay::kDiffusion), "Diffusion");
    EXPECT_EQ(rig.name(-1), "Diffuser Delay");
}

TEST(FxStereoDel, CrossedFeedbackPingPongsAndStraightStaysOnItsSide)
{
    // trunc(0.25075 * (trunc(1.5 * 44100) - 1))
    constexpr std::size_t d = 16586;
    {
        Rig rig(kFxTypeStereoDel, {{FX_StereoDel::kFeedback, 0.0f}});
        EXPECT_EQ(rig.text(FX_StereoDel::kFeedback), "R/L 100%");
        const std::vector<float> out = rig.render(impulse(3 * d + 10, 1.0f, 0.0f));
        // Right, left, right; each pass keeps 0.99.
        const float expected[3][2] = {{0.0f, kWet}, {kWet * 0.99f, 0.0f}, {0.0f, kWet * 0.99f * 0.99f}};
        for (std::size_t k = 0; k < 3; ++k) {
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(at(out, (k + 1) * d, c), expected[k][c], 1e-6f) << "echo " << k << " channel " << c;
        }
        expectSilentBetween(out, 1, d, 1);
        expectSilentBetween(out, 1, 2 * d, 0);
    }
    {
        // Straight, right line at half the delay: its gain per pass is the
        // square root of 0.99, so both sides lose 0.99 per D.
        Rig rig(kFxTypeStereoDel, {{FX_StereoDel::kFeedback, 1.0f}, {FX_StereoDel::kBalance, 1.0f}});
        EXPECT_EQ(rig.text(FX_StereoDel::kFeedback), "L/R 100%");
        const std::vector<float> out = rig.render(impulse(3 * d, 1.0f, 1.0f));
        constexpr std::size_t half = 8293; // trunc(0.5 * 16586.86)
        EXPECT_NEAR(at(out, d, 0), kWet, 1e-6f);
        EXPECT_NEAR(at(out, 2 * d, 0), kWet * 0.99f, 1e-6f);
        EXPECT_NEAR(at(out, half, 1), kWet, 1e-6f);
        EXPECT_NEAR(at(out, 2 * half, 1), kWet * std::sqrt(0.99f), 1e-6f);
        EXPECT_NEAR(at(out, 3 * half, 1), kWet * 0.99f, 1e-6f);
        expectSilentBetween(out, 1, d, 0);
    }
    Rig rig(kFxTypeStereoDel);
    EXPECT_EQ(rig.text(FX_StereoDel::kFeedback), "L/R 50%");
    rig.fx->setParameter(FX_StereoDel::kFeedback, 0.5f);
    EXPECT_EQ(rig.text(FX_StereoDel::kFeedback), "L/R 0%");
    EXPECT_EQ(rig.text(FX_StereoDel::kDelay), "0.376 s"); // 0.25075 * 1.5
}

TEST(FxDelayFamily, NamesFollowTheirParameters)
{
    const char* const names[] = {"Mix", "Sync", "Delay", "Feedback", "Balance", "HF Damp"};
    for (const int type : {kFxTypeDelay, kFxTypeLongDel, kFxTypeDiffuserDel, kFxTypeStereoDel}) {
        Rig rig(type);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(rig.name(i), names[i]) << type << " " << i;
        EXPECT_EQ(rig.name(7), "") << type;
        EXPECT_EQ(rig.name(12), "") << type;
    }
}

} // namespace
