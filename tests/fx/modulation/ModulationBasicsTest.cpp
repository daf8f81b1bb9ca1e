// What the modulation effects share: Mix 0, the short tail, names and texts.
#include "fx/FxTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fxtest::Rig;

// Each effect gets a rig of its own and runs twice: one pass to settle, then one pass compared
// with its input sample by sample.
TEST(ModulationEffects, MixZeroPassesTheInput)
{
    // Depth, feedback and the like at full, so the wet path is busy. The
    // space chorus glides its gains from the defaults first.
    const int types[] = {kFxTypeQuadChorus, kFxTypeSpaceChorus, kFxTypeEnsemble, kFxTypeFlanger, kFxTypeStepFlange,
        kFxTypePhaser, kFxTypeDeepPhaser, kFxTypeBiPhaser, kFxTypePanTrem};
    // The level and stereo effects with types kFxTypeStereo, kFxTypeStereoEnh and kFxTypeModLR are
    // left out of this list.
    for (const int type : types) {
        SCOPED_TRACE(type);
        // Index 0 is the mix. Indexes 1 and 2 are not set, so they keep each effect's defaults.
        Rig rig(type, {{0, 0.0f}, {3, 1.0f}, {4, 1.0f}, {5, 1.0f}, {6, 1.0f}, {7, 1.0f}});
        // This second of noise lets gliding gains arrive and leaves sound in the effect's state.
        // Its output is thrown away, because a gain still on its way to the target would break the
        // exact comparison below.
        std::vector<float> settle = fxtest::noise(1.0, 0.5f);
        rig.run(settle);
        // Takes the second half of two seconds of noise: 44100 frames, which is 88200 interleaved
        // floats.
        std::vector<float> x = fxtest::slice(fxtest::noise(2.0, 0.5f), 44100, 44100);
        // The rig writes its output over the input, so a copy has to be taken before the run.
        const std::vector<float> input = x;
        rig.run(x);
        // Equality is exact, with no tolerance: even a tiny wet share or a dry gain just off 1
        // fails.
        EXPECT_EQ(x, input);
    }
}

TEST(ModulationEffects, TheShortTailEndsWithoutTouchingTheBuffer)
{
    // After sound, blocks marked idle are still processed (and the flag is
    // cleared) while the tail counter lasts; the next one is left alone
    // and stays idle. Tail: 200000 frames, 0.05 sr for the level and
    // stereo effects, 0.5 sr for Modulate L->R.
    struct Case {
        int type;
        // In frames at 44100 Hz: 0.05 sr is 2205 and 0.5 sr is 22050, while 200000 does not scale
        // with the rate.
        int tail;
    };
    const Case cases[] = {{kFxTypeQuadChorus, 200000}, {kFxTypeSpaceChorus, 200000}, {kFxTypeEnsemble, 200000},
        {kFxTypeFlanger, 200000}, {kFxTypeStepFlange, 200000}, {kFxTypePhaser, 200000}, {kFxTypeDeepPhaser, 200000},
        {kFxTypeBiPhaser, 200000}, {kFxTypePanTrem, 2205}, {kFxTypeStereo, 2205}, {kFxTypeStereoEnh, 2205},
        {kFxTypeModLR, 22050}};
    constexpr int kBlock = 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Rig rig(c.type, {});
        std::vector<float> sound = fxtest::noise(kBlock / 44100.0, 0.5f);
        rig.run(sound, false, kBlock);
        // Rounds up to whole blocks, since a block that starts with any tail left is still
        // processed. 200000 / 1024 gives 195, after which 320 frames remain, so 196 blocks are
        // processed; 2205 gives 3 and 22050 gives 22. The + 1 is a true round-up only because no
        // tail here is a multiple of kBlock.
        const int processed = c.tail / kBlock + 1;
        // Goes one call past the tail, to the first block that must be left alone.
        for (int call = 1; call <= processed + 1; ++call) {
            std::vector<float> block(2 * kBlock);
            for (std::size_t n = 0; n < block.size(); n += 2) {
                // Nonzero and different on the two sides, so that clearing the block, scaling it
                // or swapping its channels would show in the comparison.
                block[n] = 0.25f;
                block[n + 1] = -0.125f;
            }
            const std::vector<float> before = block;
            // Set again for every call, because a processed block clears the flag.
            bool idle = true;
            // Calls the effect directly instead of through rig.run, so that the test can read the
            // flag back.
            rig.fx->process(block.data(), kBlock, 0.0, &idle);
            if (call <= processed) {
                // A failure here ends the whole test, including the effects still to come; the
                // call number tells how early the tail ran out.
                ASSERT_FALSE(idle) << call;
            } else {
                EXPECT_TRUE(idle);
                EXPECT_EQ(block, before);
            }
        }
    }
}

