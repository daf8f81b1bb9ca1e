// The scanner vibrato (type 54).
#include "fx/FxTestRig.h"
#include "fx/modulation/ModulationMeasures.h"
#include "fx/rotary/FX_ScannerVib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using fxtest::Rig;

// Mode by trunc(6.9 v): 0 V3, 1 V2, 2 V1, 3 OFF, 4 C1, 5 C2, 6 C3.
constexpr float kV1 = 0.35f;
constexpr float kOffValue = 0.5f;
constexpr float kC3 = 1.0f;

// The delay of a channel's output, averaged over blocks of block frames.
// Frames whose taps may reach back across a sawtooth jump (the taps lie
// within 64 frames) are left out; blocks of nothing else repeat the one
// before.
std::vector<double> blockDelays(const std::vector<float>& out, int channel, double gain, int block)
{
    constexpr std::size_t kReach = 64;
    const std::vector<double> delays = modtest::rawDelays(out, channel, gain);
    std::vector<double> means;
    for (std::size_t first = 0; first + block <= delays.size(); first += block) {
        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < block; ++i) {
            if ((first + i) % modtest::kSaw >= kReach) {
                sum += delays[first + i];
                ++count;
            }
        }
        means.push_back(count > 0 ? sum / count : (means.empty() ? 0.0 : means.back()));
    }
    return means;
}

TEST(ScannerVib, VibratoModulatesTheDelayAtTheRate)
{
    // 6.86667 exp(1.386 v - 0.693) Hz: 6.87 Hz at Rate 0.5, 3.43 at 0,
    // 13.7 at 1. Amp Mod 0 keeps the gain at 1.3, so the output is 1.3
    // times the sawtooth delayed by the scanner's crossfaded tap.
    constexpr double kRate = 44100.0;
    constexpr int kBlock = 32;
    for (const float rate : {0.5f, 0.0f, 1.0f}) {
        SCOPED_TRACE(rate);
        const double hertz = 6.86667 * std::exp(1.386 * rate - 0.693);
        Rig rig(kFxTypeScannerVib,
            {{FX_ScannerVib::kMode, kV1}, {FX_ScannerVib::kRate, rate}, {FX_ScannerVib::kDepth, 1.0f},
                {FX_ScannerVib::kAmpMod, 0.0f}});
        std::vector<float> fadeIn = fxtest::noise(0.5, 0.25f);
        rig.run(fadeIn);
        std::vector<float> x = modtest::sawtooth(static_cast<int>(4.0 * kRate));
        rig.run(x);
        const std::vector<double> delays = blockDelays(x, 0, 1.3, kBlock);
        // The taps reach 8 units of 0.000124 sr frames: 43 frames.
        EXPECT_NEAR(*std::max_element(delays.begin() + 10, delays.end()), 43.0, 1.0);
        EXPECT_NEAR(*std::min_element(delays.begin() + 10, delays.end()), 0.0, 1.0);
        const double blocks = kRate / hertz / kBlock;
        const double lag =
            modtest::bestLag(delays, delays, static_cast<int>(0.8 * blocks), static_cast<int>(1.2 * blocks));
        EXPECT_NEAR(kRate / (lag * kBlock), hertz, 0.02 * hertz);
    }
}

TEST(ScannerVib, OffPassesTheInputOnceTheFadeIsOver)
{
    // From V1 to OFF: the wet path fades out, then the input passes
    // exactly, in blocks short and long.
    for (const int block : {1, 7, 64, 256, 999, 1000, 1536}) {
        SCOPED_TRACE(block);
        Rig rig(kFxTypeScannerVib, {{FX_ScannerVib::kMode, kV1}});
        std::vector<float> sound = fxtest::noise(0.5, 0.25f);
        rig.run(sound, false, block);
        rig.fx->setParameter(FX_ScannerVib::kMode, kOffValue);
        std::vector<float> fading = fxtest::noise(0.05, 0.25f);
        const std::vector<float> fadingInput = fading;
        rig.run(fading, false, block);
        EXPECT_NE(fading, fadingInput);
        std::vector<float> settle = fxtest::noise(1.0, 0.25f);
        rig.run(settle, false, block);
        std::vector<float> x = fxtest::noise(0.5, 0.25f);
        const std::vector<float> input = x;
        rig.run(x, false, block);
        EXPECT_EQ(x, input);
    }
    // The default setting is OFF: a fresh scanner passes the input from the
    // first frame, in blocks too short for the fade ever to fall below 0.99
    // if it started at 1.
    Rig rig(kFxTypeScannerVib, {});
    std::vector<float> x = fxtest::noise(0.2, 0.25f);
    const std::vector<float> input = x;
    rig.run(x, false, 8);
    EXPECT_EQ(x, input);
}

