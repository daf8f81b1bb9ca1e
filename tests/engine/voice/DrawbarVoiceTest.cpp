/*
 * Tests the drawbar element's voice: how its percussion decays and is triggered, how drawbar
 * levels fold and glide, and what it does with organ items that are malformed or extreme.
 * Parameters are set on a SynthRig before the note starts, except in the glide test, which edits
 * them under a held note. Results are read from the rendered sound or straight from the voice's
 * organ state. The last two tests replace the rig's content with items built by organItem and
 * loaded through organRig.
 */
#include "support/SynthVoiceRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using namespace synthtest;

// Parameter numbers of the element. Their order is not the order of the voice's organ.level array:
// the 8' drawbar is two parameters after the 16', yet the glide test finds them side by side at
// level[1] and level[0].
enum DrawbarParameter : int {
    kPercussionTrigger = 20,
    kPercussion = 21,
    kPercussionLoud = 22,
    kPercussionFast = 23,
    kPercussionThird = 24,
    kDrawbar16 = 25,
    kDrawbar8 = 27,
    kDrawbar4 = 28,
    kDrawbar1 = 33,
};

constexpr int kModelParameter = 72; // the part's

// A drawbar has nine positions, 0 (silent) to 8 (full).
float drawbarValue(int level)
{
    return choice(level, 9);
}

// The time the output takes to fall 60 dB: the slope of its level in 10 ms
// windows between 6 and 54 dB below the start, extended to 60 dB.
double sixtyDecibelTime(const std::vector<float>& out, float rate)
{
    // At the rates used here this is exactly 441 or 480 frames, so window i starts at i / 100
    // seconds, as the fit below assumes.
    const int window = static_cast<int>(rate / 100);
    std::vector<double> level;
    for (std::size_t from = 0; from + window <= out.size() / 2; from += window)
        level.push_back(ormel2test::toDecibels(ormel2test::measureChannel(out.data() + 2 * from, window, 2, 0).rms));
    // The first window contains the onset, so the second one sets the reference. The output must
    // therefore hold at least two windows.
    const double top = level[1];
    double sumT = 0, sumL = 0, sumTT = 0, sumTL = 0;
    int n = 0;
    for (std::size_t i = 1; i < level.size(); ++i) {
        if (level[i] > top - 6.0 || level[i] < top - 54.0)
            continue;
        const double t = static_cast<double>(i) / 100.0;
        sumT += t;
        sumL += level[i];
        sumTT += t * t;
        sumTL += t * level[i];
        ++n;
    }
    // Slope of the least squares line in dB per second, negative for a decay. A decay of 0.467 s
    // gives about -128.5, and -60 / -128.5 returns the time. At least two windows must fall in the
    // 48 dB range, or the divisor is 0.
    const double slope = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);
    return -60.0 / slope;
}

class DrawbarPercussion : public ::testing::TestWithParam<float> { };

TEST_P(DrawbarPercussion, FallsSixtyDecibelsInItsDecayTimeAtAnyRate)
{
    const float rate = GetParam();
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "slow");
        SynthRig rig(rate, kStrataElementDrawbar);
        rig.set(kDrawbar8, drawbarValue(0)); // the percussion alone
        rig.set(kPercussion, 1.0f);
        rig.set(kPercussionLoud, 1.0f);
        rig.set(kPercussionFast, fast ? 1.0f : 0.0f);
        rig.noteOn(60);
        // The fit needs the level down to -54 dB, which is reached after about 0.42 s when fast
        // and 1.14 s when slow, so both renders are long enough.
        const std::vector<float> out = rig.render(static_cast<int>(rate * (fast ? 1.0f : 2.5f)));
        const double expected = fast ? 0.467 : 1.27;
        EXPECT_NEAR(sixtyDecibelTime(out, rate), expected, 0.05 * expected);
    }
}

// Test names may hold only letters, digits and underscores, so the rate is cut to an integer, as
// in At44100.
INSTANTIATE_TEST_SUITE_P(Rates, DrawbarPercussion, ::testing::Values(44100.0f, 48000.0f),
    [](const ::testing::TestParamInfo<float>& rateInfo) { return "At" + std::to_string(int(rateInfo.param)); });

