/*
 * Tests the sweep itself by giving it effects whose behaviour is known in advance. The plain echo
 * must pass everywhere, while variants built on it go wrong in one corner of the grid and must be
 * reported there and nowhere else. The expected counts are products of the axis sizes, so they
 * have to change along with the default grid.
 */
#include "TestEffects.h"

#include "tools/common/FxSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using ormel2test::FxSweepOptions;
using ormel2test::sweepEffect;

// Faults the sweep must find, each in one corner of the grid.
class NanAtHighRates : public TestEcho {
public:
    void process(float* frames, int count, double position, bool* idle) override
    {
        // The echo runs first, so the NaN written afterwards reaches the output without entering
        // the delay lines in this call.
        TestEcho::process(frames, count, position, idle);
        if (sampleRate() > 100000.0f && count > 0)
            frames[0] = std::numeric_limits<float>::quiet_NaN();
    }
};

class AllocatesOnTinyBlocks : public TestEcho {
public:
    void process(float* frames, int count, double position, bool* idle) override
    {
        // The vector starts empty, so the first block of 7 frames has to allocate. Later pushes do
        // so only when the capacity runs out.
        if (count == 7)
            m_log.push_back(count);
        TestEcho::process(frames, count, position, idle);
    }

private:
    std::vector<int> m_log;
};

class InfiniteWithFullValues : public TestEcho {
public:
    void setParameter(int index, float value) override
    {
        TestEcho::setParameter(index, value);
        // The latest call decides the gain, whichever index it sets. Infinity also turns a sample
        // of exactly 0 into NaN.
        m_gain = value >= 1.0f ? std::numeric_limits<float>::infinity() : 1.0f;
    }
    void process(float* frames, int count, double position, bool* idle) override
    {
        TestEcho::process(frames, count, position, idle);
        for (int i = 0; i < 2 * count; ++i)
            frames[i] *= m_gain;
    }

private:
    float m_gain = 1.0f;
};

// Tempo-synced lengths must survive a tempo of 0.
class DividesByTheTempo : public TestEcho {
public:
    void setTempo(float bpm, float) override { m_beatsPerSecond = bpm / 60.0f; }
    void process(float* frames, int count, double position, bool* idle) override
    {
        TestEcho::process(frames, count, position, idle);
        // At 120 bpm this adds 0.001 / 2 = 0.0005 to the first right sample; at tempo 0 the float
        // division gives infinity.
        if (count > 0)
            frames[1] += 1e-3f / m_beatsPerSecond;
    }

private:
    float m_beatsPerSecond = 2.0f;
};

template <class T> ormel2test::FxSweepReport sweep(const FxSweepOptions& options = {})
{
    return sweepEffect([] { return static_cast<FX*>(new T); }, options);
}

bool anyFailureContains(const ormel2test::FxSweepReport& report, const char* text)
{
    for (const std::string& failure : report.failures) {
        if (failure.find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST(FxSweep, ASoundEffectPassesTheWholeGrid)
{
    const ormel2test::FxSweepReport report = sweep<TestEcho>();
    // 3 values, 4 sample rates, 4 block sizes and 3 tempos make 144 combinations.
    EXPECT_EQ(report.combinations, 3 * 4 * 4 * 3);
    EXPECT_TRUE(report.clean()) << report;
}

TEST(FxSweep, FindsNonFiniteSamples)
{
    const auto nan = sweep<NanAtHighRates>();
    EXPECT_FALSE(nan.clean());
    // Each bad combination counts once: with the rate fixed, 3 values, 4 block sizes and 3 tempos
    // leave 36.
    EXPECT_EQ(nan.failures.size(), 3u * 4 * 3); // only at 192 kHz
    EXPECT_TRUE(anyFailureContains(nan, "192000 Hz"));
    EXPECT_FALSE(anyFailureContains(nan, "96000 Hz"));
    EXPECT_TRUE(anyFailureContains(nan, "is nan")) << nan;

    const auto inf = sweep<InfiniteWithFullValues>();
    EXPECT_EQ(inf.failures.size(), 4u * 4 * 3); // only at value 1
    EXPECT_TRUE(anyFailureContains(inf, "value 1,")) << inf;

    const auto tempo = sweep<DividesByTheTempo>();
    EXPECT_EQ(tempo.failures.size(), 3u * 4 * 4); // only at tempo 0
    EXPECT_TRUE(anyFailureContains(tempo, "tempo 0:")) << tempo;
}

TEST(FxSweep, FindsAllocationInProcess)
{
    const auto report = sweep<AllocatesOnTinyBlocks>();
    EXPECT_EQ(report.failures.size(), 3u * 4 * 3); // only with blocks of 7
    EXPECT_TRUE(anyFailureContains(report, "block 7, tempo 120: process allocated")) << report;
}

TEST(FxSweep, AMissingEffectIsAFailure)
{
    FxSweepOptions one;
    // One entry per axis shrinks the grid to a single combination, which is counted even though no
    // effect exists to run.
    one.values = {0.5f};
    one.sampleRates = {44100.0f};
    one.blockSizes = {256};
    one.tempos = {120.0f};
    const auto report = sweepEffect([] { return static_cast<FX*>(nullptr); }, one);
    EXPECT_EQ(report.combinations, 1);
    EXPECT_FALSE(report.clean());
    EXPECT_TRUE(anyFailureContains(report, "no effect was made"));
}

class Hangs : public TestEcho {
public:
    void process(float*, int, double, bool*) override
    {
        // Reads of a volatile must really happen, so the compiler cannot remove the endless loop.
        volatile bool forever = true;
        while (forever) {
        }
    }
};

TEST(FxSweepDeathTest, AHangNamesTheCombinationAndAborts)
{
    // This style runs the test binary afresh for the child instead of only forking, so threads of
    // the parent cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FxSweepOptions quick;
    quick.values = {0.5f};
    quick.sampleRates = {96000.0f};
    quick.blockSizes = {7};
    quick.tempos = {999.0f};
    quick.hangSeconds = 0.3;
    // The sweep runs in a child process, and the text is matched as a regular expression against
    // what that child writes to stderr.
    EXPECT_DEATH(sweep<Hangs>(quick), "value 0.5, 96000 Hz, block 7, tempo 999 did not finish");
}

} // namespace
