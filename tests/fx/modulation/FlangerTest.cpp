// The flanger (type 30) and the step flanger (type 31).
#include "ModulationMeasures.h"

#include "fx/modulation/FX_Flanger.h"
#include "fx/modulation/FX_StepFlange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using fxtest::Rig;

constexpr float kRate = 44100.0f;

// At Mix 1 the output is -0.5 times the tap (dry 0, wet (2 - 1) / 2).
constexpr double kTapGain = -0.5;

std::vector<double> flangerDelays(Rig& rig, double seconds, int block = 256)
{
    std::vector<float> x = modtest::sawtooth(static_cast<int>(seconds * kRate));
    rig.run(x, false, block);
    return modtest::sawDelays(x, 0, kTapGain);
}

// A sawtooth longer than the renders, so its one jump is easy to skip.
constexpr int kLongSaw = 1 << 17;

std::vector<double> longSawDelays(Rig& rig, double seconds, int block = 256)
{
    std::vector<float> x = modtest::sawtooth(static_cast<int>(seconds * kRate), kLongSaw);
    rig.run(x, false, block);
    return modtest::rawDelays(x, 0, kTapGain, kLongSaw);
}

bool nearLongSawJump(std::size_t n)
{
    constexpr std::size_t kNear = 512;
    const std::size_t fromJump = n % kLongSaw;
    return fromJump < kNear || fromJump > kLongSaw - kNear;
}

TEST(Flanger, SweepRepeatsEveryCycleOfTheRate)
{
    // Pre Del 0.5 and Depth 0.5 keep sin * depth + pre-delay above zero, so
    // the delay swings once per 1 / f between 0 and 12 ms.
    for (const float rate : {0.5f, 0.75f}) {
        SCOPED_TRACE(rate);
        Rig rig(kFxTypeFlanger, {{FX_Flanger::kMix, 1.0f}, {FX_Flanger::kRate, rate}, {FX_Flanger::kFeedback, 0.0f}});
        const double period = 1.0 / (std::pow(400.0, rate) / 20.0);
        const std::vector<double> delays = flangerDelays(rig, 6.0 * period + 0.5);
        std::vector<double> filled(delays.size());
        double low = 1e9, high = -1e9;
        for (std::size_t n = 0; n < delays.size(); ++n) {
            filled[n] = std::isnan(delays[n]) ? (n ? filled[n - 1] : 0.0) : delays[n];
            if (n > 4096) {
                low = std::min(low, filled[n]);
                high = std::max(high, filled[n]);
            }
        }
        EXPECT_NEAR(low, 0.0, 1.0);
        EXPECT_NEAR(high, 0.012 * kRate, 1.0);
        const int expected = static_cast<int>(period * kRate);
        const double measured = modtest::bestLag(filled, filled, expected * 9 / 10, expected * 11 / 10);
        EXPECT_NEAR(measured / kRate, period, 0.002 * period);
    }
}

TEST(Flanger, DepthOneFromZeroNeverReadsAcrossTheLine)
{
    // Depth 1 with Pre Del 0: |sin| between 0 and 12 ms, touching zero twice
    // a cycle. The tap glides to each target; a glide that lands a hair
    // below zero must not read the delay as the whole line.
    for (const float rate : {0.3f, 0.5f, 0.77f, 1.0f}) {
        SCOPED_TRACE(rate);
        Rig rig(kFxTypeFlanger,
            {{FX_Flanger::kMix, 1.0f}, {FX_Flanger::kRate, rate}, {FX_Flanger::kDepth, 1.0f},
                {FX_Flanger::kFeedback, 0.0f}, {FX_Flanger::kPreDelay, 0.0f}});
        const std::vector<double> delays = longSawDelays(rig, 2.9);
        double high = 0.0;
        for (std::size_t n = 512; n < delays.size(); ++n) {
            if (!nearLongSawJump(n))
                high = std::max(high, delays[n]);
        }
        EXPECT_LE(high, 0.012 * kRate + 1.0);
    }
}

