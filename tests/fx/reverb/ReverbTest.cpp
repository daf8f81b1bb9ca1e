// The network reverbs (types 0, 1, 2, 9) and the hall's pre-delay.
#include "../EffectRig.h"

#include "fx/reverb/FX_PlateRev.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using fxtest::makeEffect;
using fxtest::run;

// The looping tests set index 0 as the mix and push index 2 to its maximum on every type here, so
// a type added to this list must use those indices the same way.
const int kNetworkReverbs[] = {kFxTypeReverb, kFxTypeHallRev, kFxTypePlateRev, kFxTypeNuVerb};

TEST(NetworkReverbs, MixZeroPassesTheInputBitExact)
{
    for (const int type : kNetworkReverbs) {
        SCOPED_TRACE(type);
        // Every other control away from its default, so the wet path is busy.
        auto fx = makeEffect(type, {{0, 0.0f}, {2, 1.0f}, {3, 0.8f}, {4, 0.2f}, {5, 0.3f}, {6, 0.9f}, {9, 1.0f}});
        ASSERT_TRUE(fx);
        const std::vector<float> input = fxtest::noise(44100);
        std::vector<float> output = input;
        run(*fx, output, 200);
        // The comparison is on bits, not within a tolerance, so even a tiny offset added inside
        // the wet path must not leak into the output at Mix 0.
        EXPECT_TRUE(fxtest::bitIdentical(input, output));
    }
}

// Noise first fills the network at full mix. After the rate change, silence has to come before the
// new impulse, because a fresh tail would hide whatever was left of the old one.
TEST(NetworkReverbs, APrepareAtANewRateCutsTheTailAndStartsAFreshOne)
{
    for (const int type : kNetworkReverbs) {
        SCOPED_TRACE(type);
        auto fx = makeEffect(type, {{0, 1.0f}, {2, 1.0f}});
        std::vector<float> sound = fxtest::noise(22050);
        run(*fx, sound);
        fx->prepare(48000.0f);
        std::vector<float> silence(2 * 4800, 0.0f);
        run(*fx, silence);
        double peak = 0.0;
        for (std::size_t n = 0; n < silence.size() / 2; ++n)
            peak = std::fmax(peak, fxtest::frameLevel(silence, n));
        // What is left is the anti-denormal offset running through the filters.
        EXPECT_LT(peak, 1e-6);
        // The second half of this one-second run, from frame 24000 on, must still ring. That rules
        // out a prepare that silences the old tail by leaving the reverb dead.
        std::vector<float> tail = fxtest::impulse(48000);
        run(*fx, tail);
        double late = 0.0;
        for (std::size_t n = 24000; n < 48000; ++n)
            late = std::fmax(late, fxtest::frameLevel(tail, n));
        EXPECT_GT(late, 1e-4);
    }
}

// The two checks pin the delay to the frame: nothing above 1e-6 up to frame 17594, and a clear
// answer at 17595 itself. The product is 17595.9, so rounding instead of truncating would move the
// onset to 17596 and fail.
TEST(HallRev, PreDelayOneHoldsTheImpulseForItsWholeLength)
{
    // trunc(0.399 * 44100) = 17595 frames.
    constexpr int kPreDelayFrames = 17595;
    auto fx = makeEffect(kFxTypeHallRev, {{0, 1.0f}, {3, 1.0f}});
    std::vector<float> out = fxtest::impulse(kPreDelayFrames + 2000);
    run(*fx, out);
    float before = 0.0f;
    for (int n = 0; n < kPreDelayFrames; ++n)
        before = std::fmax(before, fxtest::frameLevel(out, static_cast<std::size_t>(n)));
    EXPECT_LE(before, 1e-6f);
    EXPECT_GT(fxtest::frameLevel(out, kPreDelayFrames), 1e-3f);

    // Pre Del 0 reads the frame just written: the reverb answers at once.
    auto direct = makeEffect(kFxTypeHallRev, {{0, 1.0f}, {3, 0.0f}});
    std::vector<float> now = fxtest::impulse(16);
    run(*direct, now);
    EXPECT_GT(fxtest::frameLevel(now, 0), 1e-3f);
}

// At 44100 Hz the segments are derived from about 3969 samples, yet their sum must exceed 4410.
// The first check keeps the premise true: if the span fitted into 0.1 s, the second would no
// longer show that the buffer was sized from the taps.
TEST(PlateRev, DiffuserBufferHoldsTheWholeSpanOfItsTaps)
{
    for (const float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        int segments[FX_PlateRev::kDiffuserStages];
        FX_PlateRev::diffuserSegments(0.09f * rate, segments);
        int span = 0;
        for (int s : segments)
            span += s;
        // The taps reach past the 0.1 s the lines hold.
        EXPECT_GT(span, static_cast<int>(0.1f * rate));
        auto fx = makeEffect(kFxTypePlateRev, {}, {rate});
        // The length must be strictly greater than the span, since a tap that reaches back span
        // frames needs span + 1 slots, counting the frame just written.
        EXPECT_GT(static_cast<FX_PlateRev&>(*fx).diffuserLength(), span);
    }
}

TEST(NetworkReverbs, NamesAndTexts)
{
    struct Case {
        int type;
        int index;
        float value;
        const char* name;
        const char* text;
    };
    // High EQ, HF Damping and Hi EQ display the complement of their value, so 0.75 reads 25 %,
    // while Low EQ reads straight. The hall's Pre Del shows 100 ms at half travel although its
    // full setting is about 399 ms, so that control is not linear. An unnamed index still gives a
    // percentage.
    const Case cases[] = {
        {kFxTypeReverb, 2, 0.0f, "Time", "0.50 s"},
        {kFxTypeReverb, 3, 0.5f, "Low EQ", "50 %"},
        {kFxTypeReverb, 4, 0.75f, "High EQ", "25 %"},
        {kFxTypeNuVerb, 2, 1.0f, "Time", "10.00 s"},
        {kFxTypeNuVerb, 3, 0.5f, "Pre Delay", "50 %"},
        {kFxTypeNuVerb, 4, 0.75f, "HF Damping", "25 %"},
        {kFxTypeNuVerb, 7, 0.0f, "ER Length", "0 %"},
        {kFxTypeNuVerb, 9, 1.0f, "Size", "100 %"},
        {kFxTypeHallRev, 2, 0.5f, "Time", "1.69 s"},
        {kFxTypeHallRev, 3, 0.5f, "Pre Del", "100 ms"},
        {kFxTypeHallRev, 6, 0.0f, "Hi EQ", "100 %"},
        {kFxTypePlateRev, 3, 1.0f, "Pre Del", "400 ms"},
        {kFxTypePlateRev, 5, 0.25f, "Low EQ", "25 %"},
        {kFxTypePlateRev, 7, 0.0f, "", "0 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.index));
        // Each row gets a new effect, so no value set by an earlier row can affect the text.
        auto fx = makeEffect(c.type, {{c.index, c.value}});
        char text[32];
        fx->getParameterName(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.name);
        fx->getParameterText(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
