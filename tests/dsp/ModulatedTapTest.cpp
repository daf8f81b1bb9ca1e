#include "dsp/ModulatedTap.h"
#include "dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int kLength = 64;
constexpr int kTick = 16;

// A line that holds the frame number as its sample, so a read at delay d
// answers n - d (before frame n's write).
struct Ramp {
    Ramp() { line.allocate(kLength); }

    // One frame: read the tap, advance it, write n.
    float frame(dsp::ModulatedTap& tap)
    {
        const float value = tap.read(line.data(), kLength);
        tap.advance(kLength);
        line.push(static_cast<float>(n));
        ++n;
        return value;
    }

    dsp::DelayLine line;
    int n = 0;
};

TEST(ModulatedTap, GlideReachesTheTargetAtTheEndOfTheTick)
{
    Ramp ramp;
    dsp::ModulatedTap tap;
    for (int i = 0; i < 200; ++i)
        ramp.frame(tap); // distance 0 reads the oldest sample: fill the line first
    const float targets[] = {5.0f, 12.5f, 12.5f, 3.25f, 40.0f, 7.0f};
    float previous = tap.delay(ramp.line.writeIndex(), kLength);
    for (const float target : targets) {
        tap.glide(target, ramp.line.writeIndex(), kLength, kTick);
        for (int i = 0; i < kTick; ++i) {
            const float delay = tap.delay(ramp.line.writeIndex(), kLength);
            const float value = ramp.frame(tap);
            // The interpolated read is the sample delay frames back.
            ASSERT_NEAR(value, static_cast<float>(ramp.n - 1) - delay, 1e-3f) << target << " frame " << i;
            // The read index only moves down: a delay grows by one frame per
            // frame at most.
            const float now = tap.delay(ramp.line.writeIndex(), kLength);
            ASSERT_LE(now - previous, 1.0f + 1e-4f);
            previous = now;
        }
        const float reached = tap.delay(ramp.line.writeIndex(), kLength);
        if (target != 40.0f)
            EXPECT_NEAR(reached, target, 1e-3f) << target;
        else
            EXPECT_NEAR(reached, 3.25f + kTick, 1e-3f); // out of reach: rising as fast as it can
    }
}

TEST(ModulatedTap, ReadAtTheLastIndexInterpolatesWithTheFirst)
{
    dsp::DelayLine line;
    line.allocate(4);
    float* data = line.data();
    data[0] = 10.0f;
    data[3] = 20.0f;
    dsp::ModulatedTap tap;
    // From read index 0 and write index 0 a target of 0.5 over one frame is
    // a step of -0.5: the tap moves down to index 3 with fraction 0.5.
    tap.glide(0.5f, 0, 4, 1);
    EXPECT_EQ(tap.step(), -0.5f);
    tap.advance(4);
    EXPECT_EQ(tap.readIndex(), 3);
    EXPECT_EQ(tap.fraction(), 0.5f);
    EXPECT_EQ(tap.read(data, 4), 15.0f);
}

TEST(ModulatedTap, UnusableTargetsKeepTheTapBounded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float target : {nan, inf, -inf, -1e30f}) {
        SCOPED_TRACE(target);
        Ramp ramp;
        dsp::ModulatedTap tap;
        tap.glide(target, ramp.line.writeIndex(), kLength, kTick);
        EXPECT_TRUE(std::isfinite(tap.step()));
        EXPECT_GE(tap.step(), -static_cast<float>(kLength));
        for (int i = 0; i < kTick; ++i)
            EXPECT_TRUE(std::isfinite(ramp.frame(tap)));
        EXPECT_GE(tap.readIndex(), 0);
        EXPECT_LT(tap.readIndex(), kLength);
    }
}

} // namespace
