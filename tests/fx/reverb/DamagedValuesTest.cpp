// Values from a damaged patch reach the effects unchecked: sizes and taps
// computed from them must stay inside the buffers.
#include "../EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(DamagedValues, KeepTapsInsideTheBuffersAndTheOutputFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int types[] = {kFxTypeReverb, kFxTypeHallRev, kFxTypePlateRev, kFxTypeMarnverb, kFxTypeReverseVerb,
        kFxTypeNonLinRev, kFxTypeEarlyRef, kFxTypeResonators, kFxTypeOverheads, kFxTypeNuVerb, kFxTypeChoRev,
        kFxTypeChorus};
    for (const int type : types) {
        for (const float value : {nan, inf, -inf, 1e30f, -1e30f, 2.0f, -0.5f}) {
            SCOPED_TRACE(std::to_string(type) + " at " + std::to_string(value));
            float key[2] = {0.5f, 0.0f};
            fxtest::RigSettings settings;
            settings.key = key;
            auto fx = fxtest::makeEffect(type, {}, settings);
            ASSERT_TRUE(fx);
            for (int i = 0; i < FX::kParameterCount; ++i)
                fx->setParameter(i, value);
            std::vector<float> out = fxtest::noise(4096);
            fxtest::run(*fx, out);
            for (std::size_t n = 0; n < out.size(); ++n)
                ASSERT_TRUE(std::isfinite(out[n])) << n;
            // The value is held to the unit range, so the texts stay short.
            char text[32];
            for (int i = 0; i < FX::kParameterCount; ++i) {
                EXPECT_GE(fx->getParameter(i), 0.0f);
                EXPECT_LE(fx->getParameter(i), 1.0f);
                fx->getParameterText(i, text, sizeof text);
            }
        }
    }
}

} // namespace
