/*
 * Checks small signal-processing blocks one at a time, each test driving its own objects sample by
 * sample or call by call. Expected values are mostly worked out by hand from the block's formula;
 * where no single value tells enough, a test looks at the energy of an impulse response or at the
 * range and mean of many draws. Bad input such as NaN, infinity, zero or negative numbers has to
 * end in a bounded result or leave the former state.
 */
#include "dsp/Allpass.h"
#include "dsp/Damping.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/GainGlide.h"
#include "dsp/OnePole.h"
#include "dsp/Random.h"
#include "dsp/TempoSync.h"
#include "parameters/kzValueDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(DelayLine, TapsReadWhatWasWrittenThatManyFramesAgo)
{
    dsp::DelayLine line;
    ASSERT_TRUE(line.allocate(8));
    for (int i = 1; i <= 20; ++i) {
        // Twenty frames in eight places go round the buffer twice, so wrapped distances are
        // covered. The bound d < i below keeps the first frames from reading places not written
        // yet.
        line.write(static_cast<float>(i));
        // The sample just written is at distance 0, the one before at 1...
        for (int d = 0; d < 8 && d < i; ++d)
            ASSERT_EQ(line.tap(d), static_cast<float>(i - d)) << "frame " << i << " distance " << d;
        line.advance();
    }
    // After the advance, distance d holds the sample written d frames ago.
    EXPECT_EQ(line.tap(1), 20.0f);
    // Seven frames back from the place to be written next lies 14; distance 0 is that place itself
    // and still holds the oldest sample, 13.
    EXPECT_EQ(line.tap(7), 14.0f);
    // Distances are held to the line.
    EXPECT_EQ(line.tap(100), line.tap(7));
    EXPECT_EQ(line.tap(-5), line.tap(0));
}

TEST(DelayLine, FractionalReadInterpolatesTowardTheOlderSample)
{
    dsp::DelayLine line;
    ASSERT_TRUE(line.allocate(16));
    for (int i = 0; i < 16; ++i)
        line.push(static_cast<float>(i * 10));
    // Distance 1 is 150, distance 2 is 140.
    EXPECT_FLOAT_EQ(line.read(1.0f), 150.0f);
    // A quarter of the way from 150 to 140: 150 - 0.25 * 10 = 147.5.
    EXPECT_FLOAT_EQ(line.read(1.25f), 147.5f);
    EXPECT_FLOAT_EQ(line.read(2.0f), 140.0f);
    // NaN reads as distance 0, so a bad delay time cannot put NaN into the signal.
    EXPECT_FLOAT_EQ(line.read(kNaN), line.tap(0));
    EXPECT_FLOAT_EQ(line.read(1e9f), line.tap(15));
    EXPECT_FLOAT_EQ(line.read(-3.0f), line.tap(0));

    // Whole frames and a fraction: a quarter between distances 2 and 3, held
    // to the line like a tap.
    EXPECT_FLOAT_EQ(line.read(2, 0.25f), 137.5f);
    // At the end of the line the fraction is dropped as well; there is no older sample to blend
    // with.
    EXPECT_FLOAT_EQ(line.read(1 << 30, 0.5f), line.tap(15));

    // Far down a long line one float cannot carry a quarter frame; the split
    // read still lands between the two neighbours.
    dsp::DelayLine longLine;
    // Between 2^22 and 2^23 neighbouring floats are 0.5 apart, so length - 3 + 0.25 would be
    // rounded. Passing frames and fraction apart keeps the quarter.
    const int length = 1 << 23;
    ASSERT_TRUE(longLine.allocate(length));
    longLine.push(8.0f);
    longLine.push(4.0f);
    // Advancing without writing ages both samples: 4 starts at distance 1 and moves length - 4
    // further. The read then gives 4 + 0.25 * (8 - 4) = 5.
    for (int i = 0; i < length - 4; ++i)
        longLine.advance();
    // 4 is now length - 3 frames old, 8 one frame older.
    EXPECT_FLOAT_EQ(longLine.read(length - 3, 0.25f), 5.0f);
}

