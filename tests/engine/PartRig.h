/*
 * Adds no behaviour of its own: each inline function passes its arguments straight to a shared
 * helper, and the default arguments are what it contributes.
 */
#pragma once

#include "support/StrataPartRig.h"
#include "tools/common/PatchRecord.h"

// The part rig and its signal helpers under the names the part tests use.
namespace parttest {

using ormel2test::Bytes;
using ormel2test::Zone;
using PartRig = ormel2test::StrataPartRig;

constexpr int kSampleBank = ormel2test::kPartRigSampleBank;
// The natural logarithm of 2.
constexpr float kLn2 = 0.693147180559945f;

inline float choice(int c, int n)
{
    return ormel2test::choiceValue(c, n);
}

inline std::vector<float> sine(double frequency, double rate, int count, int channels = 1, float level = 0.5f)
{
    return ormel2test::sineFrames(frequency, rate, count, channels, level);
}

// The seed defaults to 1, so two calls that leave it out ask for the same sequence.
inline std::vector<float> noise(int count, float level = 0.5f, unsigned seed = 1)
{
    return ormel2test::noiseFrames(count, level, seed);
}

inline Zone zoneFor(int sample, int rootKey, std::uint32_t loopFrames = 0)
{
    return ormel2test::fullZone(sample, rootKey, loopFrames);
}

} // namespace parttest
