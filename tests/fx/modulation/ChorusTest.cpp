// The chorus (type 20).
#include "../EffectRig.h"

#include "fx/modulation/FX_Chorus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using fxtest::makeEffect;
using fxtest::run;

constexpr float kRate = 44100.0f;

TEST(Chorus, FixedOneFrameDelayMatchesTheClosedForm)
{
    // Pre Del 0 and Depth 0: a base delay of one frame. Once the first tick's
    // glide has reached it (256 frames), out L = wet (xL + xR)[n - 1] + dry xL[n]
    // with wet (2m - m^2) / 2 and dry 1 - m^2, and the same for R.
    for (const float m : {0.5f, 0.8f, 1.0f}) {
        SCOPED_TRACE(m);
        std::unique_ptr<FX> fx(FX::create(kFxTypeChorus));
        fx->setParameter(0, m);
        fx->setParameter(3, 0.0f);
        fx->setParameter(4, 0.0f);
        fx->prepare(kRate); // the gains start at their targets
        const std::vector<float> input = fxtest::noise(4096);
        std::vector<float> out = input;
        run(*fx, out, 100);
        const float wet = (2.0f * m - m * m) / 2.0f;
        const float dry = 1.0f - m * m;
        for (std::size_t n = 256; n < 4096; ++n) {
            const float sum = input[2 * n - 2] + input[2 * n - 1];
            ASSERT_NEAR(out[2 * n], wet * sum + dry * input[2 * n], 1e-5f) << n;
            ASSERT_NEAR(out[2 * n + 1], wet * sum + dry * input[2 * n + 1], 1e-5f) << n;
        }
    }
}

// The delay of each tap frame by frame, read back from a sawtooth of period
// kSaw frames on the left input at Mix 1 (wet 0.5, dry 0): the output is
// half the sawtooth's value delay frames earlier. Frames whose taps straddle
// the sawtooth's jump (the delay moves by at most about a frame per frame)
// are marked NaN.
constexpr int kSaw = 8192;

std::vector<double> tapDelays(FX& fx, int frames, int channel)
{
    std::vector<float> x(static_cast<std::size_t>(frames) * 2, 0.0f);
    for (int n = 0; n < frames; ++n)
        x[2 * static_cast<std::size_t>(n)] = static_cast<float>(n % kSaw) / kSaw;
    run(fx, x);
    std::vector<double> raw(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        double d = (n % kSaw) - 2.0 * x[2 * static_cast<std::size_t>(n) + static_cast<std::size_t>(channel)] * kSaw;
        raw[static_cast<std::size_t>(n)] = d < 0 ? d + kSaw : d;
    }
    std::vector<double> delays(raw.size(), std::nan(""));
    for (std::size_t n = 1; n + 1 < raw.size(); ++n) {
        if (std::fabs(raw[n] - raw[n - 1]) < 2.0 && std::fabs(raw[n + 1] - raw[n]) < 2.0)
            delays[n] = raw[n];
    }
    return delays;
}

// Mean spacing of the upward crossings of the sweep's middle, in seconds;
// a crossing counts only after the sweep went below its lower quarter.
double sweepPeriod(const std::vector<double>& delays, std::size_t from)
{
    double low = 1e9, high = -1e9;
    for (std::size_t n = from; n < delays.size(); ++n) {
        if (!std::isnan(delays[n])) {
            low = std::fmin(low, delays[n]);
            high = std::fmax(high, delays[n]);
        }
    }
    const double middle = 0.5 * (low + high);
    const double lowQuarter = low + 0.25 * (high - low);
    std::vector<double> crossings;
    bool armed = false;
    for (std::size_t n = from; n < delays.size(); ++n) {
        if (std::isnan(delays[n]))
            continue;
        if (delays[n] < lowQuarter) {
            armed = true;
        } else if (armed && delays[n] >= middle) {
            crossings.push_back(static_cast<double>(n));
            armed = false;
        }
    }
    if (crossings.size() < 2)
        return 0.0;
    return (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1) / kRate;
}

TEST(Chorus, SweepPeriodFollowsTheRate)
{
    // Rate 0.5 is 1 Hz: the left tap's sine takes 2.375 s, the right's runs
    // 1.41 times as fast.
    for (const int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        auto fx = makeEffect(kFxTypeChorus, {{0, 1.0f}, {2, 0.5f}, {3, 1.0f}});
        const std::vector<double> delays = tapDelays(*fx, static_cast<int>(12.0f * kRate), channel);
        const double expected = channel == 0 ? 2.375 : 2.375 / 1.41;
        EXPECT_NEAR(sweepPeriod(delays, 4096), expected, 0.02 * expected);
    }
}

