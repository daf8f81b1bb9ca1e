/*
 * Checks the low-frequency oscillator shape by shape, and the curves used with it. lfoWave sets a
 * KZStrataLfo to a shape, phase and delay and returns its first value; stepLfo then advances it by
 * one control tick, so each test calls them in that order. The random generator is passed in by
 * the caller, which makes the random shapes repeatable for a given seed. Expected values come from
 * the geometry of a cycle: slopes, half cycle counts and zero crossings.
 */
#include "engine/util/KZStrataCurves.h"
#include "engine/voice/KZStrataLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kSampleRate = 44100.0f;
// One control tick is 32 samples, about 0.73 ms.
constexpr float kControlPeriod = 32.0f / kSampleRate;

float stepFor(float hertz)
{
    // Steps are counted in half cycles per tick, hence the factor 2: 3 Hz gives 2 * 3 * 32 /
    // 44100, about 0.00435.
    return 2.0f * hertz * kControlPeriod;
}

TEST(Lfo, StartValuesOfTheShapes)
{
    struct Case {
        int wave;
        float phase;
        float value;
    };
    // Phase runs from 0 to 1 over a cycle. The points sit on peaks, on zeros or inside a flat
    // half, where the value is known without calculation.
    const Case cases[] = {
        {kLfoWaveOff, 0.3f, 0.0f},
        {kLfoWaveConstant, 0.3f, 1.0f},
        {kLfoWaveSine, 0.25f, 1.0f},
        {kLfoWaveSine, 0.75f, -1.0f},
        {kLfoWaveTriangle, 0.0f, 0.0f},
        {kLfoWaveTriangle, 0.25f, 1.0f},
        {kLfoWaveTriangle, 0.75f, -1.0f},
        {kLfoWaveSawtooth, 0.0f, 1.0f},
        {kLfoWaveSawtooth, 0.5f, 0.0f},
        {kLfoWaveSquare, 0.2f, 1.0f},
        {kLfoWaveSquare, 0.7f, -1.0f},
        {kLfoWaveSampleHoldAlternate, 0.7f, -1.0f},
    };
    dsp::Random15 random;
    for (const Case& c : cases) {
        // A new oscillator for each case, so no state is carried over from the shape before.
        KZStrataLfo lfo;
        EXPECT_NEAR(lfoWave(lfo, c.phase, c.wave, 0.0f, random), c.value, 1e-6f)
            << "wave " << c.wave << " phase " << c.phase;
    }
}

TEST(Lfo, TriangleRisesFromZero)
{
    dsp::Random15 random;
    KZStrataLfo lfo;
    ASSERT_EQ(lfoWave(lfo, 0.0f, kLfoWaveTriangle, 0.0f, random), 0.0f);
    float previous = 0.0f;
    for (int i = 0; i < 10; ++i) {
        const float v = stepLfo(lfo, 0.01f, random);
        EXPECT_GT(v, previous);
        previous = v;
    }
    // Ten steps of 0.01 half cycles move the phase by 0.05; the triangle climbs 4 per cycle there,
    // which gives 0.2.
    EXPECT_NEAR(previous, 0.2f, 1e-5f);
}

TEST(Lfo, SawtoothFallsFromOneToMinusOneOverACycle)
{
    dsp::Random15 random;
    KZStrataLfo lfo;
    ASSERT_EQ(lfoWave(lfo, 0.0f, kLfoWaveSawtooth, 0.0f, random), 1.0f);
    // 0.125 is exact in binary, so 16 steps end the cycle exactly.
    float v = 1.0f;
    // The sawtooth falls by 1 per half cycle, so 15 steps of 0.125 bring it from 1 to -0.875, one
    // step short of the wrap.
    for (int i = 0; i < 15; ++i) {
        const float next = stepLfo(lfo, 0.125f, random);
        EXPECT_LT(next, v);
        v = next;
    }
    EXPECT_NEAR(v, -0.875f, 1e-6f);
    // The cycle's last step reaches -1 and wraps back to the top.
    EXPECT_NEAR(stepLfo(lfo, 0.125f, random), 1.0f, 1e-6f);
}

