// Pan / tremolo, stereo width and the stereo enhancer (types 50, 51, 52).
#include "ModulationMeasures.h"

#include "fx/modulation/FX_PanTrem.h"
#include "fx/modulation/FX_Stereo.h"
#include "fx/modulation/FX_StereoEnh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using fxtest::Rig;

constexpr double kRate = 44100.0;

// Shape 0.25 (s = 0) at Mix 1: the gain is 3 t clipped at 1.5, t the
// triangle 0..1..0 that takes 1 / f.
double trianglePulse(double seconds, double hertz)
{
    const double phase = std::fmod(2.0 * hertz * seconds, 2.0);
    const double t = phase <= 1.0 ? phase : 2.0 - phase;
    return std::min(3.0 * t, 1.5);
}

TEST(PanTrem, GainOnDcFollowsTheShapedTriangle)
{
    // With Phase 0.5 the right gain runs half a cycle behind. The gains glide
    // between tick targets, so the curve is matched at its best lag, which
    // must hold over four cycles: a wrong period would drift away.
    for (const float rate : {0.5f, 0.6f}) {
        SCOPED_TRACE(rate);
        const double hertz = std::pow(400.0, rate) / 20.0;
        Rig rig(kFxTypePanTrem,
            {{FX_PanTrem::kMix, 1.0f}, {FX_PanTrem::kRate, rate}, {FX_PanTrem::kPhase, 0.5f},
                {FX_PanTrem::kShape, 0.25f}});
        const std::size_t frames = static_cast<std::size_t>((4.0 / hertz + 0.5) * kRate);
        std::vector<float> x(2 * frames, 1.0f);
        rig.run(x);
        for (int channel = 0; channel < 2; ++channel) {
            const double shift = channel == 0 ? 0.0 : 0.5 / hertz;
            double best = 1e9;
            int bestLag = 0;
            for (int lag = -300; lag <= 300; ++lag) {
                double worst = 0.0;
                for (std::size_t n = 22050; n < frames; n += 7) {
                    const double expected = trianglePulse((static_cast<double>(n) - lag) / kRate - shift, hertz);
                    worst = std::max(worst, std::fabs(x[2 * n + channel] - expected));
                }
                if (worst < best) {
                    best = worst;
                    bestLag = lag;
                }
            }
            // Between ticks the ramp cuts the curve's corners by up to half
            // a tick's rise (the slope is 6 f per second).
            EXPECT_LT(best, 0.55 * 6.0 * hertz * FX_PanTrem::kTickFrames / kRate) << "channel " << channel;
            EXPECT_LE(std::abs(bestLag), 256) << "channel " << channel;
        }
    }
}

TEST(Stereo, AdjustAtNeutralSettingsPassesTheInput)
{
    // Width 0.5 (W = 2), bands 0.5, Delay 0, Output 0.5 (16^0.5 / 8 = 1/2):
    // (M + S) / 2 = L and (M - S) / 2 = R. Swap at the same settings
    // inverts the side signal, which swaps the channels.
    const std::initializer_list<std::pair<int, float>> neutral = {{FX_Stereo::kOutput, 0.5f}, {FX_Stereo::kDelay, 0.0f},
        {FX_Stereo::kWidth, 0.5f}, {FX_Stereo::kLow, 0.5f}, {FX_Stereo::kMid, 0.5f}, {FX_Stereo::kHigh, 0.5f}};
    Rig adjust(kFxTypeStereo, neutral);
    std::vector<float> x = fxtest::noise(1.0, 0.5f);
    const std::vector<float> input = x;
    adjust.run(x);
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(x[n], input[n], 1e-6f) << n;

    Rig swap(kFxTypeStereo, neutral);
    swap.fx->setParameter(FX_Stereo::kMode, 0.3f);
    ASSERT_EQ(static_cast<const FX_Stereo&>(*swap.fx).mode(), FX_Stereo::kSwap);
    x = input;
    swap.run(x);
    for (std::size_t n = 0; n < x.size(); n += 2) {
        ASSERT_NEAR(x[n], input[n + 1], 1e-6f) << n;
        ASSERT_NEAR(x[n + 1], input[n], 1e-6f) << n;
    }
}

