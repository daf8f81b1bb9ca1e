/*
 * Holds two distortion effects to hand-computed numbers and to exact parameter texts. The signal
 * tests set parameters and a held key on a rig, run interleaved stereo buffers through it in place
 * and judge the samples left in them. The law test runs no audio: it changes parameters on one
 * live effect and reads the derived hold period, bit mask and slew limit straight back. The ring
 * test depends on its order, because burst, held silence and released silence all pass through the
 * same effect and each stage starts from the state the previous one left.
 */
#include "fx/FxTestRig.h"
#include "fx/distortion/FX_AmpSim.h"
#include "fx/distortion/FX_Degrade.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using fxtest::Rig;
using fxtest::slice;

constexpr float kRate = 44100.0f;

TEST(Degrade, DcSettlesOnItsQuantisedValue)
{
    // Worked by hand from the bit layout. Linear: 0.3 + 12.5001 = 12.8001 in
    // the binade 8..16, whose mantissa step is 2^-20; Depth 1 clears 6 + 10
    // bits, a step of 2^-4, so 12.75 - 12.5 = 0.25; Depth 0.5 clears 6 + 5,
    // a step of 2^-9: 6553 * 2^-9 - 12.5 = 0.298828125. Compand at Depth 1
    // clears 14 + 10 bits of 0.3 itself (0x3E99999A): 0x3E000000 = 0.125.
    // Depth 0.05 keeps every bit, and the offsets' difference: 0.3001.
    struct Case {
        float mode;
        float depth;
        float settled;
    };
    // The last row needs the tight tolerance below: 0.3001 lies only 1e-4 from the input, so a
    // limit of 1e-5 still tells the offsets' difference from a plain pass-through.
    const Case cases[] = {
        {0.0f, 1.0f, 0.25f}, {0.0f, 0.5f, 0.298828125f}, {1.0f, 1.0f, 0.125f}, {0.0f, 0.05f, 0.3001f}};
    for (const Case& c : cases) {
        Rig rig(kFxTypeDegrade, {{FX_Degrade::kMix, 1.0f}, {FX_Degrade::kDepth, c.depth}, {FX_Degrade::kMode, c.mode}});
        std::vector<float> x(2 * 22050, 0.3f);
        rig.run(x);
        // The first 11025 frames, a quarter of a second, are left out as settling time. The index
        // runs over interleaved samples, so both channels must hold the value.
        for (std::size_t i = 2 * 11025; i < x.size(); ++i)
            ASSERT_NEAR(x[i], c.settled, 1e-5f) << "mode " << c.mode << " depth " << c.depth << " sample " << i;
    }
}

TEST(Degrade, RateDepthAndSlewLaws)
{
    Rig rig(kFxTypeDegrade, {{FX_Degrade::kRate, 1.0f}, {FX_Degrade::kDepth, 0.05f}, {FX_Degrade::kSlewRate, 1.0f}});
    // The pointer borrows the rig's effect, so it sees every later setParameter and must not
    // outlive the rig.
    const auto* degrade = dynamic_cast<const FX_Degrade*>(rig.fx.get());
    ASSERT_NE(degrade, nullptr);
    // trunc(44100 / 49000) + 1: a new value every frame.
    EXPECT_EQ(degrade->holdPeriod(), 1);
    EXPECT_EQ(degrade->mask(), 0xFFFFFFFFu);
    // A limit of 10 per frame exceeds the full swing of 2 between -1 and 1, so it does not
    // restrain a signal in that range.
    EXPECT_EQ(degrade->slewLimit(), 10.0f);
    rig.fx->setParameter(FX_Degrade::kRate, 0.5f);
    EXPECT_EQ(degrade->holdPeriod(), 7); // trunc(44100 / 7000) + 1
    rig.fx->setParameter(FX_Degrade::kSlewRate, 0.0f);
    // About 0.0045 per frame: a step of 1.0 takes 220.5 frames, the 5 ms that the text shows for
    // this setting.
    EXPECT_FLOAT_EQ(degrade->slewLimit(), 200.0f / kRate);
    rig.fx->setParameter(FX_Degrade::kDepth, 1.0f);
    // Sixteen low bits cleared, the 6 + 10 of the linear case worked out above.
    EXPECT_EQ(degrade->mask(), 0xFFFF0000u);
}

