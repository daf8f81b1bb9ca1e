// Echo tails that die away in silence stop at zero instead of decaying into
// denormal numbers (which cost a hundred times more per operation).
#include "DelayRig.h"

#include "tools/common/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace delaytest;

TEST(FxEchoTails, DieAwayWithoutDenormalNumbers)
{
    // Short delays and some feedback, so that many passes decay within the
    // render; index 6 is Pitch Shift's feedback (HF Damp or nothing elsewhere).
    const int types[] = {kFxTypeDelay, kFxTypeStereoDel, kFxTypeLongDel, kFxTypeTapeDel, kFxTypeDuckDelay,
        kFxTypeGrainDel, kFxTypeDiffuserDel, kFxTypePitch, kFxTypeDetune};
    for (const int type : types) {
        for (const float delay : {0.0f, 0.25f}) {
            Rig rig(type, {{2, delay}, {3, 0.3f}, {5, 0.3f}, {6, 0.3f}});
            ormel2test::TestSignalSettings noise;
            noise.kind = ormel2test::TestSignalSettings::Noise;
            ormel2test::TestSignalGenerator generator(noise, kRate);
            std::vector<float> signal(2 * 44100 * 8, 0.0f);
            generator.fill(signal.data(), 4410);
            const std::vector<float> out = rig.render(signal);
            long denormals = 0;
            for (const float x : out)
                denormals += std::fpclassify(x) == FP_SUBNORMAL;
            EXPECT_EQ(denormals, 0) << "type " << type << " delay " << delay;
        }
    }
}

} // namespace
