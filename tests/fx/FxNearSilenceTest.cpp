// The silence an effect hears in the instrument is never digital zero: the
// part and the master add 1e-6 to the first frame of every block they hand
// an effect. After an impulse, no effect may let that near-silence decay
// into denormal numbers within a block: they would slow every operation on
// them, in the effect and in whatever follows it in the chain.
#include "fx/FX.h"
#include "fx/FxTestRig.h"
#include "support/ListedEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class FxNearSilence : public ::testing::TestWithParam<int> { };

// Long blocks give a fast decay the time to get there; short ones at a low
// rate catch it too. Settings: the defaults, then every value at 0, 0.5, 1.
TEST_P(FxNearSilence, KeepsItsOutputOutOfDenormalNumbers)
{
    constexpr float kOffset = 1e-6f;
    constexpr double kSeconds = 8.0;
    const int type = GetParam();
    struct Grid {
        float rate;
        int block;
    };
    for (const Grid grid : {Grid{22050.0f, 64}, Grid{22050.0f, 1536}, Grid{44100.0f, 1536}, Grid{96000.0f, 1536}}) {
        for (const float setting : {-1.0f, 0.0f, 0.5f, 1.0f}) {
            fxtest::Rig rig(type, {}, grid.rate);
            ASSERT_NE(rig.fx, nullptr);
            if (setting >= 0.0f) {
                for (int i = 0; i < FX::kParameterCount; ++i)
                    rig.fx->setParameter(i, setting);
            }
            std::vector<float> buffer(2 * static_cast<std::size_t>(grid.block), 0.0f);
            buffer[0] = buffer[1] = 1.0f;
            rig.run(buffer, false, grid.block);
            const int blocks = static_cast<int>(kSeconds * grid.rate) / grid.block;
            int denormal = 0;
            for (int b = 0; b < blocks; ++b) {
                std::fill(buffer.begin(), buffer.end(), 0.0f);
                buffer[0] = buffer[1] = kOffset;
                rig.run(buffer, false, grid.block);
                for (const float x : buffer)
                    denormal += std::fpclassify(x) == FP_SUBNORMAL;
            }
            EXPECT_EQ(denormal, 0) << grid.rate << " Hz, blocks of " << grid.block << ", setting "
                                   << (setting < 0.0f ? "defaults" : std::to_string(setting));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, FxNearSilence, ::testing::ValuesIn(fxtest::listedTypes()), fxtest::typeTestName);

} // namespace