TEST(DrawbarVoice, LoudPercussionLowersTheOrganByTheModelValueButNeverSilencesIt)
{
    // The 8' drawbar's level with loud percussion on the third harmonic
    // (heard at 3 f, apart from the drawbar at f), against soft percussion.
    auto drawbarLevel = [](float model, bool loud) {
        SynthRig rig(48000.0f, kStrataElementDrawbar);
        rig.set(kPercussion, 1.0f);
        rig.set(kPercussionLoud, loud ? 1.0f : 0.0f);
        rig.set(kPercussionThird, 1.0f);
        // The model value belongs to the part, hence the call on the inner rig with index 0
        // instead of the element's own set.
        rig.rig.set(0, kModelParameter, model);
        rig.noteOn(60);
        const std::vector<float> out = rig.render(8192 + 32768);
        // Bins are 48000 / 8192 = 5.86 Hz apart, so the 20 Hz either side of the key take in six
        // or seven of them and leave the percussion at three times the pitch well outside.
        const std::vector<double> spectrum = ormel2test::averagedSpectrum(out.data() + 2 * 8192, 32768, 2, 0, 8192);
        double power = 0.0;
        for (std::size_t i = 0; i < spectrum.size(); ++i)
            if (std::fabs(static_cast<double>(i) * 48000.0 / 8192.0 - keyHz(60)) < 20.0)
                power += spectrum[i];
        return 10.0 * std::log10(power);
    };
    // Subtracting the soft run cancels the drawbar's own level and leaves the factor alone: 20 *
    // log10(0.5) = -6.02 dB, and a model of 1 changes nothing.
    EXPECT_NEAR(drawbarLevel(0.5f, true) - drawbarLevel(0.5f, false), -6.02, 0.1);
    EXPECT_NEAR(drawbarLevel(1.0f, true) - drawbarLevel(1.0f, false), 0.0, 0.1);
    // A model of 0 would be a factor of 0: taken as no lowering.
    EXPECT_NEAR(drawbarLevel(0.0f, true) - drawbarLevel(0.0f, false), 0.0, 0.1);
}