TEST(Flanger, FeedbackEchoesScaleByTheGain)
{
    // Depth 0 holds the delay at the pre-delay; each pass through the loop
    // scales the echo by -0.95 v (-0.7125 at the default 0.75).
    for (const float feedback : {0.0f, 0.75f, 1.0f}) {
        SCOPED_TRACE(feedback);
        Rig rig(kFxTypeFlanger,
            {{FX_Flanger::kMix, 1.0f}, {FX_Flanger::kDepth, 0.0f}, {FX_Flanger::kFeedback, feedback},
                {FX_Flanger::kPreDelay, 0.5f}});
        std::vector<float> x(2 * 4096, 0.0f);
        rig.run(x); // the tap reaches the pre-delay
        x.assign(2 * 4096, 0.0f);
        x[0] = 1.0f;
        rig.run(x);
        // The pre-delay is 264.6 frames: each echo spreads over two frames.
        // The loop adds a frame per pass: the tap feeds back at the next write.
        auto echo = [&](int k) {
            const int at = static_cast<int>(k * 264.6) + k - 1;
            double sum = 0.0;
            for (int n = at - 2; n <= at + 3; ++n)
                sum += x[2 * n];
            return sum / kTapGain;
        };
        EXPECT_NEAR(echo(1), 1.0, 1e-3);
        EXPECT_NEAR(echo(2), -0.95 * feedback, 1e-3);
        EXPECT_NEAR(echo(3), 0.95 * 0.95 * feedback * feedback, 1e-3);
    }
}

// The frames at which the step flanger's delay starts a step: the delay has
// held within 0.05 frames for at least a tick and then moves by more.
std::vector<int> stepStarts(const std::vector<double>& delays)
{
    std::vector<int> starts;
    int held = 0;
    for (std::size_t n = 1; n < delays.size(); ++n) {
        if (nearLongSawJump(n)) {
            held = 0;
        } else if (std::fabs(delays[n] - delays[n - 1]) < 0.05) {
            ++held;
        } else {
            if (held >= 64)
                starts.push_back(static_cast<int>(n));
            held = 0;
        }
    }
    return starts;
}

TEST(StepFlange, SynchronisedStepsFallOnTheSongPositionGrid)
{
    // 120 bpm and "1/16": four steps a beat, one every 0.125 s (5512.5
    // frames). Step Depth 1 moves the whole delay in steps. Each step starts
    // at a control tick next to its grid point, for short and long blocks
    // alike.
    for (const int block : {256, 1536, 37}) {
        SCOPED_TRACE(block);
        Rig rig(kFxTypeStepFlange,
            {{FX_StepFlange::kMix, 1.0f}, {FX_StepFlange::kSync, 1.0f}, {FX_StepFlange::kFeedback, 0.0f},
                {FX_StepFlange::kStepRate, 0.72f}, {FX_StepFlange::kStepDepth, 1.0f}});
        char text[32];
        rig.fx->getParameterText(FX_StepFlange::kStepRate, text, sizeof text);
        ASSERT_STREQ(text, "1/16");
        const std::vector<int> starts = stepStarts(longSawDelays(rig, 4.0, block));
        // Steps whose delay does not change (the top and bottom of the
        // sweep) are not seen; most are.
        EXPECT_GE(starts.size(), 26u);
        const double spacing = 0.125 * kRate;
        for (const int start : starts) {
            const double grid = std::round(start / spacing) * spacing;
            EXPECT_NEAR(start, grid, FX_StepFlange::kTickFrames + 1) << start;
        }
    }
}