TEST(Lfo, DelayHoldsThePhaseForTwoTicksOf32Samples)
{
    dsp::Random15 random;
    KZStrataLfo lfo;
    // The delay is given in samples: 64 / 32 is two ticks. A sine at phase 0 is 0, so the first
    // tick that moves shows as a positive value.
    lfoWave(lfo, 0.0f, kLfoWaveSine, 64.0f, random);
    EXPECT_EQ(stepLfo(lfo, 0.1f, random), 0.0f);
    EXPECT_EQ(stepLfo(lfo, 0.1f, random), 0.0f);
    EXPECT_GT(stepLfo(lfo, 0.1f, random), 0.0f);
}

// Zero crossings of a sine stepped for ten seconds of control ticks, located
// by linear interpolation between ticks.
TEST(Lfo, SineCrossesZeroAtTheSetRate)
{
    for (const float hertz : {0.5f, 3.0f, 29.0f}) {
        dsp::Random15 random;
        KZStrataLfo lfo;
        // Starting at phase 0.1 keeps the first value clear of zero, so the start is not itself a
        // doubtful crossing.
        float previous = lfoWave(lfo, 0.1f, kLfoWaveSine, 0.0f, random);
        const int ticks = static_cast<int>(10.0f / kControlPeriod);
        std::vector<double> crossings;
        for (int t = 1; t <= ticks; ++t) {
            const float v = stepLfo(lfo, stepFor(hertz), random);
            // Zero counts as positive, so a tick landing exactly on it makes one crossing, not
            // two. With 0.2 before and -0.3 after, the crossing lies 0.4 of the way into the tick.
            if ((previous < 0.0f) != (v < 0.0f))
                crossings.push_back(t - 1 + previous / (previous - v));
            previous = v;
        }
        // At 0.5 Hz ten seconds hold about ten crossings, so nine leaves one to spare.
        ASSERT_GE(crossings.size(), 9u) << hertz;
        // The crossings enclose one half cycle fewer than their number: ten of them span nine.
        const double halfCycles = static_cast<double>(crossings.size() - 1);
        const double seconds = (crossings.back() - crossings.front()) * kControlPeriod;
        const double measured = halfCycles / (2.0 * seconds);
        EXPECT_NEAR(measured / hertz, 1.0, 0.001) << hertz << " Hz measured " << measured;
    }
}

