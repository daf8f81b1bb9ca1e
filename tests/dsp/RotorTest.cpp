#include "dsp/Rotor.h"
#include "dsp/LfoPhase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(WrapAngle, BringsAnglesIntoTheRangeEitherWay)
{
    struct Case {
        float angle, bottom, period, expected;
    };
    const Case cases[] = {
        {0.5f, -1.0f, 2.0f, 0.5f}, // inside: untouched
        {-1.0f, -1.0f, 2.0f, -1.0f}, // the bottom belongs to the range
        {1.0f, -1.0f, 2.0f, -1.0f}, // the top does not
        {1.25f, -1.0f, 2.0f, -0.75f},
        {-1.25f, -1.0f, 2.0f, 0.75f}, // turning backwards
        {16.0f, 0.0f, 16.0f, 0.0f},
        {-0.5f, 0.0f, 16.0f, 15.5f},
        {37.0f, 0.0f, 16.0f, 5.0f}, // more than a period off
        {-37.0f, 0.0f, 16.0f, 11.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(dsp::wrapAngle(c.angle, c.bottom, c.period), c.expected) << c.angle;
    // Just below the bottom, where adding the period rounds up to the top.
    const float edge = dsp::wrapAngle(-1e-7f, 0.0f, 16.0f);
    EXPECT_GE(edge, 0.0f);
    EXPECT_LT(edge, 16.0f);
    for (const float huge : {3e30f, -3e30f, std::numeric_limits<float>::infinity()}) {
        const float a = dsp::wrapAngle(huge, -2.0f, 4.0f);
        EXPECT_GE(a, -2.0f) << huge;
        EXPECT_LT(a, 2.0f) << huge;
    }
    EXPECT_TRUE(std::isnan(dsp::wrapAngle(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f)));
}

TEST(Rotor, SpinsUpAtItsAccelerationThenDithersAboutTheTarget)
{
    dsp::Rotor rotor;
    rotor.acceleration = 0.001f;
    rotor.target = 0.1f;
    // 0.1 / 0.001 ticks to reach the target; the angle covers the ramp's
    // area, 0.001 * (1 + 2 + ... + 100) = 5.05 units, two and a half turns
    // of a 2-unit period from -1.
    rotor.angle = -1.0f;
    for (int n = 0; n < 100; ++n)
        rotor.tick(-1.0f, 2.0f);
    EXPECT_NEAR(rotor.speed, 0.1f, 1e-5f);
    EXPECT_NEAR(rotor.angle, -1.0f + 5.05f - 4.0f, 1e-3f);
    for (int n = 0; n < 1000; ++n) {
        rotor.tick(-1.0f, 2.0f);
        ASSERT_NEAR(rotor.speed, 0.1f, 0.0011f);
        ASSERT_GE(rotor.angle, -1.0f);
        ASSERT_LT(rotor.angle, 1.0f);
    }

    // Braked to a stop it dithers about zero, sometimes backwards, and the
    // angle still stays in range however long that goes on.
    rotor.target = 0.0f;
    rotor.speed = -0.004f;
    rotor.acceleration = 0.007f; // 0.003, -0.004, ...: drifts backwards
    for (int n = 0; n < 100000; ++n) {
        rotor.tick(0.0f, 16.0f);
        ASSERT_GE(rotor.angle, 0.0f) << n;
        ASSERT_LT(rotor.angle, 16.0f) << n;
    }
}

TEST(Rotor, CoastingMovesTheSpeedPartWayAndTurnsByTheTicks)
{
    dsp::Rotor rotor;
    rotor.speed = 0.1f;
    rotor.target = 0.5f;
    rotor.angle = 0.0f;
    // Speed 0.1 + 0.25 * 0.4 = 0.2 per tick for 8 ticks: 1.6 units.
    rotor.coast(8.0f, 0.25f, -1.0f, 2.0f);
    EXPECT_FLOAT_EQ(rotor.speed, 0.2f);
    EXPECT_FLOAT_EQ(rotor.angle, 1.6f - 2.0f);
}

} // namespace