TEST(DelayLine, AllocationKeepsMemoryWhenTheLengthStays)
{
    dsp::DelayLine line;
    EXPECT_TRUE(line.empty());
    ASSERT_TRUE(line.allocate(64, 2));
    const float* first = line.data();
    line.push(1.0f);
    line.push(2.0f);
    ASSERT_TRUE(line.allocate(64, 2));
    EXPECT_EQ(line.data(), first);
    // The memory block is kept but not its contents: the write place is back at 0 and all 66
    // values, the two extra ones included, are zero.
    EXPECT_EQ(line.writeIndex(), 0);
    for (int i = 0; i < 66; ++i)
        EXPECT_EQ(line.data()[i], 0.0f) << i;

    // A refused length also gives up the line held before, so the caller is left with an empty
    // one.
    EXPECT_FALSE(line.allocate(0));
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(line.length(), 0);

    ASSERT_TRUE(line.allocate(4));
    // An index outside the line is not wrapped, which would give 1 here.
    line.setWriteIndex(9);
    EXPECT_EQ(line.writeIndex(), 0);
    line.setWriteIndex(3);
    // The write place runs downwards, 3 to 2, and from 0 to the last index, so older samples lie
    // at higher indices.
    line.advance();
    EXPECT_EQ(line.writeIndex(), 2);
    line.setWriteIndex(0);
    line.advance();
    EXPECT_EQ(line.writeIndex(), 3);
}

TEST(Allpass, SharedBufferStepAndFirstOrderStage)
{
    float buffer[4] = {0.0f, 0.0f, 0.5f, 0.0f};
    // Reads two places on and writes at 0: y = 0.5 - 0.6 * 1 = -0.1, and 1 + 0.6 * -0.1 = 0.94 is
    // stored for later frames.
    EXPECT_FLOAT_EQ(dsp::allpassStep(buffer, 0, 2, 0.6f, 1.0f), 0.5f - 0.6f);
    EXPECT_FLOAT_EQ(buffer[0], 1.0f + 0.6f * (0.5f - 0.6f));

    // A first-order allpass keeps the energy of an impulse.
    dsp::FirstOrderAllpass stage;
    double energy = 0.0;
    // The response shrinks by a factor of 0.7 per frame, so 4000 frames hold practically all of
    // the energy.
    for (int i = 0; i < 4000; ++i) {
        const float y = stage.process(i == 0 ? 1.0f : 0.0f, -0.7f);
        energy += static_cast<double>(y) * y;
    }
    EXPECT_NEAR(energy, 1.0, 1e-5);
}

TEST(OnePole, LowpassHighpassAndDcBlocker)
{
    dsp::OnePoleLowpass low;
    dsp::OnePoleHighpass high;
    EXPECT_FLOAT_EQ(low.process(1.0f, 0.25f), 0.25f);
    // The state moves a quarter of the remaining way: 0.25 + 0.25 * (1 - 0.25) = 0.4375.
    EXPECT_FLOAT_EQ(low.process(1.0f, 0.25f), 0.4375f);
    EXPECT_FLOAT_EQ(high.process(1.0f, 0.25f), 1.0f);
    // The highpass subtracts the state from before the frame: 1 - 0 first, then 1 - 0.25.
    EXPECT_FLOAT_EQ(high.process(1.0f, 0.25f), 0.75f);
    EXPECT_FLOAT_EQ(low.process(3.0f, 1.0f), 3.0f);

    // A constant 1 decays by (1 - 250 / rate) per frame: below 0.5 after 122
    // frames at 44.1 kHz.
    dsp::DcBlocker blocker;
    blocker.setCoefficient(250.0f / 44100.0f);
    float y = 0.0f;
    // The first output is 1 with no decay yet, so the 122nd has decayed 121 times and is just
    // above one half; the call after the loop is the one that falls below.
    for (int i = 0; i < 122; ++i)
        y = blocker.process(1.0f);
    EXPECT_GT(y, 0.5f);
    EXPECT_LT(blocker.process(1.0f), 0.5f);

    // Tiny states are flushed after a block, so silence stays exactly zero.
    blocker.reset();
    blocker.process(1e-9f);
    blocker.endBlock();
    EXPECT_EQ(blocker.state(), 0.0f);
    blocker.process(0.5f);
    blocker.endBlock();
    EXPECT_NE(blocker.state(), 0.0f);
}

