/*
 * Checks the wavetable voice for its change of mip level, its noise source, oscillator sync, short
 * or empty table items and reads at a negative phase. Four tests play a note in a SynthRig and
 * then look at the reader's state, the signal entering the filter or the rendered output. The last
 * one fills in a reader by hand and calls strata::readWave directly, so its expected values follow
 * from a known ramp.
 */
#include "support/SynthVoiceRig.h"

#include "engine/voice/WavetableReader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace synthtest;

constexpr std::int32_t kCycle = KZStrataWavetableReader::kCycle;

TEST(WavetableVoice, TheMipLevelFollowsThePitchOnlyAtACycleBoundary)
{
    SynthRig rig(48000.0f, kStrataElementWavetable);
    rig.noteOn(60); // 262 Hz: 1.4 table values per sample, level 0
    rig.render(4096);
    ASSERT_EQ(rig.voice().wavetable.table.level, 0);

    // An octave up: 2.8 values per sample needs level 1.
    rig.set(kParamSemitones, 1.0f);
    int previousLevel = 0;
    std::int32_t previousPhase = rig.voice().wavetable.table.phase;
    int waited = 0;
    int switches = 0;
    // Rendering single frames lets each level change be paired with the phase left by the frame
    // before it.
    for (int i = 0; i < 2048; ++i) {
        rig.render(1, 1);
        const KZStrataWavetableReader& table = rig.voice().wavetable.table;
        // The reader may leave its phase at or past kCycle after a sample and wrap it on the next
        // one. A level change is therefore legal only if the previous phase had already reached
        // the end.
        if (table.level != previousLevel) {
            ++switches;
            EXPECT_GE(previousPhase, kCycle) << "sample " << i << ": the level changed inside a cycle";
        } else if (table.level == 0 && table.increment > 65535) {
            // At level 0 one table value spans 32768 phase units, so an increment of 65536 is two
            // values per sample. These are the samples where the new pitch is in force but the old
            // level still plays.
            ++waited;
        }
        previousLevel = table.level;
        previousPhase = table.phase;
    }
    EXPECT_EQ(previousLevel, 1);
    EXPECT_EQ(switches, 1);
    // Without this check the test could pass with a pitch change that happened to land on a
    // boundary, which would say nothing about waiting.
    EXPECT_GT(waited, 0) << "the new pitch arrived inside a cycle and waited for its end";
}

TEST(WavetableVoice, NoiseAtFullMixIsUniformAtAQuarterOfFullScaleAtAnyPitch)
{
    // Two distant keys must give the same range and power, which shows that the pitch does not
    // scale the noise.
    for (int key : {30, 100}) {
        SynthRig rig(48000.0f, kStrataElementWavetable);
        rig.set(28, choice(4, 8)); // "Noise"
        rig.set(29, 1.0f);
        rig.noteOn(key);
        const std::vector<float> x = rig.filterInputs(20000);
        // With 20000 uniform draws over a width of 0.5 the extremes lie about 0.000025 from the
        // bounds on average, far inside the 0.002 allowed.
        const auto [low, high] = std::minmax_element(x.begin(), x.end());
        EXPECT_NEAR(*low, -0.25f, 0.002f) << key;
        EXPECT_NEAR(*high, 0.25f, 0.002f) << key;
        double power = 0.0;
        for (float v : x)
            power += double(v) * v;
        // Uniform in -0.25..0.25: an RMS of 0.25 / sqrt(3).
        EXPECT_NEAR(std::sqrt(power / x.size()), 0.25 / std::sqrt(3.0), 0.005) << key;
    }
}

