// The chorus-reverb (type 19) and its owned hall reverb.
#include "../EffectRig.h"

#include "fx/reverb/FX_ChoRev.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fxtest::makeEffect;
using fxtest::run;

// The first pass's output becomes the reference, and the passes at Rev Time 0.5 and 1 must equal
// it bit for bit, so any trace of the hall in the output fails the test.
TEST(ChoRev, BalanceZeroIsTheChorusAloneWhateverTheReverbTime)
{
    const std::vector<float> input = fxtest::noise(44100);
    std::vector<float> first;
    for (const float revTime : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(revTime);
        auto fx = makeEffect(kFxTypeChoRev, {{0, 0.7f}, {4, 0.0f}, {5, revTime}, {6, 0.3f}, {9, 0.6f}});
        std::vector<float> out = input;
        run(*fx, out);
        // The hall's Mix must be exactly 0: a network reverb passes its input untouched only then.
        EXPECT_EQ(static_cast<const FX_ChoRev&>(*fx).reverb()->getParameter(0), 0.0f);
        if (first.empty())
            first = out;
        else
            EXPECT_TRUE(fxtest::bitIdentical(out, first));
    }
    // The chorus is heard: the output is not the input.
    EXPECT_FALSE(fxtest::bitIdentical(first, input));
}

TEST(ChoRev, BalanceOneIsTheHallAloneWithTheChorusReverbsSettings)
{
    // Cho<>Rev 1: chorus mix 0 (the dry path at gain 1) into a hall whose Mix
    // is m and whose Time .. Hi EQ are Rev Time .. Hi Cut.
    auto fx = makeEffect(kFxTypeChoRev, {{0, 0.7f}, {4, 1.0f}, {5, 0.3f}, {6, 0.2f}, {7, 0.6f}, {8, 0.1f}, {9, 0.9f}});
    // Hall indices sit three below the chorus-reverb's: 5..9 there are 2..6 here. The five values
    // all differ, so two controls wired the wrong way round would show.
    auto hall = makeEffect(kFxTypeHallRev, {{0, 0.7f}, {2, 0.3f}, {3, 0.2f}, {4, 0.6f}, {5, 0.1f}, {6, 0.9f}});
    EXPECT_EQ(static_cast<const FX_ChoRev&>(*fx).chorusMix(), 0.0f);
    std::vector<float> a = fxtest::noise(30000);
    std::vector<float> b = a;
    run(*fx, a);
    run(*hall, b);
    EXPECT_TRUE(fxtest::bitIdentical(a, b));
}

TEST(ChoRev, MixAndBalanceSplitBetweenChorusAndReverb)
{
    auto fx = makeEffect(kFxTypeChoRev, {{0, 0.8f}, {4, 0.5f}});
    const auto& choRev = static_cast<const FX_ChoRev&>(*fx);
    // At balance 0.5 the chorus keeps 0.75 of Mix and the hall gets 0.5: 0.6 and 0.4 for Mix 0.8.
    // The shares add up to 1.25, so this is not a linear crossfade.
    EXPECT_FLOAT_EQ(choRev.chorusMix(), (1.0f - 0.25f) * 0.8f);
    EXPECT_FLOAT_EQ(choRev.reverb()->getParameter(0), 0.4f);
}

TEST(ChoRev, NamesAndTexts)
{
    struct Case {
        int index;
        float value;
        const char* name;
        const char* text;
    };
    // Index -1 asks for the effect's own name. Unused indices 1 and 10 give an empty name but
    // still a percentage. Damping and Hi Cut display the complement of their value, so 0.25 reads
    // 75 %.
    const Case cases[] = {
        {-1, 0.0f, "Cho+Rev", nullptr},
        {0, 0.5f, "Mix", "50 %"},
        {1, 0.0f, "", "0 %"},
        {2, 0.5f, "Rate", "1.00 s"},
        {3, 0.5f, "Depth", "50 %"},
        {4, 0.5f, "Cho<>Rev", "50 %"},
        {5, 1.0f, "Rev Time", "10.00 s"},
        {6, 0.5f, "Pre Del", "100 ms"},
        {7, 0.25f, "Damping", "75 %"},
        {8, 0.5f, "Lo Cut", "50 %"},
        {9, 0.0f, "Hi Cut", "100 %"},
        {10, 0.0f, "", "0 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Index -1 is no parameter, so that row builds the effect without setting anything.
        auto fx = c.index >= 0 ? makeEffect(kFxTypeChoRev, {{c.index, c.value}}) : makeEffect(kFxTypeChoRev, {});
        char text[32];
        fx->getParameterName(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.name);
        if (c.text) {
            fx->getParameterText(c.index, text, sizeof text);
            EXPECT_STREQ(text, c.text);
        }
    }
}

} // namespace
