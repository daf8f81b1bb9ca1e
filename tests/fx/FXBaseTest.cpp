#include "TestEffects.h"

#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string kindText(std::uint32_t kind, float v)
{
    char text[32];
    FX::kindText(kind, v, text, sizeof text);
    return text;
}

void expectBaseTexts()
{
    struct Case {
        std::uint32_t kind;
        float v;
        const char* text;
    };
    const Case cases[] = {
        {kFxParamNone, 0.5f, "50 %"},
        {kFxParamMix, 0.25f, "25 %"},
        {kFxParamSync, 0.6f, "ON"},
        {kFxParamSync, 0.5f, "OFF"},
        {kFxParamRate, 0.5f, "1.00 s"},
        {kFxParamRate, 1.0f, "20.00 Hz"},
        {kFxParamRate, 0.75f, "4.47 Hz"},
        {kFxParamRate, 0.25f, "4.47 s"},
        {kFxParamRate, 0.0f, "20.00 s"},
        {kFxParamDepth, 1.0f, "100 %"},
        {kFxParamDelay, 0.5f, "10.0 ms"},
        {kFxParamDelay, 1.0f, "40.0 ms"},
        {kFxParamGain, 0.0f, "-18.0 dB"},
        {kFxParamGain, 1.0f, "18.0 dB"},
        {kFxParamGain, 0.4999f, "0.0 dB"}, // no sign before a zero
        {kFxParamFeedback, 0.3f, "30 %"},
        {kFxParamPhase, 0.5f, "180\xB0"},
        {kFxParamPhase, 1.0f, "360\xB0"},
        {kFxParamHFDamp, 0.75f, "25 %"},
        {kFxParamHFDamp, 0.0f, "100 %"},
        {10, 0.42f, "42 %"}, // kinds above 9 act as none
        {0xFFFFFFFFu, 0.5f, "50 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kindText(c.kind, c.v), c.text) << "kind " << c.kind << " value " << c.v;

    // The degree sign is one byte.
    const std::string phase = kindText(kFxParamPhase, 0.5f);
    ASSERT_EQ(phase.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(phase[3]), 0xB0);
}

TEST(FXBase, KindTexts)
{
    expectBaseTexts();
}

TEST(FXBase, KindTextsIgnoreACommaDecimalLocale)
{
    const ormel2test::CommaDecimalLocale commaLocale;
    ASSERT_TRUE(commaLocale.active());
    expectBaseTexts();
}

TEST(FXBase, NamesAndTextsFollowTheKinds)
{
    const char* const names[] = {
        "", "Mix", "Sync", "Rate", "Depth", "Delay", "Gain", "Feedback", "Phase", "HF Damp", ""};
    for (std::uint32_t kind = 0; kind <= 10; ++kind) {
        char text[32];
        FX::kindName(kind, text, sizeof text);
        EXPECT_STREQ(text, names[kind]) << kind;
    }

    // An effect constructed directly has no table row: no display name, kind 0.
    TestEcho echo;
    char text[32] = "untouched";
    echo.getParameterName(-1, text, sizeof text);
    EXPECT_STREQ(text, "");
    echo.setParameter(3, 0.25f);
    echo.getParameterText(3, text, sizeof text);
    EXPECT_STREQ(text, "25 %");

    // Indices outside the table write an empty text and store nothing.
    for (const int index : {-2, 12, 1000}) {
        std::strcpy(text, "x");
        echo.getParameterName(index, text, sizeof text);
        EXPECT_STREQ(text, "");
        std::strcpy(text, "x");
        echo.getParameterText(index, text, sizeof text);
        EXPECT_STREQ(text, "");
        echo.setParameter(index, 0.7f);
        EXPECT_EQ(echo.getParameter(index), 0.0f);
    }
    std::strcpy(text, "x");
    echo.getParameterText(-1, text, sizeof text);
    EXPECT_STREQ(text, "");

    // Buffers are bounded by their size.
    char small[4];
    FX::kindText(kFxParamRate, 1.0f, small, sizeof small);
    EXPECT_STREQ(small, "20.");
}

TEST(FXBase, HeaderDefaultsAndPrepare)
{
    TestEcho echo;
    EXPECT_EQ(echo.tailCounter(), 0);
    EXPECT_EQ(echo.tailLength(), 200000);
    EXPECT_EQ(echo.sampleRate(), 44100.0f);
    EXPECT_FLOAT_EQ(echo.inverseSampleRate(), 1.0f / 44100.0f);

    echo.prepare(96000.0f);
    EXPECT_EQ(echo.sampleRate(), 96000.0f);
    EXPECT_FLOAT_EQ(echo.inverseSampleRate(), 1.0f / 96000.0f);
    // A rate a host should never give keeps the previous one.
    for (const float bad :
        {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        echo.prepare(bad);
        EXPECT_EQ(echo.sampleRate(), 96000.0f) << bad;
    }
}

class FXTail : public ::testing::Test {
protected:
    static constexpr int kBlock = 64;

    void SetUp() override
    {
        m_echo.prepare(44100.0f);
        m_echo.setParameter(0, 1.0f);
        m_echo.setTailLength(1000);
    }

    bool run(std::vector<float>& frames, bool idle)
    {
        m_echo.process(frames.data(), static_cast<int>(frames.size() / 2), 0.0, &idle);
        return idle;
    }

    TestEcho m_echo;
};

TEST_F(FXTail, SoundReloadsTheTailAndSilenceCountsItDown)
{
    // Blocks longer than the 441-frame echo, so each holds the next echo.
    m_echo.setTailLength(2000);
    std::vector<float> block(2 * 512, 0.0f);
    block[0] = 1.0f;
    EXPECT_FALSE(run(block, false));
    EXPECT_EQ(m_echo.tailCounter(), 2000);

    // While the echoes are audible each block clears the idle flag and
    // reloads the tail.
    int audibleBlocks = 0;
    for (;;) {
        std::fill(block.begin(), block.end(), 0.0f);
        if (run(block, true))
            break;
        ++audibleBlocks;
        ASSERT_EQ(m_echo.tailCounter(), 2000);
        ASSERT_LT(audibleBlocks, 1000);
    }
    EXPECT_GT(audibleBlocks, 10); // 0.5 per echo: about 17 echoes above 1e-5

    // Then the counter runs down by the block length until it is negative:
    // 2000 -> 1488 (the first quiet block) -> 976 -> 464 -> -48.
    EXPECT_EQ(m_echo.tailCounter(), 1488);
    int quietBlocks = 1;
    while (m_echo.tailCounter() >= 0) {
        const int before = m_echo.tailCounter();
        std::fill(block.begin(), block.end(), 0.0f);
        EXPECT_TRUE(run(block, true));
        EXPECT_EQ(m_echo.tailCounter(), before - 512);
        ++quietBlocks;
        ASSERT_LT(quietBlocks, 100);
    }
    EXPECT_EQ(quietBlocks, 4);
}

TEST_F(FXTail, AnEffectWhoseTailRanOutLeavesTheBufferBitExact)
{
    std::vector<float> block(2 * kBlock, 0.0f);
    // Silence from the start: the counter (0) runs out after one block.
    EXPECT_TRUE(run(block, true));
    EXPECT_LT(m_echo.tailCounter(), 0);
    const int runs = m_echo.blocksRun();

    // Below-threshold content the effect would change if it ran.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(i % 7) * 1e-7f - 2e-7f;
    const std::vector<float> before = block;
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(run(block, true));
    EXPECT_EQ(std::memcmp(block.data(), before.data(), block.size() * sizeof(float)), 0);
    EXPECT_EQ(m_echo.blocksRun(), runs);
    EXPECT_LT(m_echo.tailCounter(), 0);

    // Sound wakes it again.
    block[10] = 0.5f;
    EXPECT_FALSE(run(block, false));
    EXPECT_EQ(m_echo.blocksRun(), runs + 1);
}

TEST(FXTailScan, FirstAudibleFrameWakesTheCaller)
{
    constexpr int kBlock = 64;
    auto passThrough = [] {
        auto* echo = new TestEcho;
        echo->prepare(44100.0f);
        echo->setParameter(0, 0.0f); // no echo: the output is the input
        echo->setTailLength(500);
        return std::unique_ptr<TestEcho>(echo);
    };

    // |left| + |right| of exactly 1e-5 is not above the level.
    auto quiet = passThrough();
    std::vector<float> frames(2 * kBlock, 0.0f);
    frames[6] = 0.5e-5f;
    frames[7] = 0.5e-5f;
    bool idle = true;
    quiet->process(frames.data(), kBlock, 0.0, &idle);
    EXPECT_TRUE(idle);
    EXPECT_EQ(quiet->tailCounter(), -kBlock);

    // Once the counter is negative the call returns at once, sound or not.
    std::vector<float> loud(2 * kBlock, 0.0f);
    loud[40] = 1.1e-5f;
    const std::vector<float> before = loud;
    quiet->process(loud.data(), kBlock, 0.0, &idle);
    EXPECT_TRUE(idle);
    EXPECT_EQ(loud, before);

    // With tail left, the first audible frame clears the flag and reloads.
    auto awake = passThrough();
    idle = true;
    awake->process(loud.data(), kBlock, 0.0, &idle);
    EXPECT_FALSE(idle);
    EXPECT_EQ(awake->tailCounter(), 500);

    // A block of no frames changes nothing.
    idle = true;
    awake->process(loud.data(), 0, 0.0, &idle);
    EXPECT_TRUE(idle);
    EXPECT_EQ(awake->tailCounter(), 500);
}

} // namespace
