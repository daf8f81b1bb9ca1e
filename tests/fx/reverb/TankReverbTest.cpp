// The tank, reverse and gated reverbs (types 3, 4, 5).
#include "../EffectRig.h"

#include "fx/reverb/FX_Marnverb.h"
#include "fx/reverb/FX_NonLinRev.h"
#include "fx/reverb/FX_ReverseVerb.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using fxtest::makeEffect;
using fxtest::run;

// The frame of the loudest output and the loudest level anywhere else.
struct Peak {
    // Counted in stereo frames, not in interleaved samples.
    std::size_t frame = 0;
    float level = 0.0f;
    // Equals level when the peak value occurs twice, because only a strictly louder frame replaces
    // the peak.
    float elsewhere = 0.0f;
};

// Levels 1, 3, 2 give frame 1, level 3 and elsewhere 2. On a tie the earliest frame wins, and
// silent output gives frame 0 with both levels 0.
Peak findPeak(const std::vector<float>& out)
{
    Peak p;
    for (std::size_t n = 0; n < out.size() / 2; ++n) {
        const float level = fxtest::frameLevel(out, n);
        if (level > p.level) {
            // The old peak has to be demoted before it is overwritten, or a loud frame ahead of
            // the final peak would be missing from elsewhere.
            p.elsewhere = std::fmax(p.elsewhere, p.level);
            p.level = level;
            p.frame = n;
        } else {
            p.elsewhere = std::fmax(p.elsewhere, level);
        }
    }
    return p;
}

TEST(ReverseVerb, DelayedDryReturnsTheImpulseAtTheEndOfTheWindow)
{
    // Time 0.5 unsynced: a window of 0.51 * 44100 = 22491 frames; the dry
    // copy comes back one frame before its end.
    auto fx = makeEffect(kFxTypeReverseVerb, {{0, 1.0f}, {5, 1.0f}, {4, 0.0f}, {2, 0.5f}});
    std::vector<float> out = fxtest::impulse(30000);
    run(*fx, out);
    const Peak peak = findPeak(out);
    EXPECT_EQ(peak.frame, 22490u);
    EXPECT_NEAR(peak.level, 2.0f, 1e-5f);
    // Wet Mix 0 leaves the diffused part at 1e-8 of its level.
    EXPECT_LT(peak.elsewhere, 1e-6f);
}

