/*
 * Covers the effect renderer in two halves: its command-line parser and its render loop. The
 * parser tests go through parse, which fills a settings struct or gives an error text. The render
 * tests hand such settings to renderEffect with HalfGain as the effect, which records the calls it
 * gets. Those records, and the returned signals and levels, are compared with numbers that follow
 * from the rate, block size and duration.
 */
#include "tools/common/FxRender.h"

#include "fx/FX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ormel2test::FxRenderSettings;

bool parse(std::vector<const char*> args, FxRenderSettings& settings, std::string& error)
{
    // The parser takes its arguments as main does, with the program's name in front, so the tests
    // can list just the options.
    args.insert(args.begin(), "fxrender");
    return ormel2test::parseFxRenderArguments(static_cast<int>(args.size()), args.data(), settings, error);
}

// Halves the signal and counts what the engine's calling order gave it.
class HalfGain : public FX {
public:
    void setTempo(float bpm, float beatsPerSample) override
    {
        m_bpm = bpm;
        m_beatsPerSample = beatsPerSample;
    }
    // Keeps the pointer and not the value behind it; process reads the key pitch through it in the
    // first block, so the renderer must have filled it by then.
    void setControlInput(float* key) override { m_key = key; }
    void process(float* frames, int count, double position, bool* idle) override
    {
        if (m_blocks == 0)
            m_firstKey = m_key ? m_key[0] : 0.0f;
        m_lastPosition = position;
        ++m_blocks;
        m_idleFrames += *idle ? count : 0;
        m_largestBlock = std::max(m_largestBlock, count);
        // The gain is 0.5 * (1 + parameter 0): a parameter of 0 halves the signal and 1 passes it
        // unchanged, so the output shows which value arrived. The loop runs to 2 * count because a
        // frame is a left and a right value.
        for (int i = 0; i < 2 * count; ++i)
            frames[i] *= 0.5f * (1.0f + m_value[0]);
    }

    float m_bpm = 0.0f;
    float m_beatsPerSample = 0.0f;
    float* m_key = nullptr;
    float m_firstKey = 0.0f;
    double m_lastPosition = -1.0;
    int m_blocks = 0;
    int m_idleFrames = 0;
    int m_largestBlock = 0;
};

TEST(FxRender, ParsesItsOptions)
{
    FxRenderSettings settings;
    std::string error;
    ASSERT_TRUE(parse({"--type", "10", "--param", "0=0.7", "--param", "3=1", "--signal", "sine:1000", "--level", "0.25",
                          "--rate", "48000", "--block", "64", "--seconds", "0.5", "--tail", "0.25", "--tempo", "90",
                          "--key", "69", "--format", "pcm16", "--out", "x.wav"},
        settings, error))
        << error;
    EXPECT_EQ(settings.type, 10);
    ASSERT_EQ(settings.values.size(), 2u);
    EXPECT_EQ(settings.values[0].first, 0);
    EXPECT_FLOAT_EQ(settings.values[0].second, 0.7f);
    EXPECT_EQ(settings.signal.kind, ormel2test::TestSignalSettings::Sine);
    EXPECT_FLOAT_EQ(settings.signal.frequency, 1000.0f);
    EXPECT_FLOAT_EQ(settings.signal.level, 0.25f);
    EXPECT_EQ(settings.sampleRate, 48000.0f);
    EXPECT_EQ(settings.blockSize, 64);
    EXPECT_EQ(settings.seconds, 0.5);
    EXPECT_EQ(settings.tailSeconds, 0.25);
    EXPECT_EQ(settings.tempo, 90.0f);
    // The part's key pitch: e^x / 0.061156098 Hz is the key's frequency.
    EXPECT_NEAR(std::exp(settings.keyPitch) / 0.061156098f, 440.0f, 0.01f);
    EXPECT_EQ(settings.format, ormel2test::WavSampleFormat::Pcm16);
    EXPECT_EQ(settings.outputPath, "x.wav");
}

