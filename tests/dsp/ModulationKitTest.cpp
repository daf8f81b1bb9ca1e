#include "dsp/LfoPhase.h"
#include "dsp/LinearRamp.h"
#include "dsp/TwoIntegratorFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(LinearRamp, ReachesEachTargetOnTheTicksLastFrame)
{
    dsp::LinearRamp ramp;
    ramp.reset(1.0f);
    ramp.setTarget(0.5f, 4);
    const float expected[] = {0.875f, 0.75f, 0.625f, 0.5f, 0.375f};
    for (const float e : expected)
        EXPECT_EQ(ramp.next(), e); // and on past it until the next target
    ramp.setTarget(0.375f, 32);
    EXPECT_EQ(ramp.step(), 0.0f);
    EXPECT_EQ(ramp.next(), 0.375f);
}

TEST(LfoPhase, WrapsByOnePeriodAndStaysBounded)
{
    struct Case {
        float phase, top, period, expected;
    };
    const Case cases[] = {
        {1.5f, 2.0f, 2.0f, 1.5f}, // below the top: untouched
        {2.0f, 2.0f, 2.0f, 2.0f}, // at the top: untouched
        {2.25f, 2.0f, 2.0f, 0.25f}, // one period back
        {1.25f, 1.0f, 2.0f, -0.75f}, // a phase in -1..1
        {9.5f, 2.0f, 2.0f, 1.5f}, // more than a period above: still at or below the top
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(dsp::wrapPhase(c.phase, c.top, c.period), c.expected) << c.phase;
    // A single subtraction, rounding and all, for the usual step.
    const float phase = 6.2831853f + 0.0123f;
    EXPECT_EQ(dsp::wrapPhase(phase, 6.2831853f, 6.2831853f), phase - 6.2831853f);
    const float huge = dsp::wrapPhase(3e30f, 2.0f, 2.0f);
    EXPECT_LE(huge, 2.0f);
    EXPECT_TRUE(std::isnan(dsp::wrapPhase(std::numeric_limits<float>::quiet_NaN(), 2.0f, 2.0f)));

    EXPECT_EQ(dsp::triangleFold(0.0f), 0.0f);
    EXPECT_EQ(dsp::triangleFold(0.25f), 0.25f);
    EXPECT_EQ(dsp::triangleFold(1.0f), 1.0f);
    EXPECT_EQ(dsp::triangleFold(1.75f), 0.25f);
    EXPECT_EQ(dsp::triangleFold(2.0f), 0.0f);
}

TEST(TwoIntegratorFilter, SplitsIntoLowAndHighBands)
{
    // A small coefficient: DC ends up in the low band, and a tone far above
    // the split (c sr / 2 pi, about 700 Hz here) mostly in the high band.
    const float rate = 44100.0f;
    const float c = dsp::TwoIntegratorFilter::stableCoefficient(4400.0f / rate);
    dsp::TwoIntegratorFilter dc;
    float high = 0.0f;
    for (int n = 0; n < 20000; ++n)
        high = dc.process(1.0f, c);
    EXPECT_NEAR(dc.low(), 1.0f, 1e-4f);
    EXPECT_NEAR(high, 0.0f, 1e-4f);

    dsp::TwoIntegratorFilter tone;
    double lowPower = 0.0, highPower = 0.0;
    for (int n = 0; n < 44100; ++n) {
        const float x = std::sin(2.0f * 3.1415927f * 10000.0f * static_cast<float>(n) / rate);
        const float h = tone.process(x, c);
        if (n >= 4410) {
            lowPower += static_cast<double>(tone.low()) * tone.low();
            highPower += static_cast<double>(h) * h;
        }
    }
    EXPECT_LT(lowPower, 0.01 * highPower);
}

TEST(TwoIntegratorFilter, CoefficientsAreHeldWhereTheLoopIsStable)
{
    EXPECT_EQ(dsp::TwoIntegratorFilter::stableCoefficient(0.25f), 0.25f);
    EXPECT_EQ(dsp::TwoIntegratorFilter::stableCoefficient(-1.0f), 0.0f);
    EXPECT_EQ(dsp::TwoIntegratorFilter::stableCoefficient(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // 44000 / 22050 would ring up without bound; held to 1, the low band is
    // the input itself.
    const float c = dsp::TwoIntegratorFilter::stableCoefficient(44000.0f / 22050.0f);
    EXPECT_EQ(c, 1.0f);
    dsp::TwoIntegratorFilter filter;
    unsigned seed = 1u;
    for (int n = 0; n < 100000; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const float x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        filter.process(x, c);
        ASSERT_NEAR(filter.low(), x, 1e-5f) << n;
    }
}

TEST(TwoIntegratorFilter, TheBandPeaksAtTheSplitAndFlushesWhenTiny)
{
    // The first integrator carries a band around the split (c sr / 2 pi,
    // about 700 Hz here): a tone there is far stronger in it than one a
    // decade below or above.
    const float rate = 44100.0f;
    const float c = 4400.0f / rate;
    auto bandLevel = [&](float hertz) {
        dsp::TwoIntegratorFilter filter;
        double power = 0.0;
        for (int n = 0; n < 44100; ++n) {
            filter.process(std::sin(2.0f * 3.1415927f * hertz * static_cast<float>(n) / rate), c);
            if (n >= 4410)
                power += static_cast<double>(filter.band()) * filter.band();
        }
        return power;
    };
    const double atSplit = bandLevel(700.0f);
    EXPECT_GT(atSplit, 30.0 * bandLevel(70.0f));
    EXPECT_GT(atSplit, 30.0 * bandLevel(7000.0f));

    // Ringing out into silence, the states reach exactly zero once flushed
    // after each block instead of decaying through denormals.
    dsp::TwoIntegratorFilter filter;
    filter.process(1.0f, c);
    int blocks = 0;
    for (; blocks < 2000 && (filter.band() != 0.0f || filter.low() != 0.0f); ++blocks) {
        for (int n = 0; n < 256; ++n)
            filter.process(0.0f, c);
        filter.flush();
    }
    EXPECT_LT(blocks, 2000);
    EXPECT_EQ(filter.band(), 0.0f);
    EXPECT_EQ(filter.low(), 0.0f);
}

} // namespace