TEST(WavetableVoice, SyncRestartsTheTableAtEveryCycleOfTheMainPitch)
{
    // 441 Hz at 44.1 kHz repeats every 100 samples; the table runs 2.52
    // times as fast, which repeats only with sync.
    const float cents = 1200.0f * std::log2(441.0f / 440.0f) / 100.0f;
    // Inverts 2 * (v - 0.5)^2 semitones. 441 Hz is 3.93 cents above 440 Hz, or 0.0393 semitones,
    // so v is 0.5 + sqrt(0.0196), about 0.640.
    const float centsValue = 0.5f + std::sqrt(cents / 2.0f);
    for (const bool sync : {false, true}) {
        SynthRig rig(44100.0f, kStrataElementWavetable);
        rig.set(kParamCents, centsValue);
        rig.set(22, semiValue(16));
        rig.set(21, sync ? 1.0f : 0.0f);
        rig.set(kParamWave, 1.0f); // the saw
        rig.noteOn(69);
        rig.render(1000);
        const std::vector<float> x = rig.filterInputs(2100);
        float difference = 0.0f;
        float peak = 0.0f;
        // Compares each frame with the one a main cycle later. Without sync the table has moved on
        // by 2.52 cycles in that time, so the two frames sit about half a cycle apart.
        for (std::size_t n = 0; n + 100 < x.size(); ++n) {
            difference = std::max(difference, std::fabs(x[n + 100] - x[n]));
            peak = std::max(peak, std::fabs(x[n]));
        }
        // The ratios below divide by the peak, so a nearly silent signal has to stop the test
        // here.
        ASSERT_GT(peak, 0.5f);
        if (sync)
            EXPECT_LT(difference / peak, 0.01f);
        else
            EXPECT_GT(difference / peak, 0.2f);
    }
}

TEST(WavetableVoice, ItemsWithoutEveryLevelPlayWhatTheyHoldAndNoFurther)
{
    struct Case {
        const char* name;
        Bytes item;
        bool sounds;
    };
    // 100 bytes make only 50 16-bit values, short of the 256 in a level 0 cycle. Filled with 0x7F
    // they would read as 32639, near full scale, so playing them would not pass for silence.
    const Case cases[] = {
        {"four levels", sineToSawTable(4), true},
        {"less than one level", Bytes(100, 0x7F), false},
        {"no item", Bytes{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SynthRig rig(48000.0f, kStrataElementWavetable, [&c](ormel2test::ContentWriter& content) {
            ormel2test::BankWriter& bank = content.addBank(kStrataWavetableBank, 0, "Tables");
            if (c.item.empty())
                bank.addEmptyItem("none");
            else
                bank.addItem("table", c.item);
        });
        // Key 120 asks for level 6: a four-level item keeps to its level 3.
        rig.set(kParamWave, 1.0f);
        rig.noteOn(120);
        // The note takes a voice even when its item cannot be played, so the silence expected
        // below comes from a running voice and not from a refused note.
        ASSERT_EQ(rig.rig.part->activeVoiceCount(), 1);
        const std::vector<float> out = rig.render(4800);
        const ormel2test::ChannelLevels levels = ormel2test::measureChannel(out.data(), 4800, 2, 0);
        if (c.sounds) {
            EXPECT_GT(levels.rms, 0.01);
            EXPECT_LE(rig.voice().wavetable.table.level, 3);
        } else {
            EXPECT_LT(levels.peak, 1e-5);
        }
    }
}

// A wave of 256 + 1 values, value k being 100 k - 12800.
std::vector<std::uint8_t> rampWave(int values)
{
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < values; ++k) {
        // The values run from -12800 to 12800 and fit 16 bits. Going through the unsigned type
        // gives the bit pattern to split, low byte first.
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(100 * k - 12800));
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

TEST(WavetableVoice, APhaseBelowZeroReadsTheEndOfTheCycle)
{
    // The ramp ends at 12800 but starts at -12800, so reading value 0 in place of value 256 gives
    // a clearly wrong result. The vector must outlive r, which points into it.
    const std::vector<std::uint8_t> wave = rampWave(257);
    KZStrataWavetableReader r;
    r.wave = wave.data();
    struct Case {
        int level;
        std::int32_t phase;
        double expected; // from the values above
    };
    // The phase unit is the same at each level, so at level 2 a value spans 4 * 32768 units and a
    // phase of -4 is 1/32768 of a value below 64. That offset is smaller than the tolerance; the
    // half-value case is the one that tests interpolation.
    const Case cases[] = {
        // Level 0, just below 0: between values 255 and 256, almost at 256.
        {0, -1, (12800.0 - 100.0 / 32768.0) / 32768.0},
        // Half a value below 0 at level 0: halfway from 255 to 256.
        {0, -16384, 12750.0 / 32768.0},
        // Level 2 has 64 values per cycle: just below 0 is almost at 64.
        {2, -4, (-6400.0 - 100.0 / 32768.0) / 32768.0},
        // A whole cycle below 0 reads like 0.
        {0, -kCycle, -12800.0 / 32768.0},
    };
    for (const Case& c : cases) {
        r.level = c.level;
        r.phase = c.phase;
        EXPECT_NEAR(strata::readWave(r), c.expected, 1e-6) << c.level << " " << c.phase;
    }
}

} // namespace