TEST(Chorus, SweepStaysInsideTheLine)
{
    // Pre Del 1 and Depth 1 at the slowest rate ask for up to 0.048 sr + 1
    // frames: the taps sweep from the base delay to that, within the line.
    auto fx = makeEffect(kFxTypeChorus, {{0, 1.0f}, {2, 0.0f}, {3, 1.0f}, {4, 1.0f}});
    auto& chorus = static_cast<FX_Chorus&>(*fx);
    EXPECT_FLOAT_EQ(chorus.baseDelay(), 0.024f * kRate + 1.0f);
    EXPECT_FLOAT_EQ(chorus.depthFrames(), 0.012f * kRate);
    const std::vector<double> delays = tapDelays(*fx, static_cast<int>(4.0f * kRate), 0);
    double high = 0.0;
    for (std::size_t n = 4096; n < delays.size(); ++n)
        if (!std::isnan(delays[n]))
            high = std::fmax(high, delays[n]);
    EXPECT_LE(high, 0.048 * kRate + 1.0 + 0.01);
    EXPECT_GT(high, 0.04 * kRate);
}

TEST(Chorus, MixGainsGlideToTheirTargets)
{
    // Input on the right only, so the left output is the wet gain alone
    // (with the one-frame delay) and the right is wet + dry.
    auto fx = makeEffect(kFxTypeChorus, {{0, 0.5f}, {3, 0.0f}, {4, 0.0f}});
    auto constantRight = [](int frames) {
        std::vector<float> x(static_cast<std::size_t>(frames) * 2, 0.0f);
        for (int n = 0; n < frames; ++n)
            x[2 * static_cast<std::size_t>(n) + 1] = 1.0f;
        return x;
    };
    std::vector<float> settle = constantRight(1024);
    run(*fx, settle);
    EXPECT_NEAR(settle[2 * 1023], 0.375f, 1e-6f);

    // Mix 1: wet 0.5, dry 0. A 256-frame block moves each gain by 0.1 % of
    // the difference per frame; a block of 2000 frames reaches the target.
    fx->setParameter(0, 1.0f);
    std::vector<float> block = constantRight(256);
    run(*fx, block);
    for (int n = 0; n < 256; ++n) {
        ASSERT_NEAR(block[2 * static_cast<std::size_t>(n)], 0.375f + n * 0.125f * 0.001f, 1e-5f) << n;
        ASSERT_NEAR(block[2 * static_cast<std::size_t>(n) + 1] - block[2 * static_cast<std::size_t>(n)],
            0.75f - n * 0.75f * 0.001f, 1e-5f)
            << n;
    }
    std::vector<float> longBlock = constantRight(2000);
    run(*fx, longBlock, 2000);
    std::vector<float> after = constantRight(16);
    run(*fx, after);
    EXPECT_NEAR(after[0], 0.5f, 1e-6f);
    EXPECT_NEAR(after[1] - after[0], 0.0f, 1e-6f);

    // Mix 0: the input as it stands.
    fx->setParameter(0, 0.0f);
    std::vector<float> through = constantRight(3000);
    run(*fx, through, 3000);
    std::vector<float> last = constantRight(16);
    run(*fx, last);
    EXPECT_NEAR(last[0], 0.0f, 1e-6f);
    EXPECT_NEAR(last[1], 1.0f, 1e-6f);
}

TEST(Chorus, NamesAndTexts)
{
    auto fx = makeEffect(kFxTypeChorus, {{4, 0.5f}});
    char text[32];
    const char* names[] = {"Mix", "", "Rate", "Depth", "Pre Del", ""};
    for (int i = 0; i < 6; ++i) {
        fx->getParameterName(i, text, sizeof text);
        EXPECT_STREQ(text, names[i]) << i;
    }
    fx->getParameterText(4, text, sizeof text);
    EXPECT_STREQ(text, "12.0 ms");
    fx->setParameter(4, 0.0f);
    fx->getParameterText(4, text, sizeof text);
    EXPECT_STREQ(text, " 0.0 ms");
    fx->getParameterText(2, text, sizeof text);
    EXPECT_STREQ(text, "1.00 s");
    // Index 1 sets the rate too: the last one set decides.
    fx->setParameter(1, 1.0f);
    EXPECT_NEAR(static_cast<FX_Chorus&>(*fx).rate(), 20.0f, 1e-3f);
    fx->setParameter(2, 0.0f);
    EXPECT_NEAR(static_cast<FX_Chorus&>(*fx).rate(), 0.05f, 1e-6f);
}

} // namespace