TEST(DrawbarVoice, APercussionTriggerDecidesWhatASecondKeyGets)
{
    struct Case {
        const char* name;
        int trigger;
        bool firstHeld;
        int velocity;
        // What the second voice starts with: no percussion, the first voice's present value, or
        // the full 12000.
        enum { kNone, kRunning, kFull } second;
    };
    const Case cases[] = {
        {"normal carries the running percussion on", 0, true, 100, Case::kRunning},
        {"plus velocity, soft: as normal", 1, true, 60, Case::kRunning},
        {"plus velocity, hard: its own", 1, true, 100, Case::kFull},
        {"mono: none while a key is held", 2, true, 100, Case::kNone},
        {"mono: its own after the key was let go", 2, false, 100, Case::kFull},
        {"poly: always its own", 3, true, 100, Case::kFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SynthRig rig(48000.0f, kStrataElementDrawbar);
        rig.set(kPercussion, 1.0f);
        rig.set(kPercussionLoud, 1.0f);
        rig.set(kPercussionTrigger, choice(c.trigger, 4));
        rig.noteOn(60);
        rig.render(4800);
        // Nothing is rendered between this note-off and the second note, so the first voice is
        // still active and the count of 2 below holds in this case too.
        if (!c.firstHeld)
            rig.noteOff(60);
        const float running = rig.voice(0).organ.percussion;
        // The three outcomes can be told apart only while the running value is far from both 0 and
        // 12000. By the decay times tested above, a tenth of a second leaves about 2700 when fast
        // and 7000 when slow.
        ASSERT_GT(running, 100.0f);
        ASSERT_LT(running, 11000.0f);
        rig.noteOn(64, c.velocity);
        ASSERT_EQ(rig.rig.part->activeVoiceCount(), 2);
        // Read before any further rendering, so a value carried over must match the first voice's
        // exactly.
        const float second = rig.voice(1).organ.percussion;
        switch (c.second) {
        case Case::kNone:
            EXPECT_EQ(second, 0.0f);
            break;
        case Case::kRunning:
            EXPECT_EQ(second, running);
            break;
        case Case::kFull:
            EXPECT_EQ(second, 12000.0f);
            break;
        }
    }
}

TEST(DrawbarVoice, HighKeysFoldTheOneFootDrawbarOntoTheTwoFoot)
{
    double level[2] = {};
    for (const float model : {0.0f, 0.5f}) {
        SynthRig rig(48000.0f, kStrataElementDrawbar);
        rig.set(kDrawbar8, drawbarValue(0));
        rig.set(kDrawbar1, drawbarValue(8));
        rig.rig.set(0, kModelParameter, model);
        const double f = rig.pitch(80);
        // 1' would sound three octaves up; folded, it sounds two.
        EXPECT_NEAR(cents(f, 4.0 * keyHz(80)), 0.0, 1.0) << f;
        const std::vector<float> out = rig.render(9600);
        // The comparison serves as the index: 0 for model 0, which is the full level reference,
        // and 1 for model 0.5.
        level[model > 0.0f] = ormel2test::measureChannel(out.data(), 9600, 2, 0).rms;
    }
    // A model of exactly 0.5 folds at half the level.
    EXPECT_NEAR(ormel2test::toDecibels(level[1] / level[0]), -6.02, 0.1);
}

TEST(DrawbarVoice, ChangedDrawbarsGlideOneUnitPerSampleOneAfterTheOther)
{
    SynthRig rig(48000.0f, kStrataElementDrawbar);
    rig.noteOn(60);
    rig.render(64);
    // Points into the live voice, so each render changes what it reads. The same voice has to keep
    // sounding throughout the loop.
    const int* level = rig.voice().organ.level;
    // The expected levels follow 32 * n * n + 200 for position n, and 0 when closed: 232 at 1,
    // 1768 at 7, 2248 at 8.
    ASSERT_EQ(level[1], 2248); // 8' at 8: 32 * 64 + 200
    // 16' to 1 (232 up) and 8' to 7 (1768, 480 down).
    rig.set(kDrawbar16, drawbarValue(1));
    rig.set(kDrawbar8, drawbarValue(7));
    int sixteenDone = -1;
    int eightStart = -1;
    int eightDone = -1;
    // One sample per pass makes i the number of samples since the edit. The two glides need 232 +
    // 480 = 712 of them, so 1000 passes cover both.
    for (int i = 1; i <= 1000; ++i) {
        const int sixteen = level[0];
        const int eight = level[1];
        rig.render(1, 1);
        EXPECT_LE(std::abs(level[0] - sixteen) + std::abs(level[1] - eight), 1) << "one unit, one drawbar per sample";
        if (sixteenDone < 0 && level[0] == 232)
            sixteenDone = i;
        if (eightStart < 0 && level[1] != 2248)
            eightStart = i;
        if (eightDone < 0 && level[1] == 1768)
            eightDone = i;
    }
    EXPECT_EQ(sixteenDone, 232);
    EXPECT_GT(eightStart, sixteenDone);
    EXPECT_EQ(eightDone, 232 + 480);
}

// A drawbar item whose twelve pitch classes share one cycle of frames
// frames from value 56 on (right after the header), followed by guard
// values: partial 3 of each frame holds wheel(frame), the others 0.
Bytes organItem(int frames, int guardValues, std::uint32_t start, std::uint32_t length,
    std::int16_t (*wheel)(int frame, int frames))
{
    // The header is 16 bytes, then twelve starts and twelve lengths of 4 bytes each: 112 bytes, or
    // 56 values of 16 bits. That is why the first frame sits at value 56. Starts and lengths count
    // values, not bytes.
    ormel2test::ByteWriter out;
    out.zeros(4).f32(0.0f).zeros(8);
    for (int pc = 0; pc < 12; ++pc)
        out.u32(start);
    for (int pc = 0; pc < 12; ++pc)
        out.u32(length);
    const int values = 8 * frames + guardValues;
    // Each frame is eight values. The frame number wraps, so the guard values repeat the cycle's
    // beginning and reading past its end continues the wave without a jump.
    for (int i = 0; i < values; ++i)
        out.u16(static_cast<std::uint16_t>(i % 8 == 3 ? wheel((i / 8) % frames, frames) : 0));
    return out.take();
}

std::int16_t sineWheel(int frame, int frames)
{
    return static_cast<std::int16_t>(16000.0 * std::sin(2.0 * 3.14159265358979 * frame / frames));
}

// Full scale up and down on alternate frames.
std::int16_t extremeWheel(int frame, int)
{
    return frame % 2 == 0 ? std::int16_t{-32768} : std::int16_t{32767};
}

// The callback moves the item out through a reference to this function's parameter, so it has to
// run during the SynthRig's construction and only once.
SynthRig organRig(Bytes item)
{
    return SynthRig(48000.0f, kStrataElementDrawbar, [&item](ormel2test::ContentWriter& content) {
        content.addBank(kStrataDrawbarBank, 0, "Organs").addItem("Organ", std::move(item));
    });
}

TEST(DrawbarVoice, ItemsWhoseCyclesDoNotFitPlaySilence)
{
    constexpr int kFrames = 64;
    constexpr std::uint32_t kLength = 8 * kFrames;
    // Key 60 reads its octaves from 2 values into the cycle, up to partial
    // 4 and one frame ahead: 14 values past the cycle's end.
    constexpr int kNeeded = 14;
    struct Case {
        const char* name;
        Bytes item;
        bool sounds;
    };
    // The large numbers probe the arithmetic of the bounds check. In 32 bits 0xFFFFFFF0 + 512
    // wraps to 496, which would seem to fit in 582 values, and 0x7FFFFFF8 + 56 passes the largest
    // signed value. The item of 40 bytes ends in the middle of the table of starts.
    const Case cases[] = {
        {"the cycle and what is read ahead fit", organItem(kFrames, kNeeded, 56, kLength, sineWheel), true},
        {"one value short", organItem(kFrames, kNeeded - 1, 56, kLength, sineWheel), false},
        {"the start past the end", organItem(kFrames, kNeeded, 0xFFFFFFF0u, kLength, sineWheel), false},
        {"a cycle of no length", organItem(kFrames, kNeeded, 56, 0, sineWheel), false},
        {"a cycle of one frame", organItem(kFrames, kNeeded, 56, 8, sineWheel), false},
        {"a cycle past the end", organItem(kFrames, kNeeded, 56, 0x7FFFFFF8u, sineWheel), false},
        {"a header only", Bytes(112, 0), false},
        {"less than a header", Bytes(40, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SynthRig rig = organRig(c.item);
        rig.noteOn(60);
        // An item that cannot be played still gets a voice, which has to run silently and end like
        // any other.
        ASSERT_EQ(rig.rig.part->activeVoiceCount(), 1);
        const std::vector<float> out = rig.render(9600);
        const double rms = ormel2test::measureChannel(out.data(), 9600, 2, 0).rms;
        if (c.sounds)
            EXPECT_GT(rms, 0.01);
        else
            EXPECT_LT(rms, 1e-5);
        // Silent or not, the voice ends with its note.
        rig.noteOff(60);
        rig.render(48000);
        EXPECT_EQ(rig.rig.part->activeVoiceCount(), 0);
    }
}

TEST(DrawbarVoice, TheInterpolationBetweenFramesNeverLeavesTheirRange)
{
    // Between -32768 and 32767 the difference times a fraction above one
    // half passes 2^31.
    SynthRig rig = organRig(organItem(64, 14, 56, 8 * 64, extremeWheel));
    rig.noteOn(60);
    const std::vector<float> x = rig.filterInputs(2000);
    // Full scale times the level of the 8' drawbar at position 8 times the output scale, about
    // 0.552. A product that overflowed would change sign and push the interpolated value beyond
    // this.
    const float bound = 32768.0f * 2248.0f * 7.5e-9f;
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, bound * 1.0001f);
    // The lower limit makes sure the extreme wave was really heard, since silence would also stay
    // within the bound.
    EXPECT_GT(peak, bound * 0.5f);
}

} // namespace
