// Every tempo-synced delay of this family follows setTempo, and a tempo it
// cannot use (0, negative, not finite) leaves the last usable one in place,
// so that halving a synced length until it fits always ends.
#include "DelayRig.h"

#include "fx/delay/FX_Delay.h"
#include "fx/delay/FX_Detune.h"
#include "fx/delay/FX_DuckDelay.h"
#include "fx/delay/FX_GrainDel.h"
#include "fx/delay/FX_StereoDel.h"
#include "fx/delay/FX_TapeDel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace delaytest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void setTempo(FX& fx, float bpm)
{
    fx.setTempo(bpm, bpm / 60.0f / kRate);
}

TEST(FxSyncedDelays, FollowTheTempoAndKeepItWhenItIsUnusable)
{
    struct Case {
        int type;
        int delayIndex;
        std::function<double(FX&)> length;
        double at120, at60; // closed forms at Delay 0.5: a quarter note
    };
    auto delay = [](FX& fx) { return static_cast<double>(static_cast<FX_Delay&>(fx).leftDelay()); };
    const Case cases[] = {
        {kFxTypeDelay, 2, delay, 22050, 44100},
        {kFxTypeLongDel, 2, delay, 22050, 44100},
        {kFxTypeDiffuserDel, 2, delay, 22050, 44100},
        {kFxTypeStereoDel, 2, [](FX& fx) { return double(static_cast<FX_StereoDel&>(fx).leftDelay()); }, 22050, 44100},
        {kFxTypeDuckDelay, 2, [](FX& fx) { return double(static_cast<FX_DuckDelay&>(fx).leftDelay()); }, 22050, 44100},
        // Heads at 0 sit at trunc(0.125 of the loop).
        {kFxTypeTapeDel, 2, [](FX& fx) { return double(static_cast<FX_TapeDel&>(fx).headDelay(0)); }, 2756, 5512},
        {kFxTypeGrainDel, 2, [](FX& fx) { return double(static_cast<FX_GrainDel&>(fx).delaySeconds()); }, 0.5, 1.0},
        // trunc(D) - W / 2 with W = 220 at Latency 0.
        {kFxTypePitch, 5, [](FX& fx) { return double(static_cast<FX_Detune&>(fx).extraDelay()); }, 21940, 43990},
    };
    const float unusable[][2] = {{0.0f, 0.0f}, {-120.0f, -0.001f}, {kNaN, kNaN}, {kInf, kInf}, {120.0f, 0.0f}};
    for (const Case& c : cases) {
        Rig rig(c.type, {{1, 1.0f}, {c.delayIndex, 0.5f}});
        FX& fx = *rig.fx;
        EXPECT_DOUBLE_EQ(c.length(fx), c.at120) << c.type;
        setTempo(fx, 60.0f);
        EXPECT_DOUBLE_EQ(c.length(fx), c.at60) << c.type;
        for (const auto& tempo : unusable) {
            fx.setTempo(tempo[0], tempo[1]);
            EXPECT_DOUBLE_EQ(c.length(fx), c.at60) << c.type << " at " << tempo[0] << " bpm";
        }
        std::vector<float> block = sine(256, 440.0);
        rig.run(block);
        for (const float x : block)
            ASSERT_TRUE(std::isfinite(x)) << c.type;
    }
}

TEST(FxSyncedDelays, AnUnusableTempoKeepsTheEchoWhereItWas)
{
    Rig rig(kFxTypeDelay, {{FX_Delay::kSync, 1.0f}});
    rig.fx->setTempo(0.0f, 0.0f);
    const std::vector<float> out = rig.render(impulse(22100));
    EXPECT_EQ(firstAbove(out, 0, 0.1f), 22050);
}

TEST(FxSyncedDelays, LongSyncedLengthsAreHalvedUntilTheyFit)
{
    // Grain Delay: one bar of 4/4 (factor 0.25, Delay 0.78) asks for 2 s and
    // gets 1 s. Pitch Shift: eight beats (Delay 1) of 4 s are halved below
    // one second, to 44100 samples.
    Rig grain(kFxTypeGrainDel, {{FX_GrainDel::kSync, 1.0f}, {FX_GrainDel::kDelay, 0.78f}});
    EXPECT_FLOAT_EQ(static_cast<FX_GrainDel&>(*grain.fx).delaySeconds(), 1.0f);
    Rig pitch(kFxTypePitch, {{1, 1.0f}, {5, 1.0f}});
    EXPECT_EQ(static_cast<FX_Detune&>(*pitch.fx).extraDelay(), 44100 - 110);
}

} // namespace