TEST(Damping, CoefficientLaw)
{
    EXPECT_FLOAT_EQ(dsp::dampingCoefficient(10000.0f, 90000.0f, 0.0f, 44100.0f), 1.0f - std::exp(-10000.0f / 44100.0f));
    EXPECT_FLOAT_EQ(
        dsp::dampingCoefficient(10000.0f, 90000.0f, 1.0f, 44100.0f), 1.0f - std::exp(-100000.0f / 44100.0f));
    // The second argument is a range added to the first, not an upper limit, and the amount enters
    // cubed: 0.5 gives 0.125, hence 5000 + 11875 = 16875.
    EXPECT_FLOAT_EQ(dsp::dampingCoefficient(5000.0f, 95000.0f, 0.5f, 48000.0f),
        1.0f - std::exp(-(5000.0f + 95000.0f * 0.125f) / 48000.0f));
}

TEST(GainGlide, StepsAThousandthOfTheDifferenceOrCompletesLongBlocks)
{
    dsp::GainGlide glide;
    glide.reset(0.0f);
    glide.beginBlock(1.0f, 256);
    EXPECT_FLOAT_EQ(glide.step(), 0.001f);
    for (int i = 0; i < 256; ++i)
        glide.advance();
    EXPECT_NEAR(glide.value(), 0.256f, 1e-5f);

    // A block longer than 1000 frames reaches the target within the block.
    glide.beginBlock(1.0f, 2000);
    for (int i = 0; i < 2000; ++i)
        glide.advance();
    EXPECT_NEAR(glide.value(), 1.0f, 1e-4f);

    // Within 0.001 of the target it snaps and stays.
    glide.reset(0.9995f);
    glide.beginBlock(1.0f, 64);
    EXPECT_EQ(glide.value(), 1.0f);
    EXPECT_EQ(glide.step(), 0.0f);

    // 0.0008 * 1250 = 1: up to 1250 frames the fixed fraction cannot pass the target, and from
    // 1251 on the block length sets the step.
    dsp::GainGlide drive(dsp::GainGlide::Law{0.0008f, 1250, 1e-5f});
    drive.reset(0.0f);
    drive.beginBlock(1.0f, 1250);
    EXPECT_FLOAT_EQ(drive.step(), 0.0008f);
    // The glide was not advanced, so the whole difference of 1 is still to go.
    drive.beginBlock(1.0f, 1251);
    EXPECT_FLOAT_EQ(drive.step(), 1.0f / 1251.0f);
}

