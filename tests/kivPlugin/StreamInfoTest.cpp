/*
 * Pins down how kzStreamInfo keeps the sample rate, the tempo and the two beat values derived from
 * them in step. setSampleRate and setTempo recompute samples per beat as rate * 60 / tempo, and
 * beats per sample as its inverse, while storeTempo changes the tempo alone. advance then turns a
 * number of samples into beats and adds them to the song position.
 */
#include "kivPlugin/contracts/kzStreamInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(StreamInfo, StartsAt44100HzAnd120BeatsPerMinute)
{
    kzStreamInfo info;
    EXPECT_EQ(info.getSampleRate(), 44100.0f);
    EXPECT_EQ(info.getMaxBlockSize(), 8192);
    EXPECT_EQ(info.getNumInputs(), 2);
    EXPECT_EQ(info.getNumOutputs(), 2);
    EXPECT_EQ(info.getSongPosition(), 0.0);
    EXPECT_EQ(info.getBarOffset(), 0.0);
    EXPECT_EQ(info.getBarLength(), 4.0);
    EXPECT_EQ(info.getTempo(), 120.0);
    EXPECT_DOUBLE_EQ(info.getSamplesPerBeat(), 22050.0);
    EXPECT_DOUBLE_EQ(info.getBeatsPerSample() * info.getSamplesPerBeat(), 1.0);
    EXPECT_FALSE(info.isPlaying());
    EXPECT_FALSE(info.isOffline());
    EXPECT_EQ(info.getReservedPointer1(), nullptr);
    EXPECT_EQ(info.getReservedPointer2(), nullptr);
    EXPECT_EQ(info.queryInterface(1), &info);
    EXPECT_EQ(info.queryInterface(2), nullptr);
}

TEST(StreamInfo, SampleRateAndTempoDriveTheBeatValues)
{
    kzStreamInfo info;
    info.setSampleRate(48000.0f);
    EXPECT_EQ(info.getTempo(), 120.0);
    EXPECT_DOUBLE_EQ(info.getSamplesPerBeat(), 24000.0);

    EXPECT_TRUE(info.setTempo(90.0));
    // 48000 * 60 / 90 = 32000.
    EXPECT_DOUBLE_EQ(info.getSamplesPerBeat(), 32000.0);
    EXPECT_DOUBLE_EQ(info.getBeatsPerSample(), 90.0 / 60.0 / 48000.0);
}

TEST(StreamInfo, SettingTheStoredTempoAnswersFalseButRecomputes)
{
    kzStreamInfo info;
    // Plants two wrong derived values, so that the recomputation shows although the tempo stays at
    // 120.
    info.setBeatsPerSample(0.5);
    info.setSamplesPerBeat(2.0);
    EXPECT_FALSE(info.setTempo(120.0));
    EXPECT_DOUBLE_EQ(info.getSamplesPerBeat(), 22050.0);
    EXPECT_DOUBLE_EQ(info.getBeatsPerSample(), 1.0 / 22050.0);
}

TEST(StreamInfo, StoreTempoLeavesTheDerivedValues)
{
    kzStreamInfo info;
    info.storeTempo(60.0);
    EXPECT_EQ(info.getTempo(), 60.0);
    EXPECT_DOUBLE_EQ(info.getSamplesPerBeat(), 22050.0);
    // The next sample rate change brings them in line with the stored tempo.
    info.setSampleRate(44100.0f);
    // The rate was 44100 already, so setting an equal rate recomputes as well: 44100 * 60 / 60.
    EXPECT_DOUBLE_EQ(info.getSamplesPerBeat(), 44100.0);
}

TEST(StreamInfo, AdvanceMovesTheSongPositionByBeats)
{
    kzStreamInfo info;
    info.setSongPosition(3.0);
    info.advance(22050);
    EXPECT_DOUBLE_EQ(info.getSongPosition(), 4.0);
    // 11025 samples are half a beat of 22050, and a negative count moves back: 4.0 - 0.5.
    info.advance(-11025);
    EXPECT_DOUBLE_EQ(info.getSongPosition(), 3.5);
}

TEST(StreamInfo, UnusableRatesAndTemposKeepTheLastValidValue)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with everything, so a plain "not above zero is bad" and "at or below zero
    // is bad" differ for it.
    for (const double bad : {0.0, -0.0, -120.0, inf, -inf, nan}) {
        SCOPED_TRACE(bad);
        kzStreamInfo info;
        info.setSampleRate(48000.0f);

        EXPECT_FALSE(info.setTempo(bad));
        info.storeTempo(bad);
        info.setSampleRate(static_cast<float>(bad));

        EXPECT_EQ(info.getSampleRate(), 48000.0f);
        EXPECT_EQ(info.getTempo(), 120.0);
        EXPECT_DOUBLE_EQ(info.getSamplesPerBeat(), 24000.0);
        // At 48000 Hz and 120 beats per minute this is one beat, so beats per sample is intact
        // too.
        info.advance(24000);
        EXPECT_DOUBLE_EQ(info.getSongPosition(), 1.0);
    }
}

} // namespace