TEST(Lfo, SampleAndHoldStaysWithinRange)
{
    dsp::Random15 random(12345);
    KZStrataLfo lfo;
    lfoWave(lfo, 0.0f, kLfoWaveSampleHoldRandom, 0.0f, random);
    // The extremes start at the opposite ends so that the first value replaces both.
    float lowest = 1.0f;
    float highest = -1.0f;
    for (int i = 0; i < 1000000; ++i) {
        const float v = stepLfo(lfo, 0.7f, random);
        ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << "step " << i << " value " << v;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // It really jumps about the whole range.
    EXPECT_LT(lowest, -0.99f);
    EXPECT_GT(highest, 0.99f);
}

TEST(Lfo, AlternateAndDriftShapes)
{
    dsp::Random15 random(7);
    KZStrataLfo lfo;
    lfoWave(lfo, 0.0f, kLfoWaveSampleHoldAlternate, 0.0f, random);
    // Each half cycle holds one value: a random 0..1 in the first half, -1 in
    // the second.
    int half = lfo.half;
    // The value a half cycle begins with; the ticks up to the next change of half must return
    // exactly this.
    float held = lfo.value;
    int halves = 0;
    for (int t = 0; t < 400; ++t) {
        const float v = stepLfo(lfo, 0.25f, random);
        if (lfo.half != half) {
            half = lfo.half;
            held = v;
            ++halves;
            // Half 0 follows the -1 half, so its value is a fresh draw.
            if (half == 0)
                EXPECT_TRUE(v >= 0.0f && v < 1.0f) << v;
            else
                EXPECT_EQ(v, -1.0f);
        }
        EXPECT_EQ(v, held);
    }
    // A step of 0.25 needs four ticks per half cycle, so 400 ticks change half 100 times.
    EXPECT_EQ(halves, 100);

    for (const int wave : {kLfoWaveRandomDrift, kLfoWaveSlowDrift}) {
        // The same oscillator is used again; lfoWave starts it afresh on the drift shape, and its
        // value is the point the first glide is measured from.
        lfoWave(lfo, 0.0f, wave, 0.0f, random);
        float previous = lfo.value;
        for (int t = 0; t < 100000; ++t) {
            const float v = stepLfo(lfo, 0.05f, random);
            ASSERT_TRUE(v >= -1.0f - 1e-5f && v <= 1.0f + 1e-5f) << wave << " " << v;
            // A glide: never a jump bigger than the step times the widest slope.
            ASSERT_LE(std::fabs(v - previous), 0.05f * 2.0f + 1e-5f);
            previous = v;
        }
    }
}

TEST(Lfo, WavesAboveNineLeaveTheValue)
{
    dsp::Random15 random;
    KZStrataLfo lfo;
    // Set before lfoWave, so a returned 0.3 proves that the value was left alone and not computed.
    lfo.value = 0.3f;
    EXPECT_EQ(lfoWave(lfo, 0.5f, 12, 0.0f, random), 0.3f);
    for (int t = 0; t < 50; ++t)
        EXPECT_EQ(stepLfo(lfo, 0.3f, random), 0.3f);
}

// Steps above one half cycle per tick (extreme synced rates times the rate
// multiplier) would make the drifts diverge; they are held to one half cycle.
TEST(Lfo, ExtremeAndInvalidStepsKeepEveryShapeBounded)
{
    // Covers steps that are too large, negative, not a number and infinite.
    const float steps[] = {
        7.7f, 1e9f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (int wave = 0; wave <= 9; ++wave) {
        for (const float step : steps) {
            dsp::Random15 random(3);
            KZStrataLfo lfo;
            lfoWave(lfo, 0.3f, wave, 0.0f, random);
            for (int t = 0; t < 10000; ++t) {
                const float v = stepLfo(lfo, step, random);
                // NaN fails both comparisons, so this also catches a step that poisons the value.
                ASSERT_TRUE(v >= -1.0f - 1e-5f && v <= 1.0f + 1e-5f)
                    << "wave " << wave << " step " << step << " tick " << t << " value " << v;
            }
        }
    }
}

TEST(Lfo, Curves)
{
    // 1 - e^-3.45 of the way in T seconds.
    const float dt = kControlPeriod;
    const float c = envRateCoefficient(0.5f, dt);
    float value = 0.0f;
    // 0.5 s is 689 ticks, after which the value should be about 0.968.
    const int ticks = static_cast<int>(std::lround(0.5f / dt));
    for (int i = 0; i < ticks; ++i)
        value += (1.0f - value) * c;
    EXPECT_NEAR(value, 1.0f - std::exp(-3.45f), 2e-3f);
    // A coefficient of 1 reaches the target in one tick. Zero, times under a microsecond and NaN
    // get it, which avoids dividing by them.
    EXPECT_EQ(envRateCoefficient(0.0f, dt), 1.0f);
    EXPECT_EQ(envRateCoefficient(0.0000009f, dt), 1.0f);
    EXPECT_EQ(envRateCoefficient(std::numeric_limits<float>::quiet_NaN(), dt), 1.0f);

    EXPECT_EQ(valueCurve(0.0f), 0.0f);
    EXPECT_EQ(valueCurve(0.25f), 3.0f);
    EXPECT_EQ(valueCurve(0.5f), 6.0f);
    // At 0.75 the exponential is about 27.9, floored to 27 and halved to 13.5. The same formula
    // would give 2.5 at 0.25, not the 3 expected above, so it does not hold for low inputs.
    EXPECT_EQ(valueCurve(0.75f), std::floor(std::exp(3.378f * 0.75f + 0.796f)) / 2.0f);
    EXPECT_EQ(valueCurve(1.0f), 32.0f);
}

} // namespace