TEST(AmpSim, AHeldKeySustainsTheRingAndItsReleaseEndsIt)
{
    Rig rig(kFxTypeAmpSim, {{FX_AmpSim::kMix, 1.0f}, {FX_AmpSim::kFeedback, 1.0f}});
    rig.key[0] = fxtest::keyPitch(220.0);
    std::vector<float> burst = fxtest::noise(0.2, 0.3f);
    rig.run(burst);

    // The input stops (marked idle) while the key stays held: the ring goes
    // on well past the 0.1 s tail of the effect.
    std::vector<float> held(2 * 44100, 0.0f);
    rig.run(held, true);
    const std::vector<float> late = slice(held, 35280, 8820);
    // Frames 35280 to 44100 are the last 0.2 s of the held second. This level alone would also
    // count slow settling, hence the second measure below.
    EXPECT_GT(ormel2test::measureChannel(late.data(), 8820, 2, 0).rms, 0.01);

    // Its audible part, measured by the second difference, which leaves the
    // pre-filter's slow settling out.
    auto ring = [](const std::vector<float>& frames, std::size_t first, std::size_t count) {
        // Left channel only. A constant or a straight ramp cancels to zero, while faster movement
        // remains. Each value reads two frames back, so the index may not start below 2.
        double peak = 0.0;
        for (std::size_t i = std::max<std::size_t>(first, 2); i < first + count; ++i)
            peak = std::max(
                peak, std::fabs(static_cast<double>(frames[2 * i]) - 2.0 * frames[2 * i - 2] + frames[2 * i - 4]));
        return peak;
    };
    const double ringing = ring(held, 35280, 8820);
    EXPECT_GT(ringing, 1e-3);

    // Released: 10 ms on, the ring is gone.
    rig.key[0] = fxtest::kNoKey;
    std::vector<float> released(2 * 22050, 0.0f);
    rig.run(released, true, 64);
    // The limit is relative to the held ring, 80 dB below it, so it does not depend on how loud
    // the ring was.
    EXPECT_LT(ring(released, 441, 22050 - 441), 1e-4 * ringing);
    EXPECT_TRUE(fxtest::allFinite(released));
}

TEST(AmpSim, MixZeroLeavesTheBufferUntouched)
{
    Rig rig(kFxTypeAmpSim, {{FX_AmpSim::kMix, 0.0f}, {FX_AmpSim::kFeedback, 1.0f}});
    rig.key[0] = fxtest::keyPitch(220.0);
    const std::vector<float> in = fxtest::noise(0.2);
    std::vector<float> out = in;
    rig.run(out);
    // A comparison of bytes allows no rounding at all. Full feedback and a held key give the
    // effect a ring that would show if any of it leaked into the output.
    EXPECT_EQ(std::memcmp(out.data(), in.data(), in.size() * sizeof(float)), 0);
}

TEST(DegradeAmpSim, NamesAndTexts)
{
    struct Case {
        int type;
        int index;
        float value;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {kFxTypeDegrade, FX_Degrade::kRate, 0.5f, "Rate", "9450 Hz"}, // 1.5 / 7 * 44100
        {kFxTypeDegrade, FX_Degrade::kDepth, 0.05f, "Depth", "16 bit"},
        {kFxTypeDegrade, FX_Degrade::kDepth, 1.0f, "Depth", "6 bit"},
        {kFxTypeDegrade, FX_Degrade::kSlewRate, 0.0f, "Slew Rate", "5.000 ms"},
        {kFxTypeDegrade, FX_Degrade::kSlewRate, 1.0f, "Slew Rate", "0.050 ms"},
        {kFxTypeDegrade, FX_Degrade::kMode, 0.0f, "Mode", "Linear"},
        {kFxTypeDegrade, FX_Degrade::kMode, 0.7f, "Mode", "Compand"},
        {kFxTypeAmpSim, FX_AmpSim::kModel, 0.0f, "Model", "Brit"},
        {kFxTypeAmpSim, FX_AmpSim::kModel, 0.5f, "Model", "4x12"},
        {kFxTypeAmpSim, FX_AmpSim::kModel, 1.0f, "Model", "Radio"},
        {kFxTypeAmpSim, FX_AmpSim::kDrive, 0.5f, "Drive", "50 %"},
        {kFxTypeAmpSim, FX_AmpSim::kFeedback, 0.0f, "Feedback", "0 %"},
        {kFxTypeAmpSim, FX_AmpSim::kTreble, 0.25f, "Treble", "Inv 50 %"},
        {kFxTypeAmpSim, FX_AmpSim::kTreble, 0.75f, "Treble", "50 %"},
        {kFxTypeAmpSim, FX_AmpSim::kTreble, 0.5f, "Treble", "Inv 0 %"},
        {kFxTypeAmpSim, FX_AmpSim::kMode, 0.0f, "Mode", "Mono"},
        {kFxTypeAmpSim, FX_AmpSim::kMode, 1.0f, "Mode", "Stereo"},
    };
    for (const Case& c : cases) {
        // A new effect for each row keeps the other parameters at their defaults, so no row
        // depends on an earlier one.
        std::unique_ptr<FX> fx(FX::create(c.type));
        ASSERT_NE(fx, nullptr);
        // The Rate text is in Hz and scales with the sample rate, so the rate must be set before
        // the texts are read.
        fx->prepare(kRate);
        char text[64];
        fx->getParameterName(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.name) << c.type << " " << c.index;
        fx->setParameter(c.index, c.value);
        fx->getParameterText(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.type << " " << c.index << " at " << c.value;
    }
    std::unique_ptr<FX> amp(FX::create(kFxTypeAmpSim));
    amp->setParameter(FX_AmpSim::kModel, 0.5f);
    // The middle of the Model range selects index 3, the model whose text is 4x12.
    EXPECT_EQ(dynamic_cast<const FX_AmpSim&>(*amp).model(), 3);
}

} // namespace
