// What the rotary speakers and the scanner vibrato share: names and texts,
// the short tail, a second prepare, Mix 0.
#include "fx/FxTestRig.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

namespace {

using fxtest::Rig;

// Table-driven: each row builds its own effect, stores one value and compares the strings read
// back through the generic parameter calls. The rows pin the order of the parameters and the
// points where stepped ones change, so a moved index or an altered step law shows up as a wrong
// name or text.
TEST(RotaryEffects, NamesAndTexts)
{
    struct TextCase {
        int type;
        // -1 asks for the name of the effect itself.
        int index;
        float value;
        // An empty string is an expected result too: index 1 of the first rotary and of the
        // scanner must report no name.
        const char* name;
        const char* text; // null: not checked
    };
    // Stepped parameters are sampled close to their boundaries. With trunc(2.9 v), 0.344 gives
    // 0.998 and stays at Stop, while 0.345 gives 1.0005 and is Slow; with trunc(4.9 v), 0.62 gives
    // 3.04, the first Fast step; with trunc(6.9 v), 0.87 gives 6.003, just inside C3.
    const TextCase cases[] = {
        {kFxTypeRotary, -1, 0.0f, "Rotary", nullptr},
        {kFxTypeRotary, 0, 0.5f, "Mix", "50 %"},
        {kFxTypeRotary, 1, 0.5f, "", nullptr},
        {kFxTypeRotary, 2, 0.0f, "Rate", "Stop"},
        {kFxTypeRotary, 2, 0.344f, "Rate", "Stop"},
        {kFxTypeRotary, 2, 0.345f, "Rate", "Slow"},
        {kFxTypeRotary, 2, 0.69f, "Rate", "Fast"},
        {kFxTypeRotary, 2, 1.0f, "Rate", "Fast"},
        {kFxTypeRotary, 3, 0.5f, "Dirt", "50 %"},
        {kFxTypeRotary, 4, 0.5f, "Lo/Hi", "800 Hz"},
        {kFxTypeRotary, 4, 0.0f, "Lo/Hi", "200 Hz"},
        {kFxTypeRotary, 5, 0.5f, "Width", "90 deg"},
        {kFxTypeRotary, 6, 0.5f, "Hi Spd", "+0 %"},
        {kFxTypeRotary, 6, 0.0f, "Hi Spd", "-100 %"},
        {kFxTypeRotary, 7, 1.0f, "Lo Spd", "+100 %"},
        {kFxTypeRotary, 8, 0.75f, "Hi Acc", "+50 %"},
        {kFxTypeRotary, 9, 0.75f, "Lo Acc", "75 %"},
        {kFxTypeRotary, 10, 1.0f, "Tone", "2600 Hz"},
        {kFxTypeRotary, 11, 0.0f, "", nullptr},
        {kFxTypeRotary2, -1, 0.0f, "Rotary Speaker 2", nullptr},
        {kFxTypeRotary2, 2, 0.0f, "Rate", "Slow"},
        {kFxTypeRotary2, 2, 0.4f, "Rate", "Slow"},
        {kFxTypeRotary2, 2, 0.5f, "Rate", "Stop"},
        {kFxTypeRotary2, 2, 0.62f, "Rate", "Fast"},
        {kFxTypeRotary2, 2, 1.0f, "Rate", "Fast"},
        {kFxTypeRotary2, 3, 0.5f, "Drive", "50 %"},
        {kFxTypeRotary2, 4, 0.5f, "Lo/Hi Mix", "50 %"},
        {kFxTypeRotary2, 5, 0.5f, "Width", "50 %"},
        {kFxTypeRotary2, 6, 0.5f, "Freq Mod", "1.00 ms"},
        {kFxTypeRotary2, 7, 0.5f, "Fast Spd", "+0 %"},
        {kFxTypeRotary2, 8, 1.0f, "Slow Spd", "+50 %"},
        {kFxTypeRotary2, 8, 0.0f, "Slow Spd", "-50 %"},
        {kFxTypeRotary2, 9, 0.0f, "Crossover", "400 Hz"},
        {kFxTypeRotary2, 9, 1.0f, "Crossover", "1600 Hz"},
        {kFxTypeRotary2, 10, 0.5f, "Horn Reso", "50 %"},
        {kFxTypeRotary2, 11, 0.25f, "Boost", "25 %"},
        {kFxTypeScannerVib, -1, 0.0f, "Scanner Vibrato", nullptr},
        {kFxTypeScannerVib, 0, 0.0f, "Mode", "V3"},
        {kFxTypeScannerVib, 0, 0.2f, "Mode", "V2"},
        {kFxTypeScannerVib, 0, 0.35f, "Mode", "V1"},
        {kFxTypeScannerVib, 0, 0.5f, "Mode", "OFF"},
        {kFxTypeScannerVib, 0, 0.6f, "Mode", "C1"},
        {kFxTypeScannerVib, 0, 0.75f, "Mode", "C2"},
        {kFxTypeScannerVib, 0, 0.87f, "Mode", "C3"},
        {kFxTypeScannerVib, 0, 1.0f, "Mode", "C3"},
        {kFxTypeScannerVib, 1, 0.5f, "", nullptr},
        {kFxTypeScannerVib, 2, 0.5f, "Rate", "6.87 Hz"},
        {kFxTypeScannerVib, 2, 0.0f, "Rate", "3.43 Hz"},
        {kFxTypeScannerVib, 2, 1.0f, "Rate", "13.73 Hz"},
        {kFxTypeScannerVib, 3, 0.5f, "Depth", "1.00 ms"},
        {kFxTypeScannerVib, 4, 0.5f, "Grit", "50 %"},
        {kFxTypeScannerVib, 5, 0.5f, "Amp Mod", "50 %"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " index " << c.index << " value " << c.value);
        // A new rig per row keeps a value set by one row from reaching the next.
        Rig rig(c.type, {});
        ASSERT_NE(rig.fx, nullptr);
        // Index -1 is no parameter, so there is nothing to store for those rows.
        if (c.index >= 0)
            rig.fx->setParameter(c.index, c.value);
        char text[32];
        rig.fx->getParameterName(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.name);
        // The name has been compared by now, so the same buffer can take the value text.
        if (c.text) {
            rig.fx->getParameterText(c.index, text, sizeof text);
            EXPECT_STREQ(text, c.text);
        }
    }
}

TEST(RotaryEffects, TheShortTailEndsWithoutTouchingTheBuffer)
{
    // A tail of 0.01 s (441 frames): the first idle block after sound is
    // processed and clears the flag, the next is left alone and stays idle.
    constexpr int kBlock = 256;
    // Two blocks of 256 frames are needed to outlast the 441 frames: after one call 256 have
    // passed, after two 512. So calls 1 and 2 must still process, and call 3 is the first to be
    // skipped.
    for (const int type : {kFxTypeRotary, kFxTypeRotary2, kFxTypeScannerVib}) {
        SCOPED_TRACE(type);
        // Parameter 0 is Mix on the rotaries but Mode on the scanner, where 1 selects C3. The
        // scanner's default is OFF, which passes the input unchanged and would fail the check that
        // the early blocks differ.
        Rig rig(type, {{0, 1.0f}, {2, 1.0f}});
        std::vector<float> sound = fxtest::noise(0.1, 0.5f);
        rig.run(sound, false, kBlock);
        for (int call = 1; call <= 3; ++call) {
            // The samples are non-zero although the block is flagged idle, so both processing and
            // clearing the buffer would be visible. Two floats per frame, interleaved.
            std::vector<float> block(2 * kBlock, 0.125f);
            const std::vector<float> before = block;
            // Set again for each call, since process writes its answer through the same flag.
            bool idle = true;
            rig.fx->process(block.data(), kBlock, 0.0, &idle);
            if (call <= 2) {
                ASSERT_FALSE(idle) << call;
                EXPECT_NE(block, before) << call;
            } else {
                EXPECT_TRUE(idle);
                EXPECT_EQ(block, before);
            }
        }
    }
}

TEST(RotaryEffects, ASecondPrepareStartsLikeTheFirst)
{
    // After sound, prepare again: the output then matches that of a fresh
    // effect prepared with the same stored values, on the same input (the
    // chorus modes' filters and both taps' gains included).
    struct Case {
        int type;
        float mode; // parameter 0 for the scanner, 2 for the rotaries
    };
    const Case cases[] = {
        {kFxTypeScannerVib, 1.0f},
        {kFxTypeScannerVib, 0.35f},
        {kFxTypeRotary, 1.0f},
        {kFxTypeRotary2, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " mode " << c.mode);
        // The mode sits at index 0 on the scanner and at index 2 (Rate) on the rotaries.
        const int index = c.type == kFxTypeScannerVib ? 0 : 2;
        Rig used(c.type, {{index, c.mode}, {5, 0.7f}, {6, 0.7f}});
        std::vector<float> sound = fxtest::noise(1.0, 0.5f);
        used.run(sound);
        used.fx->prepare(44100.0f);
        Rig fresh(c.type, {{index, c.mode}, {5, 0.7f}, {6, 0.7f}});
        // Prepared explicitly like the used rig, which leaves the second of noise as the one
        // difference between their histories.
        fresh.fx->prepare(44100.0f);
        std::vector<float> a = fxtest::sine(0.5, 220.0f);
        // run works in place, so each rig needs its own copy of the input.
        std::vector<float> b = a;
        used.run(a);
        fresh.run(b);
        // Exact equality, with no tolerance: even a small remainder of the noise in a filter,
        // delay line or rotor angle would show.
        EXPECT_EQ(a, b);
    }
}

// Covers the first rotary alone: the second still adds a little drum signal at Mix 0, and the
// scanner has Mode in that place.
TEST(RotaryEffects, MixZeroPassesTheInput)
{
    // Fast Rate with Dirt and Width at the top, so a wet path leaking through would alter the
    // samples.
    Rig rig(kFxTypeRotary, {{0, 0.0f}, {2, 1.0f}, {3, 1.0f}, {5, 1.0f}});
    std::vector<float> x = fxtest::noise(1.0, 0.5f);
    const std::vector<float> input = x;
    rig.run(x);
    // Holds from the first frame, so the dry path may not fade in from another gain.
    EXPECT_EQ(x, input);
}

TEST(RotaryEffects, LowSampleRatesStayStable)
{
    // Below 22.05 kHz the filter laws (2 pi f / sr and the like) would pass
    // their loops' limits; the coefficients are held, so even at 8 kHz
    // every setting at its top stays bounded (loud with the second model's
    // resonant horn band, but not growing).
    for (const int type : {kFxTypeRotary, kFxTypeRotary2, kFxTypeScannerVib}) {
        SCOPED_TRACE(type);
        Rig rig(type,
            {{0, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 1.0f}, {5, 1.0f}, {6, 1.0f}, {7, 1.0f}, {8, 1.0f}, {9, 1.0f},
                {10, 1.0f}, {11, 1.0f}},
            8000.0f);
        std::vector<float> x = fxtest::noise(5.0, 0.5f, 8000.0f);
        rig.run(x);
        EXPECT_TRUE(fxtest::allFinite(x));
        // Compares the second from 1 s to 2 s with the one from 4 s to 5 s, the last of the 40000
        // frames. The first second is left out so that start-up does not lower the reference.
        const std::vector<float> second = fxtest::slice(x, 8000, 8000);
        const std::vector<float> last = fxtest::slice(x, 32000, 8000);
        const ormel2test::ChannelLevels early = ormel2test::measureChannel(second.data(), 8000, 2, 0);
        const ormel2test::ChannelLevels late = ormel2test::measureChannel(last.data(), 8000, 2, 0);
        EXPECT_LT(late.peak, 100.0);
        // The noise keeps its level throughout, so a stable effect gives similar RMS in both
        // windows. A loop that rings up would keep growing over the 3 s between them, even while
        // its peak is still under 100.
        EXPECT_LT(late.rms, 2.0 * early.rms);
    }
}

} // namespace