// The impulse enters at frame 0, so its dry copy peaks at window length - 1, and the peak's frame
// reveals the window in use. One beat at 120 bpm is 22050 frames, hence 22049.
TEST(ReverseVerb, SyncedWindowFollowsTheTempoAndRefusesUnusableOnes)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Samples per beat as the host's beats per sample give them at 90 bpm.
    const std::size_t beat90 = static_cast<std::size_t>(1.0f / (90.0f / 60.0f / 44100.0f));
    struct Case {
        float time;
        float tempo;
        float laterTempo; // 0: none
        std::size_t frame;
        const char* text;
    };
    // Eight beats at 120 bpm are 176400 frames. Three halvings give 22050; stopping at 44100 would
    // put the peak at 44099. The text keeps showing 8/4, the chosen length and not the halved one.
    const Case cases[] = {
        {0.5f, 120.0f, 0.0f, 22049, "1/4"}, // one beat
        {0.5f, 90.0f, 0.0f, beat90 - 1, "1/4"},
        // Eight beats halved until they fit the one-second buffer.
        {1.0f, 120.0f, 0.0f, 22049, "8/4"},
        // Refused tempos keep 120 bpm, or the last usable one.
        {0.5f, 0.0f, 0.0f, 22049, "1/4"},
        {0.5f, kNaN, 0.0f, 22049, "1/4"},
        {0.5f, kInf, 0.0f, 22049, "1/4"},
        {0.5f, 90.0f, -1.0f, beat90 - 1, "1/4"},
        {0.5f, 90.0f, kInf, beat90 - 1, "1/4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        SCOPED_TRACE(c.tempo);
        fxtest::RigSettings settings;
        settings.tempo = c.tempo;
        auto fx = makeEffect(kFxTypeReverseVerb, {{0, 1.0f}, {1, 1.0f}, {5, 1.0f}, {2, c.time}}, settings);
        // Since 0 means no second tempo, a later tempo of exactly 0 cannot be expressed in this
        // table. The call passes both bpm and beats per sample, so the two agree even for the
        // unusable values.
        if (c.laterTempo != 0.0f)
            fx->setTempo(c.laterTempo, c.laterTempo / 60.0f / 44100.0f);
        char text[16];
        fx->getParameterText(2, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        // Longer than the one-second buffer, so the peak of any window that fits is inside the
        // run.
        std::vector<float> out = fxtest::impulse(45000);
        run(*fx, out);
        EXPECT_EQ(findPeak(out).frame, c.frame);
    }
}

TEST(NonLinRev, TimeZeroGatesTheTail)
{
    auto fx = makeEffect(kFxTypeNonLinRev, {{0, 1.0f}, {2, 0.0f}});
    std::vector<float> out = fxtest::impulse(44100);
    run(*fx, out);
    const std::size_t frames = out.size() / 2;
    const double peak = ormel2test::measureChannel(out.data(), frames, 2, 0).peak;
    double late = 0.0;
    // Samples are interleaved, so skipping 8000 frames means skipping 16000 values. The louder
    // channel counts, which keeps a tail on one side only from passing.
    for (int channel = 0; channel < 2; ++channel)
        late = std::fmax(late, ormel2test::measureChannel(out.data() + 2 * 8000, frames - 8000, 2, channel).peak);
    // Stops a silent output here, before it becomes the divisor below.
    ASSERT_GT(peak, 0.0);
    EXPECT_LE(ormel2test::toDecibels(late / peak), -90.0);
}

// The first distance is a whole multiple of each of the others: 2520 is 5, 7, 8 and 9 times them,
// and 20160 is 10, 14, 16 and 18 times them. A change to the sizes must keep these quotients
// whole.
TEST(NonLinRev, CombDistancesAreWholeMultiplesOfTheGate)
{
    struct Case {
        float time;
        int distances[FX_NonLinRev::kCombs];
    };
    const Case cases[] = {
        {0.0f, {2520, 504, 360, 315, 280}},
        {1.0f, {20160, 2016, 1440, 1260, 1120}},
    };
    for (const Case& c : cases) {
        auto fx = makeEffect(kFxTypeNonLinRev, {{2, c.time}});
        int distances[FX_NonLinRev::kCombs];
        static_cast<FX_NonLinRev&>(*fx).combDistances(distances);
        for (int k = 0; k < FX_NonLinRev::kCombs; ++k)
            EXPECT_EQ(distances[k], c.distances[k]) << c.time << " comb " << k;
    }
}

// The second move comes one block after the first and must restart the count. If those 256 frames
// counted, the new size would arrive after 35 blocks instead of 36. The middle value 0.5 must
// never be taken: it would end the loop early and fail the check for 1.
TEST(Marnverb, SizeWaitsUntilTheKnobHasRestedForAFifthOfASecond)
{
    auto fx = makeEffect(kFxTypeMarnverb, {{7, 0.0f}});
    auto& verb = static_cast<FX_Marnverb&>(*fx);
    std::vector<float> block = fxtest::noise(256);
    run(*fx, block);
    EXPECT_FLOAT_EQ(verb.heldSize(), 0.1f);

    // Two moves; the hold counts trunc(0.2 * 44100) = 8820 frames from the last.
    fx->setParameter(7, 0.5f);
    run(*fx, block);
    fx->setParameter(7, 1.0f);
    int processed = 0;
    // The exact comparison relies on the held size staying the same float until it changes. The
    // 20000-frame limit ends the loop if it never does.
    while (verb.heldSize() == 0.1f && processed < 20000) {
        std::vector<float> next = fxtest::noise(256);
        run(*fx, next);
        processed += 256;
    }
    EXPECT_FLOAT_EQ(verb.heldSize(), 1.0f);
    // Taken by the first block after the hold ran out: 35 blocks of 256
    // frames hold it (8960 >= 8820), the 36th applies it.
    EXPECT_EQ(processed, 36 * 256);
}

TEST(TankReverbs, NamesAndTexts)
{
    struct Case {
        int type;
        int index;
        float value;
        const char* name;
        const char* text;
    };
    // Marnverb's Damping reads as the complement, 100 % at 0. The reverse reverb's Time shows
    // milliseconds here because Sync is left at its default; with Sync on, the same index shows
    // note lengths.
    const Case cases[] = {
        {kFxTypeMarnverb, 2, 0.5f, "Time", "3.8 sec"},
        {kFxTypeMarnverb, 3, 0.5f, "Pre Del", "62.5 ms"},
        {kFxTypeMarnverb, 4, 0.0f, "Damping", "100 %"},
        {kFxTypeMarnverb, 8, 1.0f, "Shape", "100 %"},
        {kFxTypeReverseVerb, 2, 0.25f, "Time", "250 ms"},
        {kFxTypeReverseVerb, 1, 0.0f, "Sync", "OFF"},
        {kFxTypeReverseVerb, 4, 0.5f, "Wet Mix", "50 %"},
        {kFxTypeReverseVerb, 5, 1.0f, "Dry Mix", "100 %"},
        {kFxTypeNonLinRev, 2, 1.0f, "Time", "0.50 s"},
        {kFxTypeNonLinRev, 3, 0.5f, "Low EQ", "50 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.index));
        auto fx = makeEffect(c.type, {{c.index, c.value}});
        char text[32];
        fx->getParameterName(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.name);
        fx->getParameterText(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
