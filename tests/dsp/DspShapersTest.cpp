#include "dsp/BitClip.h"
#include "dsp/GainGlide.h"
#include "dsp/RateLaw.h"
#include "dsp/Saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(BitClip, HoldsMagnitudesFromTwoUpToTwo)
{
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {0.0f, 0.0f}, {1.5f, 1.5f}, {-1.999999f, -1.999999f}, {2.0f, 2.0f}, {-2.0f, -2.0f}, {2.5f, 2.0f},
        {-3.75f, -2.0f}, {1e30f, 2.0f}, {kInf, 2.0f}, {-kInf, -2.0f}, {1e-40f, 1e-40f}, // a denormal passes
    };
    for (const Case& c : cases)
        EXPECT_EQ(dsp::clipToTwo(c.in), c.out) << c.in;
    // NaN has the top exponent bit set too: it becomes +-2.
    EXPECT_EQ(std::fabs(dsp::clipToTwo(std::numeric_limits<float>::quiet_NaN())), 2.0f);
}

TEST(Saturate, BendsThePositiveHalfUpToAQuarter)
{
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {-1.0f, -1.0f}, {0.0f, 0.0f}, {0.1f, 0.09f}, {0.25f, 0.1875f}, {0.5f, 0.25f}, {0.51f, 0.25f}, {100.0f, 0.25f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(dsp::saturatePositive(c.in), c.out) << c.in;
}

TEST(RateLaw, SpansTwentiethOfAHertzToTwentyHertz)
{
    EXPECT_NEAR(dsp::modulationRate(0.0f), 0.05f, 1e-6f);
    EXPECT_NEAR(dsp::modulationRate(0.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(dsp::modulationRate(1.0f), 20.0f, 1e-4f);
}

TEST(GainGlide, EndBlockClosesWhatFloatStepsLeaveOpen)
{
    const dsp::GainGlide::Law drive{0.0008f, 1250, 1e-5f};

    // 100 / 1251 added 1251 times to 8 misses 108 by about 1e-3 in float.
    dsp::GainGlide glide(drive);
    glide.reset(8.0f);
    glide.beginBlock(108.0f, 1251);
    for (int i = 0; i < 1251; ++i)
        glide.advance();
    EXPECT_NE(glide.value(), 108.0f);
    glide.endBlock(108.0f);
    EXPECT_EQ(glide.value(), 108.0f);

    // A remaining 0.003 steps 2.4e-6 per frame, below half the spacing of
    // floats near 108: the glide could never move again.
    glide.reset(107.997f);
    glide.beginBlock(108.0f, 256);
    const float before = glide.value();
    for (int i = 0; i < 256; ++i)
        glide.advance();
    EXPECT_EQ(glide.value(), before);
    glide.endBlock(108.0f);
    EXPECT_EQ(glide.value(), 108.0f);

    // A glide still on its way keeps going.
    glide.reset(8.0f);
    glide.beginBlock(108.0f, 256);
    for (int i = 0; i < 256; ++i)
        glide.advance();
    const float halfway = glide.value();
    glide.endBlock(108.0f);
    EXPECT_EQ(glide.value(), halfway);
    EXPECT_NEAR(halfway, 8.0f + 256 * 0.08f, 1e-3f);
}

} // namespace