TEST(ScannerVib, ASettingChangeFadesOutTheOldOneThenInTheNew)
{
    // V1 to C3: V1 stays in use while the fade falls below 0.01 (blocks
    // under 1000 frames take 0.1 % of what is left per frame), then C3
    // fades in to 1. A block of 1000 frames or more reaches its target.
    Rig rig(kFxTypeScannerVib, {{FX_ScannerVib::kMode, kV1}});
    const auto& scanner = static_cast<const FX_ScannerVib&>(*rig.fx);
    std::vector<float> x = fxtest::noise(0.2, 0.25f);
    rig.run(x);
    ASSERT_EQ(scanner.fade(), 1.0f);
    rig.fx->setParameter(FX_ScannerVib::kMode, kC3);
    std::vector<float> block = fxtest::noise(256.0 / 44100.0, 0.25f);
    rig.run(block);
    EXPECT_EQ(scanner.modeInUse(), -1);
    EXPECT_NEAR(scanner.fade(), 1.0 - 0.256, 1e-4);
    bool fadedIn = false;
    float lowest = 1.0f;
    for (int n = 0; n < 200 && !fadedIn; ++n) {
        const int before = scanner.modeInUse();
        rig.run(block);
        if (scanner.modeInUse() == -1)
            lowest = scanner.fade();
        else
            ASSERT_EQ(scanner.modeInUse(), 3);
        if (before == 3) {
            ASSERT_GE(scanner.fade(), lowest);
        }
        fadedIn = scanner.modeInUse() == 3 && scanner.fade() == 1.0f;
    }
    EXPECT_TRUE(fadedIn);
    EXPECT_LT(lowest, 0.02f);

    rig.fx->setParameter(FX_ScannerVib::kMode, kOffValue);
    std::vector<float> longBlock = fxtest::noise(1000.0 / 44100.0, 0.25f);
    rig.run(longBlock, false, 1000);
    EXPECT_EQ(scanner.modeInUse(), 3);
    EXPECT_FLOAT_EQ(scanner.fade(), 1e-8f);
    rig.run(longBlock, false, 1000);
    EXPECT_EQ(scanner.modeInUse(), 0);
    EXPECT_EQ(scanner.fade(), 0.0f);
}

TEST(ScannerVib, DepthZeroLeavesTheVibratoGain)
{
    // Every tap at distance 0: V1 outputs 1.3 times the input (once it has
    // faded in from the silent start); Amp Mod then
    // only moves the level, by up to 8 units of 0.054.
    for (const float ampMod : {0.0f, 1.0f}) {
        SCOPED_TRACE(ampMod);
        Rig rig(kFxTypeScannerVib,
            {{FX_ScannerVib::kMode, kV1}, {FX_ScannerVib::kDepth, 0.0f}, {FX_ScannerVib::kAmpMod, ampMod}});
        std::vector<float> x = fxtest::noise(1.0, 0.25f);
        const std::vector<float> input = x;
        rig.run(x);
        double lowest = 10.0, highest = 0.0;
        for (std::size_t n = 2 * 22050; n < x.size(); ++n) {
            if (std::fabs(input[n]) < 0.01f)
                continue;
            const double gain = x[n] / input[n];
            lowest = std::min(lowest, gain);
            highest = std::max(highest, gain);
        }
        EXPECT_NEAR(highest, 1.3, 1e-4);
        EXPECT_NEAR(lowest, 1.3 * (1.0 - 8.0 * 0.054 * ampMod), 1e-3);
    }
}

} // namespace
