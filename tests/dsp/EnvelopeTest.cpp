#include "dsp/Envelope.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

TEST(Envelope, StereoPeakIsTheLargerMagnitude)
{
    EXPECT_EQ(dsp::stereoPeak(0.25f, -0.5f), 0.5f);
    EXPECT_EQ(dsp::stereoPeak(-0.75f, 0.5f), 0.75f);
    EXPECT_EQ(dsp::stereoPeak(-0.0f, 0.0f), 0.0f);
}

TEST(Envelope, FollowerRisesWithAttackAndFallsWithRelease)
{
    dsp::EnvelopeFollower follower;
    // Rising: a quarter of the way per frame toward 1.
    EXPECT_FLOAT_EQ(follower.process(1.0f, 0.25f, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(follower.process(1.0f, 0.25f, 0.5f), 0.4375f);
    // Falling: half the way toward 0.
    EXPECT_FLOAT_EQ(follower.process(0.0f, 0.25f, 0.5f), 0.21875f);
    // An equal level is no rise: the release coefficient moves nothing.
    EXPECT_FLOAT_EQ(follower.process(0.21875f, 1.0f, 0.5f), 0.21875f);

    // Silence takes the state down; the flush ends it before it turns denormal.
    for (int i = 0; i < 40; ++i)
        follower.process(0.0f, 0.25f, 0.5f);
    EXPECT_GT(follower.state, 0.0f);
    EXPECT_LT(follower.state, 1e-8f);
    follower.flush();
    EXPECT_EQ(follower.state, 0.0f);
    follower.state = 2e-8f;
    follower.flush();
    EXPECT_EQ(follower.state, 2e-8f);
}

TEST(Envelope, DecayingPeakJumpsUpAndDecaysByItsFactor)
{
    dsp::DecayingPeak peak;
    EXPECT_EQ(peak.process(0.5f, 0.9f), 0.5f);
    EXPECT_FLOAT_EQ(peak.process(0.1f, 0.9f), 0.45f);
    EXPECT_FLOAT_EQ(peak.process(0.45f, 0.9f), 0.405f); // not above: decays
    EXPECT_EQ(peak.process(0.8f, 0.9f), 0.8f);
    for (int i = 0; i < 200; ++i)
        peak.process(0.0f, 0.9f);
    EXPECT_LT(peak.state, 1e-8f);
    peak.flush();
    EXPECT_EQ(peak.state, 0.0f);
    peak.process(0.3f, 0.9f);
    peak.reset();
    EXPECT_EQ(peak.state, 0.0f);
}

} // namespace