TEST(TempoSync, RefusesTemposThatGiveNoFiniteBeat)
{
    dsp::TempoSync sync;
    EXPECT_FLOAT_EQ(sync.samplesPerBeat(), 22050.0f);
    sync.setSampleRate(96000.0f);
    EXPECT_FLOAT_EQ(sync.samplesPerBeat(), 48000.0f);

    // The second number is beats per sample, whose reciprocal is the beat length. 1e-45 is above
    // zero, but its reciprocal overflows a float, so it is refused too.
    const float refused[][2] = {{0.0f, 0.0f}, {-120.0f, -1.0f}, {kNaN, 0.001f}, {kInf, 0.001f}, {120.0f, 0.0f},
        {120.0f, kNaN}, {120.0f, 1e-45f}};
    for (const auto& tempo : refused) {
        EXPECT_FALSE(sync.setTempo(tempo[0], tempo[1])) << tempo[0] << " " << tempo[1];
        EXPECT_FLOAT_EQ(sync.samplesPerBeat(), 48000.0f);
        EXPECT_FLOAT_EQ(sync.bpm(), 120.0f);
    }

    EXPECT_TRUE(sync.setTempo(999.0f, 999.0f / 60.0f / 44100.0f));
    EXPECT_NEAR(sync.samplesPerBeat(), 44100.0f * 60.0f / 999.0f, 0.01f);
    EXPECT_FLOAT_EQ(sync.secondsPerBeat(), 60.0f / 999.0f);
    // A usable host tempo is no longer overridden by the default.
    sync.setSampleRate(22050.0f);
    // Before a host tempo was accepted, a new sample rate rescaled the beat for 120 bpm; now it
    // leaves the beat alone, and a later refused tempo does not bring the default back.
    EXPECT_NEAR(sync.samplesPerBeat(), 44100.0f * 60.0f / 999.0f, 0.01f);
    EXPECT_FALSE(sync.setTempo(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(sync.bpm(), 999.0f);
}

TEST(TempoSync, HalvingUntilItFitsAlwaysEnds)
{
    // An 8-beat delay at 120 bpm (4 s) in a 1.51 s line at 44.1 kHz: halved twice.
    const float samplesPerBeat = 22050.0f;
    const float line = static_cast<float>(static_cast<int>(1.51f * 44100.0f));
    // 176400 samples become 88200, still more than the roughly 66590 that fit, then 44100.
    EXPECT_FLOAT_EQ(dsp::halveToFit(samplesPerBeat / syncFactor(0.0f), line - 1.0f), 44100.0f);
    EXPECT_FLOAT_EQ(dsp::halveToFit(22050.0f, line - 1.0f), 22050.0f);

    // Halving infinity never makes it smaller, so the limit itself is the answer; NaN and negative
    // lengths give 0.
    EXPECT_EQ(dsp::halveToFit(kInf, 100.0f), 100.0f);
    EXPECT_EQ(dsp::halveToFit(kNaN, 100.0f), 0.0f);
    EXPECT_EQ(dsp::halveToFit(-5.0f, 100.0f), 0.0f);
    // A finite length is halved until it first fits, so the result lies above half the limit.
    const float fromTheTop = dsp::halveToFit(std::numeric_limits<float>::max(), 1.0f);
    EXPECT_TRUE(fromTheTop > 0.5f && fromTheTop <= 1.0f) << fromTheTop;
    EXPECT_LE(dsp::halveToFit(std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()),
        std::numeric_limits<float>::denorm_min());
    // A limit that is zero, negative, NaN or infinite gives 0 instead of a loop without end.
    EXPECT_EQ(dsp::halveToFit(5.0f, 0.0f), 0.0f);
    EXPECT_EQ(dsp::halveToFit(5.0f, -1.0f), 0.0f);
    EXPECT_EQ(dsp::halveToFit(5.0f, kNaN), 0.0f);
    EXPECT_EQ(dsp::halveToFit(5.0f, kInf), 0.0f);
}

TEST(Random15, RuntimeScaleAndIndependentStates)
{
    // Equal seeds have to give equal sequences although the draws are interleaved, which a state
    // shared between objects would break.
    dsp::Random15 a(1);
    dsp::Random15 b(1);
    dsp::Random15 c(2);
    int low = 32767;
    int high = 0;
    bool differs = false;
    double sum = 0.0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const int x = a.next();
        ASSERT_EQ(x, b.next());
        differs = differs || x != c.next();
        low = std::min(low, x);
        high = std::max(high, x);
        sum += x;
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 32767);
    // 16383.5 is the middle of 0 to 32767. For even draws the mean of 200000 strays by about 21,
    // so 150 leaves ample room.
    EXPECT_NEAR(sum / n, 16383.5, 150.0);

    dsp::Random15 r(5);
    for (int i = 0; i < 100000; ++i) {
        const float u = r.unit();
        ASSERT_TRUE(u >= 0.0f && u < 1.0f);
        const float v = r.bipolar();
        ASSERT_TRUE(v >= -1.0f && v < 1.0f);
    }
}

} // namespace
