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

TEST(ModulatedTap, GlidesToZeroNeverReadTheWholeLine)
{
    // Write, then read (distance 0 is the frame just written), as the
    // flangers do. Gliding down to a target of 0 often rounds to a hair past
    // the write index; that must read as a delay a hair below 0, or the next
    // glide would sweep the tap through the whole line.
    dsp::DelayLine line;
    line.allocate(kLength);
    dsp::ModulatedTap tap;
    int n = 0;
    unsigned seed = 7u;
    for (int tick = 0; tick < 4000; ++tick) {
        seed = seed * 1664525u + 1013904223u;
        const float target = (tick % 2) ? static_cast<float>(seed >> 8) / 16777216.0f * 30.0f : 0.0f;
        tap.glide(target, line.writeIndex(), kLength, kTick);
        for (int i = 0; i < kTick; ++i, ++n) {
            line.push(static_cast<float>(n));
            const float value = tap.read(line.data(), kLength);
            tap.advance(kLength);
            ASSERT_GT(value, static_cast<float>(n) - 32.0f) << tick;
            ASSERT_LT(value, static_cast<float>(n) + 1e-2f) << tick;
        }
        const float delay = tap.delay(line.writeIndex(), kLength);
        ASSERT_GT(delay, -1e-3f) << tick;
        ASSERT_LT(delay, 32.0f) << tick;
    }
}

TEST(ModulatedTap, ReadAtLooksFurtherBackWithTheSameFraction)
{
    Ramp ramp;
    dsp::ModulatedTap tap;
    for (int i = 0; i < 100; ++i)
        ramp.frame(tap);
    tap.glide(3.25f, ramp.line.writeIndex(), kLength, 1);
    tap.advance(kLength);
    ramp.line.push(static_cast<float>(ramp.n++));
    // Before the next write the tap reads frame n - 3.25 and the offset
    // reads whole frames further back, wrapping round the line's end.
    const float* data = ramp.line.data();
    const float n = static_cast<float>(ramp.n);
    EXPECT_NEAR(tap.read(data, kLength), n - 3.25f, 1e-4f);
    for (const int offset : {0, 1, 10, 40, 60}) {
        EXPECT_NEAR(tap.readAt(data, kLength, offset), n - 3.25f - static_cast<float>(offset), 1e-3f) << offset;
    }
    // Offsets are held to the line.
    EXPECT_EQ(tap.readAt(data, kLength, -5), tap.readAt(data, kLength, 0));
    EXPECT_EQ(tap.readAt(data, kLength, 1000), tap.readAt(data, kLength, kLength - 1));
}

} // namespace
