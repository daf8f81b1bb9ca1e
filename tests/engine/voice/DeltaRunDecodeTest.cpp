// The 8-bit delta decoder of a run in integer sums against the frame by
// frame decoder: wherever it takes the run it must give the same bits, and
// it must leave to the frame by frame decoder what its sums cannot carry.

#include "engine/voice/DeltaRunDecode.h"

#include "support/StrataPartRig.h"
#include "tools/common/ContentItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kMaxFrames = 256;

struct Decoded {
    std::vector<float> frames;
    float value[2] = {};
    float delta[2] = {};
    int shift[2] = {};
};

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <int Channels> bool decode(const KZStrataSampleReader& r, int due, bool exact, Decoded& out)
{
    out.frames.assign((kMaxFrames + 2) * Channels, 0.0f);
    if (exact)
        return strata::decodeExact<Channels>(r, due, out.frames.data(), out.value, out.delta, out.shift);
    strata::decodeStepped<Channels>(r, due, out.frames.data(), out.value, out.delta, out.shift);
    return true;
}

// Whether the integer decoder took the run, having checked that it then
// agrees with the frame by frame one in every frame and in the state after.
template <int Channels> bool takenAndAgreeing(const KZStrataSampleReader& r, int due)
{
    Decoded exact, stepped;
    decode<Channels>(r, due, false, stepped);
    if (!decode<Channels>(r, due, true, exact))
        return false;
    for (int k = 0; k < (due + 2) * Channels; ++k)
        EXPECT_TRUE(sameBits(exact.frames[k], stepped.frames[k])) << "frame value " << k;
    for (int c = 0; c < Channels; ++c) {
        EXPECT_TRUE(sameBits(exact.value[c], stepped.value[c])) << "channel " << c;
        EXPECT_TRUE(sameBits(exact.delta[c], stepped.delta[c])) << "channel " << c;
        EXPECT_EQ(exact.shift[c], stepped.shift[c]) << "channel " << c;
    }
    return true;
}

KZStrataSampleReader readerOver(
    const std::vector<std::uint8_t>& bytes, int channels, int shift, float value, float delta)
{
    KZStrataSampleReader r;
    r.data = bytes.data();
    r.step = channels;
    r.end = static_cast<int>(bytes.size());
    for (int c = 0; c < channels; ++c) {
        r.shift[c] = shift;
        r.value[c] = value;
        r.delta[c] = delta;
    }
    return r;
}

TEST(DeltaRunDecode, AnEncodedSignalDecodesToTheSameBitsInEveryRunLength)
{
    for (const int channels : {1, 2}) {
        const std::vector<float> signal = ormel2test::noiseFrames(4000 * channels, 0.9f, 11);
        const ormel2test::Bytes block = ormel2test::sampleDelta8Item(signal, channels, 6000);
        // The data follows the 16-byte header and 64 decoder states per channel.
        const std::vector<std::uint8_t> data(block.begin() + 16 + 256 * channels, block.end());
        const int end = static_cast<int>(data.size());
        for (int due : {0, 1, 3, 31, 256}) {
            for (int at = 0, runs = 0; at + due * channels < end && runs < 40; at += 37 * channels, ++runs) {
                // The reader's state at frame at, decoded frame by frame from the start.
                KZStrataSampleReader moved = readerOver(data, channels, block[14], 0.0f, 0.0f);
                moved.shift[1] = block[15];
                for (int k = 0; k < at / channels; ++k)
                    for (int c = 0; c < channels; ++c) {
                        moved.value[c] += moved.delta[c];
                        moved.delta[c] = strata::decodeDelta(data[k * channels + c], moved.shift[c]);
                    }
                moved.position = at;
                const bool taken = channels == 1 ? takenAndAgreeing<1>(moved, due) : takenAndAgreeing<2>(moved, due);
                EXPECT_TRUE(taken) << "channels " << channels << ", due " << due << ", at " << at;
            }
        }
    }
}

TEST(DeltaRunDecode, WhatItsSumsCannotCarryIsLeftToTheFrameByFrameDecoder)
{
    struct Case {
        const char* name;
        std::uint8_t byte; // every byte of the run
        int shift;
        float value;
        float delta;
    };
    const Case cases[] = {
        // Top-bit bytes with no difference raise the shift to its ceiling.
        {"shift climbs", 0xC0, 12, 0.0f, 0.0f},
        {"shift held at its ceiling", 0xC0, 24, 0.0f, 0.0f},
        {"value a float cannot hold in steps", 0x40, 0, 9.0f, 0.0f},
        {"value between steps", 0x40, 0, 1.0e-7f, 0.0f},
        {"delta between steps", 0x40, 0, 0.0f, 3.0e-8f},
        // Large differences that take the frames past 8 within the run.
        {"frames grow too large", 0x7F, 17, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes(kMaxFrames, c.byte);
        const KZStrataSampleReader r = readerOver(bytes, 1, c.shift, c.value, c.delta);
        EXPECT_FALSE(takenAndAgreeing<1>(r, 64)) << c.name;
    }
    // The ceiling met only in the last lane of the run's one block of eight.
    const std::vector<std::uint8_t> late(kMaxFrames, 0xC0);
    for (const int due : {8, 11})
        EXPECT_FALSE(takenAndAgreeing<1>(readerOver(late, 1, 17, 0.0f, 0.0f), due)) << due;
    // A reader stopped at its end decodes its zero differences in place.
    const std::vector<std::uint8_t> zeros(4, 64);
    KZStrataSampleReader stopped = readerOver(zeros, 1, 0, 0.5f, 0.0f);
    stopped.step = 0;
    EXPECT_FALSE(takenAndAgreeing<1>(stopped, 64));
}

TEST(DeltaRunDecode, RandomRunsAgreeWheneverTheyAreTaken)
{
    std::mt19937 random(24);
    std::uniform_int_distribution<int> smallDifference(32, 95);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> shift(0, 24);
    std::uniform_int_distribution<int> due(0, kMaxFrames);
    std::bernoulli_distribution wild(0.08);
    int taken = 0;
    constexpr int kTrials = 3000;
    for (int trial = 0; trial < kTrials; ++trial) {
        const int channels = 1 + trial % 2;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kMaxFrames * channels));
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(wild(random) ? anyByte(random) : smallDifference(random));
        const KZStrataSampleReader r = readerOver(bytes, channels, shift(random), 0.25f, 0.0f);
        const int n = due(random);
        taken += channels == 1 ? takenAndAgreeing<1>(r, n) : takenAndAgreeing<2>(r, n);
        if (testing::Test::HasFailure())
            FAIL() << "trial " << trial;
    }
    // Most runs of such bytes stay within the sums' bounds.
    EXPECT_GT(taken, kTrials / 3);
}

} // namespace