TEST(Stereo, OutputSpansTwelveDecibelsEachWay)
{
    // Output v scales (M + S), twice the input, by 16^v / 8.
    for (const float v : {0.0f, 0.25f, 1.0f}) {
        Rig rig(kFxTypeStereo, {{FX_Stereo::kOutput, v}, {FX_Stereo::kWidth, 0.0f}});
        std::vector<float> x(2 * 64, 0.0f);
        for (std::size_t n = 0; n < x.size(); n += 2)
            x[n] = x[n + 1] = 0.25f;
        rig.run(x);
        EXPECT_NEAR(x[100], 0.5 * std::pow(16.0, v) / 8.0, 1e-6) << v;
    }
}

TEST(Stereo, HaasDelaysTheMidSignalOnTheRight)
{
    // Delay 1 at 44.1 kHz: trunc(0.016 * 44100) = 705 frames, in an
    // 882-frame line. Haas: left M g, right the delayed M (bands 0.5,
    // Width 0.5) times g.
    Rig rig(kFxTypeStereo,
        {{FX_Stereo::kOutput, 0.5f}, {FX_Stereo::kDelay, 1.0f}, {FX_Stereo::kWidth, 0.5f}, {FX_Stereo::kLow, 0.5f},
            {FX_Stereo::kMid, 0.5f}, {FX_Stereo::kHigh, 0.5f}, {FX_Stereo::kMode, 1.0f}});
    const auto& stereo = static_cast<const FX_Stereo&>(*rig.fx);
    EXPECT_EQ(stereo.mode(), FX_Stereo::kHaas);
    EXPECT_EQ(stereo.delayFrames(), 705);
    EXPECT_EQ(stereo.lineLength(), 882);
    std::vector<float> x(2 * 1024, 0.0f);
    x[0] = 1.0f;
    rig.run(x);
    EXPECT_NEAR(x[0], 0.5f, 1e-6f);
    for (std::size_t n = 0; n < 1024; ++n) {
        if (n != 705) {
            ASSERT_NEAR(x[2 * n + 1], 0.0f, 1e-6f) << n;
        }
    }
    EXPECT_NEAR(x[2 * 705 + 1], 0.5f, 1e-6f);
}

TEST(StereoEnh, FlatAtEachSidesGain)
{
    // Allpass stages only: each side's level is its gain, 2 - 2p on the
    // left and 2p on the right (p = 0.3 v + 0.35 from Pan Trim), at every
    // frequency, for one to three stages.
    for (const float stages : {0.0f, 0.5f, 1.0f}) {
        for (const float trim : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "stages " << stages << " trim " << trim);
            Rig rig(kFxTypeStereoEnh,
                {{FX_StereoEnh::kWidth, 1.0f}, {FX_StereoEnh::kStage1, 0.2f}, {FX_StereoEnh::kStage2, 0.5f},
                    {FX_StereoEnh::kStage3, 0.8f}, {FX_StereoEnh::kStages, stages}, {FX_StereoEnh::kPanTrim, trim}});
            std::vector<float> x(2 * 65536, 0.0f);
            x[0] = x[1] = 1.0f;
            rig.run(x);
            const double p = 0.3 * trim + 0.35;
            const double gains[2] = {2.0 - 2.0 * p, 2.0 * p};
            for (int channel = 0; channel < 2; ++channel) {
                std::vector<double> h(65536);
                for (std::size_t n = 0; n < h.size(); ++n)
                    h[n] = x[2 * n + channel];
                for (double f = 20.0; f < 20000.0; f *= 1.5) {
                    const double db = 20.0 * std::log10(modtest::responseAt(h, f, kRate) / gains[channel]);
                    EXPECT_NEAR(db, 0.0, 0.01) << "channel " << channel << " at " << f << " Hz";
                }
            }
        }
    }
}

TEST(StereoEnh, WidthZeroGivesBothSidesOnePhaseResponse)
{
    Rig rig(kFxTypeStereoEnh,
        {{FX_StereoEnh::kWidth, 0.0f}, {FX_StereoEnh::kStages, 1.0f}, {FX_StereoEnh::kPanTrim, 0.5f},
            {FX_StereoEnh::kStage3, 0.7f}});
    std::vector<float> x = fxtest::noise(0.5, 0.5f);
    for (std::size_t n = 0; n < x.size(); n += 2)
        x[n + 1] = x[n];
    rig.run(x);
    for (std::size_t n = 0; n < x.size(); n += 2)
        ASSERT_NEAR(x[n], x[n + 1], 1e-6f) << n;
}

} // namespace