TEST(FxRender, RefusesWhatItCannotUse)
{
    // The list takes in a missing --type, an option without its value, and numbers just outside
    // their range, such as key 128. A length of nan needs care: it compares false with every
    // limit, so a check has to be written to fail on it.
    const std::vector<std::vector<const char*>> bad = {
        {},
        {"--param", "0=1"},
        {"--type", "ten"},
        {"--type", "10", "--param", "12=0.5"},
        {"--type", "10", "--param", "0"},
        {"--type", "10", "--signal", "square"},
        {"--type", "10", "--signal", "sine:-5"},
        {"--type", "10", "--rate", "0"},
        {"--type", "10", "--block", "0"},
        {"--type", "10", "--seconds", "nan"},
        {"--type", "10", "--key", "128"},
        {"--type", "10", "--format", "mp3"},
        {"--type", "10", "--frobnicate", "1"},
        {"--type"},
    };
    for (const auto& args : bad) {
        FxRenderSettings settings;
        std::string error;
        // back() must not be called on an empty list, which the first case is.
        EXPECT_FALSE(parse(args, settings, error)) << (args.empty() ? "(none)" : args.back());
        EXPECT_FALSE(error.empty());
    }
}

TEST(FxRender, RendersInTheEnginesOrderAndMeasures)
{
    HalfGain fx;
    FxRenderSettings settings;
    std::string error;
    ASSERT_TRUE(parse({"--type", "0", "--param", "0=0", "--signal", "sine:100", "--level", "0.8", "--rate", "8000",
                          "--block", "300", "--seconds", "1", "--tail", "0.5", "--tempo", "120", "--key", "60"},
        settings, error))
        << error;
    const ormel2test::FxRenderResult result = ormel2test::renderEffect(fx, settings);

    ASSERT_EQ(result.output.size(), 2u * 12000);
    EXPECT_EQ(fx.sampleRate(), 8000.0f);
    EXPECT_EQ(fx.m_bpm, 120.0f);
    EXPECT_FLOAT_EQ(fx.m_beatsPerSample, 120.0f / 60.0f / 8000.0f);
    EXPECT_NEAR(std::exp(fx.m_firstKey) / 0.061156098f, 261.63f, 0.01f); // key 60 held
    // Blocks stop at the end of the signal: 8000 frames in 27 blocks, then
    // 4000 idle frames in 14.
    EXPECT_EQ(fx.m_blocks, 27 + 14);
    EXPECT_EQ(fx.m_idleFrames, 4000);
    EXPECT_EQ(fx.m_largestBlock, 300);
    // The position is that of the last block's first frame, in beats. That block holds 100 frames
    // and starts at frame 11900: 11900 * 120 / 60 / 8000 = 2.975.
    EXPECT_NEAR(fx.m_lastPosition, (12000.0 - 100.0) * 120.0 / 60.0 / 8000.0, 1e-6);

    // A sine of peak 0.8 over 1 s of 1.5 s: rms 0.8 / sqrt(2) * sqrt(2 / 3).
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(result.inputLevels[c].peak, 0.8, 1e-3);
        EXPECT_NEAR(result.inputLevels[c].rms, 0.8 / std::sqrt(3.0), 1e-3);
        EXPECT_NEAR(result.outputLevels[c].peak, 0.4, 1e-3);
        EXPECT_NEAR(result.outputLevels[c].rms, 0.4 / std::sqrt(3.0), 1e-3);
    }
    // Frame 9000 lies in the tail, past the 8000 frames of signal, so the input there is silence.
    EXPECT_EQ(result.input[2 * 9000], 0.0f);
}

TEST(FxRender, AppliesParameterValuesOverTheDefaults)
{
    HalfGain fx;
    fx.setParameter(0, 0.6f);
    fx.setParameter(5, 0.3f);
    FxRenderSettings settings;
    settings.signal.kind = ormel2test::TestSignalSettings::Impulse;
    settings.signal.level = 1.0f;
    settings.seconds = 0.01;
    settings.tailSeconds = 0.0;
    settings.values = {{0, 1.0f}};
    const auto result = ormel2test::renderEffect(fx, settings);
    EXPECT_EQ(fx.getParameter(0), 1.0f);
    EXPECT_EQ(fx.getParameter(5), 0.3f);
    // The impulse of level 1 keeps its height because the setting 1.0 replaced the earlier 0.6:
    // 0.5 * (1 + 1) = 1, where 0.6 would give 0.8. Parameter 5 is not in the settings and keeps
    // its value.
    EXPECT_EQ(result.output[0], 1.0f);
    EXPECT_EQ(result.outputLevels[0].peak, 1.0);
}

} // namespace