TEST(StepFlange, FreeStepsFollowTheStepRate)
{
    // Step Rate 0.75 free: 400^0.75 / 20 = 4.47 steps a second.
    Rig rig(kFxTypeStepFlange,
        {{FX_StepFlange::kMix, 1.0f}, {FX_StepFlange::kFeedback, 0.0f}, {FX_StepFlange::kStepRate, 0.75f},
            {FX_StepFlange::kStepDepth, 1.0f}});
    char text[32];
    rig.fx->getParameterText(FX_StepFlange::kStepRate, text, sizeof text);
    EXPECT_STREQ(text, "4.47 Hz");
    const std::vector<int> starts = stepStarts(longSawDelays(rig, 4.0));
    ASSERT_GE(starts.size(), 10u);
    const double spacing = kRate / (std::pow(400.0, 0.75) / 20.0);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const double steps = (starts[i] - starts[i - 1]) / spacing;
        EXPECT_NEAR(steps, std::round(steps), 64.0 / spacing) << i;
    }
}

TEST(StepFlange, StepDepthZeroSweepsSmoothly)
{
    // Step Depth 0: offsets stay 0, the triangle sweep alone moves the delay
    // between 0 and 8 ms (Depth and Pre Del 1 at 4 ms each) once per 1 / f.
    Rig rig(kFxTypeStepFlange,
        {{FX_StepFlange::kMix, 1.0f}, {FX_StepFlange::kDepth, 1.0f}, {FX_StepFlange::kFeedback, 0.0f},
            {FX_StepFlange::kPreDelay, 1.0f}, {FX_StepFlange::kStepRate, 1.0f}});
    std::vector<float> x = modtest::sawtooth(static_cast<int>(4.0 * kRate));
    rig.run(x);
    const std::vector<double> delays = modtest::sawDelays(x, 0, kTapGain);
    double low = 1e9, high = -1e9, jump = 0.0;
    for (std::size_t n = 4096; n < delays.size(); ++n) {
        if (std::isnan(delays[n]) || std::isnan(delays[n - 1]))
            continue;
        low = std::min(low, delays[n]);
        high = std::max(high, delays[n]);
        jump = std::max(jump, std::fabs(delays[n] - delays[n - 1]));
    }
    EXPECT_NEAR(low, 0.0, 1.0);
    EXPECT_NEAR(high, 0.008 * kRate, 1.0);
    // 8 ms each way per second: 0.016 frames per frame.
    EXPECT_LT(jump, 0.05);
}

TEST(StepFlange, ATransportJumpRelocksTheSteps)
{
    // The same second of sound from beat 0 and from beat 8 (a whole number
    // of steps later) steps at the same frames; from beat 8.5 the grid
    // moves by half a beat, and so do the steps.
    auto starts = [](double startBeat) {
        Rig rig(kFxTypeStepFlange,
            {{FX_StepFlange::kMix, 1.0f}, {FX_StepFlange::kSync, 1.0f}, {FX_StepFlange::kFeedback, 0.0f},
                {FX_StepFlange::kStepRate, 0.35f}, {FX_StepFlange::kStepDepth, 1.0f}});
        // "1/4": one step per beat, every 0.5 s.
        EXPECT_FLOAT_EQ(static_cast<FX_StepFlange&>(*rig.fx).syncFactor(), 1.0f);
        rig.position = startBeat;
        return stepStarts(longSawDelays(rig, 3.0));
    };
    const std::vector<int> base = starts(0.0);
    const std::vector<int> half = starts(8.25);
    ASSERT_GE(base.size(), 4u);
    ASSERT_GE(half.size(), 4u);
    for (const int start : base) {
        const double grid = std::round(start / 22050.0) * 22050.0;
        EXPECT_NEAR(start, grid, FX_StepFlange::kTickFrames + 1) << start;
    }
    for (const int start : half) {
        // A quarter of a beat on: the grid lies 0.375 s (16537.5 frames) after each start of a beat.
        const double grid = std::round((start - 16537.5) / 22050.0) * 22050.0 + 16537.5;
        EXPECT_NEAR(start, grid, FX_StepFlange::kTickFrames + 1) << start;
    }
}

} // namespace
