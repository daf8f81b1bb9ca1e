// The effects that draw random numbers (grain modulations, tape wobble) draw
// them from a generator of their own.
#include "DelayRig.h"

#include "fx/delay/FX_GrainDel.h"
#include "fx/delay/FX_TapeDel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace delaytest;

TEST(FxRandomDraws, BelongToEachEffect)
{
    using Value = std::pair<int, float>;
    struct Case {
        int type;
        Value values[3];
        int randomIndex; // the value that turns the draws on
    };
    const Case cases[] = {
        // Random pitch, delay and pan per grain.
        {kFxTypeGrainDel,
            {{FX_GrainDel::kPitchMod1, 1.0f}, {FX_GrainDel::kDelayMod, 1.0f}, {FX_GrainDel::kPanMod, 1.0f}},
            FX_GrainDel::kPitchMod1},
        // The widest wobble, heard through heads 3 and 4 as well.
        {kFxTypeTapeDel, {{FX_TapeDel::kVintage, 1.0f}, {FX_TapeDel::kFeedback, 1.0f}, {FX_TapeDel::kVol34, 1.0f}},
            FX_TapeDel::kVintage},
    };
    for (const Case& c : cases) {
        // Two effects from the same start render the same, whatever runs in
        // between: a third effect of the type and the C runtime's generator.
        const Value* v = c.values;
        Rig first(c.type, {v[0], v[1], v[2]});
        Rig second(c.type, {v[0], v[1], v[2]});
        Rig other(c.type, {v[0], v[1], v[2]});
        const std::vector<float> input = sine(2 * 44100, 330.0);
        const std::vector<float> reference = first.render(input);

        std::vector<float> out = input;
        std::vector<float> noise = input;
        const std::size_t block = 256;
        std::srand(7);
        for (std::size_t done = 0; 2 * done < out.size(); done += block) {
            const int count = static_cast<int>(std::min(block, out.size() / 2 - done));
            bool idle = false;
            other.fx->process(noise.data() + 2 * done, count, 0.0, &idle);
            for (int i = 0; i < 5; ++i)
                (void)std::rand();
            second.fx->process(out.data() + 2 * done, count, 0.0, &idle);
        }
        EXPECT_EQ(out, reference) << c.type;

        // The test is not idle: the random settings change the render.
        Rig steady(c.type, {v[0], v[1], v[2], {c.randomIndex, 0.5f}});
        EXPECT_NE(steady.render(input), reference) << c.type;
    }
}

} // namespace