// One expected label: set parameter index to value, then compare the name and, if given, the text.
struct TextCase {
    int type;
    // -1 asks for the name of the effect itself; no parameter is set then and value is unused.
    int index;
    float value;
    const char* name;
    const char* text; // null: not checked
};

TEST(ModulationEffects, NamesAndTexts)
{
    // Many rows sit on an edge. 0.4999 on a bipolar scale lands just below zero (200 * 0.4999 -
    // 100 = -0.02) and must not print as minus zero. Pairs such as 0.256 and 0.2565 or 0.344 and
    // 0.345 pin the points where a choice changes. Texts must match byte for byte: the degree sign
    // is the single byte B0, and " 0.0 ms" keeps its leading space.
    const TextCase cases[] = {
        {kFxTypePhaser, -1, 0.0f, "Phaser", nullptr},
        {kFxTypePhaser, 1, 0.0f, "", nullptr},
        {kFxTypePhaser, 4, 0.5f, "Feedback", "50 %"},
        {kFxTypePhaser, 5, 0.5f, "Stereo", "180\xB0"},
        {kFxTypePhaser, 6, 0.5f, "Centre", "50 %"},
        {kFxTypeDeepPhaser, -1, 0.0f, "Deep Phaser", nullptr},
        {kFxTypeDeepPhaser, 5, 0.5f, "Centre", "180\xB0"},
        {kFxTypeDeepPhaser, 6, 0.25f, "Env Mod", "-50 %"},
        {kFxTypeDeepPhaser, 6, 0.4999f, "Env Mod", "0 %"},
        {kFxTypeDeepPhaser, 7, 1.0f, "Env Rate", "100 %"},
        {kFxTypeBiPhaser, -1, 0.0f, "Bi-Phaser", nullptr},
        {kFxTypeBiPhaser, 5, 0.0f, "Stereo", "0\xB0"},
        {kFxTypeQuadChorus, -1, 0.0f, "Quad Chorus", nullptr},
        {kFxTypeQuadChorus, 4, 0.5f, "Pre Del", "12.0 ms"},
        {kFxTypeQuadChorus, 4, 0.0f, "Pre Del", " 0.0 ms"},
        {kFxTypeQuadChorus, 5, 0.75f, "Tone", "50 %"},
        {kFxTypeQuadChorus, 5, 0.5f, "Tone", "0 %"},
        {kFxTypeQuadChorus, 6, 0.5f, "Feedback", "50 %"},
        {kFxTypeSpaceChorus, 4, 0.5f, "Pre Del", "12.0 ms"},
        {kFxTypeSpaceChorus, 5, 0.5f, "Crossover", "50 %"},
        {kFxTypeEnsemble, 4, 0.5f, "Shimmer", "50 %"},
        {kFxTypeEnsemble, 5, 1.0f, "Width", "100 %"},
        {kFxTypeFlanger, 3, 0.5f, "Depth", "6.00 ms"},
        {kFxTypeFlanger, 5, 0.25f, "Pre Del", "3.00 ms"},
        {kFxTypeStepFlange, 3, 0.5f, "Depth", "2.00 ms"},
        {kFxTypeStepFlange, 5, 1.0f, "Pre Del", "4.00 ms"},
        {kFxTypeStepFlange, 6, 0.5f, "Step Rate", "1.00 Hz"},
        {kFxTypeStepFlange, 7, 0.5f, "Step Depth", "50 %"},
        {kFxTypePanTrem, -1, 0.0f, "Pan / Tremolo", nullptr},
        {kFxTypePanTrem, 3, 0.5f, "Phase", "180 deg"},
        {kFxTypePanTrem, 4, 0.25f, "Shape", "-50 %"},
        {kFxTypePanTrem, 4, 0.5f, "Shape", "0 %"},
        {kFxTypeStereo, 0, 0.5f, "Output", "+0.0 dB"},
        {kFxTypeStereo, 0, 0.4999f, "Output", "+0.0 dB"},
        {kFxTypeStereo, 0, 1.0f, "Output", "+12.0 dB"},
        {kFxTypeStereo, 0, 0.0f, "Output", "-12.0 dB"},
        {kFxTypeStereo, 2, 1.0f, "Delay", "16.000 ms"},
        {kFxTypeStereo, 2, 0.5f, "Delay", "4.000 ms"},
        {kFxTypeStereo, 3, 0.5f, "Width", "100 %"},
        {kFxTypeStereo, 4, 0.25f, "Low", "50 %"},
        {kFxTypeStereo, 5, 1.0f, "Mid", "200 %"},
        {kFxTypeStereo, 6, 0.0f, "High", "0 %"},
        {kFxTypeStereo, 7, 0.0f, "Mode", "Adjust"},
        {kFxTypeStereo, 7, 0.256f, "Mode", "Adjust"},
        {kFxTypeStereo, 7, 0.2565f, "Mode", "Swap"},
        {kFxTypeStereo, 7, 0.6f, "Mode", "Comb"},
        {kFxTypeStereo, 7, 0.7693f, "Mode", "Haas"},
        {kFxTypeStereo, 7, 1.0f, "Mode", "Haas"},
        {kFxTypeStereoEnh, 0, 0.5f, "Width", "R x 3.25"},
        {kFxTypeStereoEnh, 1, 0.5f, "", nullptr},
        {kFxTypeStereoEnh, 2, 0.5f, "Stage 1", "1000 Hz"},
        {kFxTypeStereoEnh, 3, 0.0f, "Stage 2", "100 Hz"},
        {kFxTypeStereoEnh, 4, 1.0f, "Stage 3", "10000 Hz"},
        {kFxTypeStereoEnh, 5, 0.0f, "Stages", "1"},
        {kFxTypeStereoEnh, 5, 0.344f, "Stages", "1"},
        {kFxTypeStereoEnh, 5, 0.345f, "Stages", "2"},
        {kFxTypeStereoEnh, 5, 0.69f, "Stages", "3"},
        {kFxTypeStereoEnh, 6, 0.5f, "Pan Trim", "0"},
        {kFxTypeStereoEnh, 6, 0.4999f, "Pan Trim", "0"},
        {kFxTypeStereoEnh, 6, 0.0f, "Pan Trim", "-50"},
        {kFxTypeModLR, -1, 0.0f, "Modulate L->R", nullptr},
        {kFxTypeModLR, 0, 0.5f, "Mix", "50 %"},
        {kFxTypeModLR, 1, 0.5f, "", nullptr},
        {kFxTypeModLR, 2, 0.0f, "Mode", "Ring Mod"},
        {kFxTypeModLR, 2, 0.3f, "Mode", "Env Mod"},
        {kFxTypeModLR, 2, 0.6f, "Mode", "Env Duck"},
        {kFxTypeModLR, 2, 1.0f, "Mode", "Vocoder"},
        {kFxTypeModLR, 3, 0.5f, "Smooth", "50 %"},
        {kFxTypeModLR, 4, 0.5f, "Drive", "+0.0 dB"},
        {kFxTypeModLR, 4, 1.0f, "Drive", "+20.0 dB"},
        {kFxTypeModLR, 4, 0.0f, "Drive", "-20.0 dB"},
        {kFxTypeModLR, 5, 0.0f, "Thru", "Left"},
        {kFxTypeModLR, 5, 0.5f, "Thru", "Stereo"},
        {kFxTypeModLR, 5, 1.0f, "Thru", "Right"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " index " << c.index << " value " << c.value);
        // A new rig for each row keeps earlier settings out: the Step Rate row expects Hz, which
        // holds only while Sync is at its default, off.
        Rig rig(c.type, {});
        // Stops before the calls below would go through a null pointer.
        ASSERT_NE(rig.fx, nullptr);
        if (c.index >= 0)
            rig.fx->setParameter(c.index, c.value);
        // Has to stay an array, since sizeof text passes its full size as the limit; the same
        // buffer takes the name first and then the text.
        char text[32];
        rig.fx->getParameterName(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.name);
        if (c.text) {
            rig.fx->getParameterText(c.index, text, sizeof text);
            EXPECT_STREQ(text, c.text);
        }
    }

    // The Step Rate shows the sync label while Sync is on: "3/4" up to "1/64".
    Rig step(kFxTypeStepFlange, {{1, 1.0f}});
    char text[32];
    // The first entry spells out the pair type so that the list's element type can be deduced; the
    // bare braces after it could not supply it.
    for (const auto& label : {std::pair<float, const char*>{0.0f, "3/4"}, {0.72f, "1/16"}, {1.0f, "1/64"}}) {
        // One rig serves all three labels, so each text must follow the value set last.
        step.fx->setParameter(6, label.first);
        step.fx->getParameterText(6, text, sizeof text);
        EXPECT_STREQ(text, label.second) << label.first;
    }
}

} // namespace
