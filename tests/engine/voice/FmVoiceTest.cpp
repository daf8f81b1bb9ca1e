#include "support/SynthVoiceRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace synthtest;

// The carrier's shape c - 1.5 c^3 + 0.5 c^5 peaks at 0.328 for c in -1..1.
constexpr float kCarrierPeak = 0.3285f;

TEST(FmVoice, AStrongModulationWrapsTheCarrierWithinItsRange)
{
    SynthRig rig(48000.0f, kStrataElementFm);
    // Operator 2 at ratio 3.5 and full depth, scaled up 24 semitones above
    // its breakpoint: an index of 12, several cycles of carrier per sample.
    rig.set(25, 7.5f / 24.0f);
    rig.set(28, 1.0f);
    rig.set(29, 1.0f);
    rig.set(31, 0.0f);
    rig.set(32, 1.0f);
    rig.noteOn(100);
    const std::vector<float> x = rig.filterInputs(4000);
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, kCarrierPeak);
    EXPECT_GT(peak, 0.3f);
    const float c = rig.voice().fm.carrier;
    EXPECT_TRUE(c >= -1.0f && c < 1.0f) << c;
}

TEST(FmVoice, WithoutOperatorsTheCarrierShapeSoundsAlone)
{
    SynthRig rig(48000.0f, kStrataElementFm);
    rig.noteOn(57); // 220 Hz: a carrier step of 2 * 220 / 48000
    rig.render(64);
    const float start = rig.voice().fm.carrier;
    const std::vector<float> x = rig.filterInputs(480);
    for (std::size_t n = 0; n < x.size(); ++n) {
        float c = start + static_cast<float>(2.0 * 220.0 / 48000.0 * (n + 1));
        c -= 2.0f * std::floor((c + 1.0f) / 2.0f);
        const float shape = c - 1.5f * c * c * c + 0.5f * c * c * c * c * c;
        ASSERT_NEAR(x[n], shape, 2e-4f) << n;
    }
}

} // namespace
