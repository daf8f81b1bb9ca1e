/*
 * Drives one part engine through PartRig and checks what its parameters, tempo calls and content
 * choices do. Values enter through setParameter with element 0 for the patch and 1 upward for the
 * elements, and the results are read from the part, its shared controls and the element values
 * derived from them. Content has to be written to the rig before open(), and the tests call
 * settle() before reading a newly chosen tuning. The last tests follow an item's use count from
 * selection to release, which must wait until no voice and no note-on in progress still needs the
 * item.
 */
#include "PartRig.h"

#include "engine/content/KZStrataBank.h"
#include "engine/util/KZStrataValueDisplay.h"
#include "support/DebugCapture.h"
#include "tools/common/ContentWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace parttest;

// Takes type before bank, the reverse of getBank. Returns null when the bank does not exist, so
// callers assert the result before reading a use count.
KZStrataItemRecord* itemRecord(KZStrataContent& content, int type, int bank, int item)
{
    KZStrataBank* b = content.getBank(bank, type);
    return b ? b->item(item) : nullptr;
}

// A new engine holds one sounding Analog element at the element defaults, in
// a part at the engine's defaults, and a note starts one voice of it at the
// level those defaults give. (What an Analog voice renders is the Analog
// voices' own concern.)
TEST(StrataPart, ANewEngineHoldsOneAnalogElementAtItsDefaults)
{
    PartRig rig; // 48 kHz
    rig.open();
    KZStrata& part = *rig.part;
    EXPECT_EQ(part.elementCount(), 1);
    EXPECT_EQ(part.element(1).type(), kStrataElementAnalog); // trunc(15.9 * 0.35)
    EXPECT_FALSE(part.element(1).muted());
    EXPECT_FALSE(part.element(1).silent());
    EXPECT_TRUE(part.element(2).muted());
    // Two level parameters enter squared: 8 * 0.5 * 0.5 = 2.
    EXPECT_NEAR(part.levelGain(), 2.0f, 1e-3f); // 8 * 0.7071^2 * 0.7071^2
    EXPECT_EQ(part.pan(), 0.5f);
    EXPECT_EQ(part.outputPair(), 1); // trunc(32.9 * 0.05)
    EXPECT_EQ(part.polyphony(), 32); // 1 + trunc(63.9 * 0.5)
    EXPECT_EQ(part.transpose(), 0);
    EXPECT_EQ(part.bendRangeUp(), 2); // trunc(15.9 * 0.15)
    // The last change is kept as element * 256 + index, so this is parameter 1 of element 1.
    EXPECT_EQ(part.lastChangedParameter(), (1 << 8) + 1);
    EXPECT_EQ(part.controls().get(kControlTempoRatio), 1.0f);
    EXPECT_EQ(part.controls().get(kControlTempo), 120.0f);
    EXPECT_EQ(part.controls().get(kControlKeyPitch), -10.0f);

    // The element defaults through their laws.
    const KZStrataElementValues& e = part.element(1).values();
    EXPECT_FLOAT_EQ(e.levelFactor, 0.5f); // "Output Level" 0.5: 2 v^2
    EXPECT_FLOAT_EQ(e.outputLevel, 0.5f); // expression 1
    // The cutoff is held as a natural logarithm relative to the sample rate, which is why the
    // expected value depends on the rig running at 48 kHz.
    EXPECT_NEAR(e.cutoff, std::log(1024.0f) + std::log(261.62558f / 48000.0f), 1e-5f); // "Cutoff" 1.0
    EXPECT_FLOAT_EQ(e.resonance, 0.12f);
    EXPECT_EQ(e.filterMode, 2); // 0.16: "Low 12"
    EXPECT_EQ(e.maxVoices, 64);
    EXPECT_FLOAT_EQ(e.ampEnv.attack, 0.0f);
    EXPECT_FLOAT_EQ(e.ampEnv.release, 0.04f); // 4 * 0.1^2 s
    EXPECT_FLOAT_EQ(e.ampEnv.sustain, 0.99f);
    EXPECT_EQ(e.lfo3Wave, kLfoWaveSine); // 0.16

    // A note plays the one element: none outside the layers, none muted. The
    // voice is centred (the pan law leaves it whole) at the element's level,
    // and the note's gain is full (both crossfades at unity).
    part.setParameter(65, 1, choice(kStrataElementAnalog, 16));
    part.setParameter(65, 0, 0.0f);
    rig.noteOn(60, 100);
    ASSERT_EQ(part.activeVoiceCount(), 1);
    // The voice entry counts elements from 0, while setParameter and element() count them from 1.
    EXPECT_EQ(part.activeEntry(0).element, 0);
    const KZStrataVoice& v = part.voice(part.activeEntry(0).voice);
    EXPECT_FLOAT_EQ(v.levelFactor, 1.0f);
    EXPECT_FLOAT_EQ(v.level, 0.5f);
    EXPECT_FLOAT_EQ(v.noteLevel, 1.0f);
}

// A stored value is held to 0 to 1, and NaN becomes 0, so it cannot spread into the laws that read
// it. Four cases with two calls each must raise the change counter by 8, for a patch parameter and
// an element parameter alike.
TEST(StrataPart, ValuesOutsideTheRangeAreForcedAndOnlyUsedIndicesCount)
{
    PartRig rig;
    rig.open();
    KZStrata& part = *rig.part;
    const std::uint32_t changes = part.changeCounter();
    struct Case {
        float value;
        float stored;
    };
    for (const Case& c :
        {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Case{0.3f, 0.3f}}) {
        part.setParameter(0, 60, c.value);
        EXPECT_EQ(part.getParameter(0, 60), c.stored) << c.value;
        part.setParameter(3, 104, c.value);
        EXPECT_EQ(part.getParameter(3, 104), c.stored) << c.value;
    }
    EXPECT_EQ(part.changeCounter(), changes + 8);
    part.setParameter(0, 252, 0.5f);
    part.setParameter(0, 300, 0.5f);
    EXPECT_EQ(part.changeCounter(), changes + 8);
    EXPECT_EQ(part.getParameter(0, 252), 0.0f);
    // An index that is not counted as a change is still recorded as the last one touched: 0 * 256
    // + 300.
    EXPECT_EQ(part.lastChangedParameter(), 300);
    part.setParameter(69, 1, 0.5f); // no element 69: nothing
    EXPECT_EQ(part.changeCounter(), changes + 8);
}

// Each case sets one patch parameter and reads the whole number it turns into through a member
// function pointer. The laws cut off instead of rounding: polyphony is 1 + trunc(63.9 * v), and
// the .9 lets v = 1 reach 64.
TEST(StrataPart, PatchParameterLaws)
{
    PartRig rig;
    rig.open();
    KZStrata& part = *rig.part;
    struct Case {
        int index;
        float value;
        int (KZStrata::*read)() const;
        int expected;
    };
    const Case cases[] = {
        {58, 0.0f, &KZStrata::polyphony, 1},
        {58, 1.0f, &KZStrata::polyphony, 64},
        {55, 0.5f, &KZStrata::transpose, 0},
        {55, 0.0f, &KZStrata::transpose, -36},
        {55, 1.0f, &KZStrata::transpose, 36},
        {61, 0.05f, &KZStrata::outputPair, 1},
        {61, 0.0f, &KZStrata::outputPair, 0},
        {61, 20.5f / 32.9f, &KZStrata::outputPair, 1}, // pair 20, one pair available
        {3, 1.0f, &KZStrata::glideMode, 3},
        {73, 1.0f, &KZStrata::bendRangeUp, 15},
        {74, choice(13, 16), &KZStrata::bendRangeDown, 13},
        {69, 1.0f, &KZStrata::sustainDamping, 127},
        {68, choice(7, 16), &KZStrata::controllerMapMode, 7},
    };
    for (const Case& c : cases) {
        part.setParameter(0, c.index, c.value);
        EXPECT_EQ((part.*c.read)(), c.expected) << "parameter " << c.index << " = " << c.value;
    }
    part.setParameter(0, 59, 0.5f);
    part.setParameter(0, 67, 1.0f);
    // 8 * 0.5^2 * 1^2 = 2, the same gain as the default reached by another split of the two
    // levels.
    EXPECT_FLOAT_EQ(part.levelGain(), 2.0f);
    part.setParameter(0, 64, 0.5f);
    EXPECT_FLOAT_EQ(part.sendLevel(1), 0.25f);
    part.setParameter(0, 56, 1.0f); // with 153 at its centre: one semitone up
    // Pitch offsets are natural logarithms of a frequency ratio, so one semitone is ln 2 / 12.
    EXPECT_NEAR(part.fineTune(), kLn2 / 12.0f, 1e-6f);
    part.setParameter(0, 71, 0.5f);
    EXPECT_FLOAT_EQ(part.controls().get(kControlLayer), 0.125f);
    part.setParameter(0, 70, 1.0f);
    EXPECT_EQ(part.controls().get(kControlLfoRateSwitch), 1.0f);
    part.setParameter(0, 84, 1.0f);
    part.setParameter(0, 75, 0.5f);
    part.setParameter(0, 72, 1.0f);
    EXPECT_FLOAT_EQ(part.controls().get(kControlVariant), 6.0f * 2.0f + 1.45f + 3.0f);
    part.setParameter(0, 152, choice(3, 5));
    // The patch's mono mode matters only once an element is mono. The element stays at 0 here, and
    // takes the patch's mode 3 when its own voice mode changes in the next step.
    EXPECT_EQ(part.element(1).values().monoMode, 0); // poly stays poly
    part.setParameter(1, 57, choice(1, 5));
    EXPECT_EQ(part.element(1).values().monoMode, 3);
}

// Follows a knob from patch parameter to destination offset to element value. With the settings
// below, a knob at 0.75 gives 0.5, and the element's wave of 0.25 becomes 0.75.
TEST(StrataPart, KnobValuesFeedTheirDestinationAndTheElements)
{
    PartRig rig;
    rig.open();
    KZStrata& part = *rig.part;
    part.setParameter(0, 113, 0.25f); // knob 1 offset
    part.setParameter(0, 114, 1.0f); // knob 1 scale
    // The destination is trunc(15.9 * v) - 1, so 0.07 gives 1 - 1 = 0, the first destination.
    part.setParameter(0, 112, 0.07f); // knob 1 to "Wave" (code 0)
    EXPECT_EQ(part.knobDestination(0), kOffsetWave);
    part.setParameter(0, 14, 0.75f);
    EXPECT_FLOAT_EQ(part.knobValue(0), 0.5f);
    EXPECT_FLOAT_EQ(part.controls().get(kControlOffsetValue + kOffsetWave), 0.5f);
    // The element's wave is moved by the knob's offset.
    part.setParameter(1, 98, 0.25f);
    EXPECT_FLOAT_EQ(part.element(1).values().wave, 0.75f);

    part.setParameter(0, 112, 0.05f); // trunc(0.795) - 1: no destination
    EXPECT_EQ(part.knobDestination(0), -1);
    // Taking the knob off its destination must also clear the offset it left there. Otherwise the
    // element's wave would stay shifted with no knob able to move it back.
    EXPECT_EQ(part.controls().get(kControlOffsetValue + kOffsetWave), 0.0f);
    EXPECT_FLOAT_EQ(part.element(1).values().wave, 0.25f);

    // An element listening to knob 3 gets the raw knob value.
    part.setParameter(1, 145, choice(3, 8));
    part.setParameter(0, 103, 0.9f);
    // The element receives the knob as set, 0.9, without the scale and offset that apply on the
    // way to a destination.
    EXPECT_EQ(part.getParameter(1, 14), 0.9f);
    // An offset amount pulls the element's cutoff toward the top.
    part.setParameter(1, 106, 0.5f);
    const float cutoff = part.element(1).values().cutoff;
    part.setParameter(0, 128, 1.0f);
    EXPECT_FLOAT_EQ(part.controls().get(kOffsetCutoff), 1.0f);
    EXPECT_GT(part.element(1).values().cutoff, cutoff);
    // 0.5 is the neutral position of an offset amount, and going back to it must restore the
    // earlier cutoff, so the offset is applied to the stored value and does not add up.
    part.setParameter(0, 128, 0.5f);
    EXPECT_FLOAT_EQ(part.element(1).values().cutoff, cutoff);
}

TEST(StrataPart, LfoRatesFreeAndTempoSynced)
{
    PartRig rig(48000.0f);
    rig.open();
    KZStrata& part = *rig.part;
    // One LFO cycle is two units of phase, a first and a second half, so the step per control
    // period is divided by twice the period to get hertz.
    auto hertz = [&part](int n) { return part.lfoStep(n) / (2.0f * part.controlPeriod()); };
    part.setParameter(0, 87, 0.0f);
    EXPECT_NEAR(hertz(0), 1.0f / 30.0f, 1e-4f);
    part.setParameter(0, 87, 1.0f);
    EXPECT_NEAR(hertz(0), 30.0f, 0.01f);
    part.setParameter(0, 91, 0.5f);
    // The three rates, 1/30, 1 and 30 Hz, are evenly spaced on a logarithmic scale, which puts 1
    // Hz in the middle of the knob.
    EXPECT_NEAR(hertz(1), 1.0f, 1e-3f);

    // Tempo + Note: the step follows every tempo change.
    part.setParameter(0, 86, choice(3, 5));
    const float at120 = part.lfoStep(0);
    // The arguments must agree with each other: 60 beats a minute is 1 beat a second, hence 1 /
    // 48000 beats a sample at this rate. The ratio is measured against 120, so 120 / 60 = 2.
    part.setTempo(60.0, 1.0 / 48000.0, 0.0, 0.0, 32);
    EXPECT_NEAR(part.lfoStep(0), at120 / 2.0f, 1e-7f);
    EXPECT_FLOAT_EQ(part.controls().get(kControlTempoRatio), 2.0f);
    EXPECT_FLOAT_EQ(part.controls().get(kControlTempo), 60.0f);
    // A tempo that is not positive is refused.
    part.setTempo(0.0, 0.0, 0.0, 0.0, 32);
    EXPECT_FLOAT_EQ(part.controls().get(kControlTempo), 60.0f);
}

TEST(StrataPart, BeatSyncedLfoTakesItsPhaseFromTheBar)
{
    PartRig rig(48000.0f);
    rig.open();
    KZStrata& part = *rig.part;
    part.setParameter(0, 85, choice(kLfoWaveSine, 16));
    part.setParameter(0, 86, choice(4, 5)); // Tempo + Beat
    part.setParameter(0, 87, 0.5f);
    part.setParameter(0, 88, 0.0f);
    rig.render(64); // the wave change restarts it
    // A quarter cycle into the bar: the sine's top, a quarter of its cycle in.
    const double beats = 0.25 / syncFactor(0.5f);
    part.setTempo(120.0, 2.0 / 48000.0, 8.0 + beats, 8.0, 1 | 64);
    EXPECT_NEAR(part.partLfo(0).phase, 0.5f, 1e-4f);
    EXPECT_EQ(part.partLfo(0).half, 0);
    // Without a bar change the phase runs on.
    part.setTempo(120.0, 2.0 / 48000.0, 8.0, 8.0, 1);
    EXPECT_NEAR(part.partLfo(0).phase, 0.5f, 1e-4f);
}

// A table of twelve repeats for keys beyond it, while the table of 128 holds its end values. Keys
// below 0 and above 127 are included because transposition can lead there.
TEST(StrataPart, TuningTablesWrapOrClampByTheirCount)
{
    PartRig rig;
    std::vector<float> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(static_cast<float>(10 * i));
    std::vector<float> wide;
    for (int i = 0; i < 128; ++i)
        wide.push_back(static_cast<float>(i));
    ormel2test::BankWriter& tunings = rig.writer().addBank(kStrataTuningBank, 3, "Tunings");
    tunings.addItem("Twelve", ormel2test::tuningItem(twelve));
    tunings.addItem("Wide", ormel2test::tuningItem(wide));
    // A count far beyond the table it comes with.
    Bytes damaged = ormel2test::tuningItem(twelve);
    // The first word of the item is its count. It now claims 1000 values where twelve follow, and
    // the item must not be read past its end.
    ormel2test::putU32(damaged, 0, 1000);
    tunings.addItem("Damaged", damaged);
    Bytes empty = ormel2test::tuningItem({5.0f});
    ormel2test::putU32(empty, 0, 0);
    tunings.addItem("Empty", empty);
    rig.open();
    KZStrata& part = *rig.part;
    EXPECT_EQ(part.getTuningOffset(60, nullptr), 0.0f); // the built-in table

    part.setParameter(0, 76, choice(3, 129));
    part.setParameter(0, 77, choice(0, 129));
    rig.settle();
    EXPECT_EQ(part.getTuningOffset(0, nullptr), 0.0f);
    EXPECT_EQ(part.getTuningOffset(11, nullptr), 110.0f);
    EXPECT_EQ(part.getTuningOffset(12, nullptr), 0.0f);
    // The middle of the 25 choices is 12, so 14 means +2. The table moves up by two keys: key 0
    // reads entry -2, which wraps to entry 10 with the value 100.
    part.setParameter(0, 78, choice(14, 25)); // shift +2
    EXPECT_EQ(part.getTuningOffset(0, nullptr), 100.0f);
    part.setParameter(0, 78, 0.5f);

    // Tuning B, scaled by its amount, comes on top.
    part.setParameter(0, 80, choice(3, 129));
    part.setParameter(0, 81, choice(1, 129));
    part.setParameter(0, 83, 1.0f); // 0.25 * 16 = 4
    rig.settle();
    float b = 0.0f;
    // Table A wraps 200 to 8 and gives 80; table B holds at its last entry, 127, and is scaled by
    // 4. The second result is B's value before scaling.
    EXPECT_EQ(part.getTuningOffset(200, &b), 4.0f * 127.0f + 80.0f);
    EXPECT_EQ(b, 127.0f);
    // -5 wraps to 7 in table A, giving 70, and is held at entry 0 in table B, giving 0.
    EXPECT_EQ(part.getTuningOffset(-5, &b), 70.0f);
    EXPECT_EQ(b, 0.0f);

    // A damaged count reads only what the item holds; an empty one adds nothing.
    part.setParameter(0, 81, choice(2, 129));
    rig.settle();
    EXPECT_EQ(part.getTuningOffset(5, &b), 50.0f + 4.0f * 50.0f);
    // Only table A's 80 remains: entry 500 is past the twelve values that B's item really holds,
    // so B adds nothing.
    EXPECT_EQ(part.getTuningOffset(500, &b), 80.0f);
    part.setParameter(0, 81, choice(3, 129));
    rig.settle();
    EXPECT_EQ(part.getTuningOffset(5, &b), 50.0f);
    EXPECT_EQ(b, 0.0f);
}

// Choosing a phrase item copies its knob settings into the patch: the first lands in parameter 14
// and the sixth in parameter 109, so the knob parameters are not numbered in one run.
TEST(StrataPart, PhraseItemsBecomeUserBlockZero)
{
    PartRig rig;
    ormel2test::BankWriter& phrases = rig.writer().addBank(kStrataPhraseBank, 2, "Phrases");
    ormel2test::UserBlock block;
    block.hasKnobs = true;
    for (int j = 0; j < 6; ++j)
        block.knobs[j] = 0.1f * static_cast<float>(j + 1);
    phrases.addItem("Knobs", ormel2test::userBlock(block));
    Bytes oversized = ormel2test::userBlock(block);
    // The size word promises far more than the item contains.
    ormel2test::putU32(oversized, 0, 100000);
    phrases.addItem("Oversized", oversized);
    rig.open();
    KZStrata& part = *rig.part;
    part.setParameter(0, 26, choice(2, 129));
    part.setParameter(0, 27, choice(0, 129));
    ASSERT_NE(part.userBlock(0), nullptr);
    EXPECT_EQ(part.highestUserBlock(), 0);
    EXPECT_FLOAT_EQ(part.getParameter(0, 14), 0.1f);
    EXPECT_FLOAT_EQ(part.getParameter(0, 109), 0.6f);

    const std::uint8_t* before = part.userBlock(0);
    part.setParameter(0, 27, choice(1, 129));
    // An item that is refused leaves the earlier block in place, so the part never loses its
    // current one to a bad choice.
    EXPECT_EQ(part.userBlock(0), before);
}

// Element 1 playing the first of two sample keymaps.
struct TwoItems {
    TwoItems()
    {
        const std::vector<float> frames(2000, 0.5f);
        first = rig.add(ormel2test::sampleFloatItem(frames, 1, 48000), zoneFor(1, 60, 2000));
        second = rig.add(ormel2test::sampleFloatItem(frames, 1, 48000), zoneFor(1, 60, 2000));
        // Both items must be in the rig before this call, and the element can choose one only
        // after it.
        rig.open();
        rig.sampleElement(1, first);
        record = itemRecord(rig.content, kStrataSampleBank, kSampleBank, first);
    }
    PartRig rig;
    int first = 0;
    int second = 0;
    // Points into the rig's content and is valid only as long as this object lives. It is null if
    // the bank was not found, so the tests assert it first.
    const KZStrataItemRecord* record = nullptr;
};

// Choosing another item queues the old one instead of releasing it, because a sounding voice still
// reads its sample data. The use count may fall to 0 only after that voice has ended.
TEST(StrataPart, UnloadQueueWaitsForTheVoiceThatPlaysTheItem)
{
    TwoItems items;
    PartRig& rig = items.rig;
    KZStrata& part = *rig.part;
    const int second = items.second;
    // Without a release time the voice ends within the 128 frames rendered after the note-off, so
    // the wait has a definite end.
    rig.set(1, 130, 0.0f); // release 0
    const KZStrataItemRecord* record = items.record;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->useCount.load(), 1u);
    rig.noteOn(60, 100);
    ASSERT_EQ(part.activeVoiceCount(), 1);
    rig.render(64);

    rig.set(1, 19, choice(second, 129));
    EXPECT_EQ(part.unloadsPending(), 1);
    // The queue is processed while the note still sounds: the entry must stay in it and the count
    // must not move.
    part.processUnloadQueue();
    EXPECT_EQ(part.unloadsPending(), 1);
    EXPECT_EQ(record->useCount.load(), 1u);

    rig.noteOff(60);
    rig.render(128);
    ASSERT_EQ(part.activeVoiceCount(), 0);
    part.processUnloadQueue();
    EXPECT_EQ(part.unloadsPending(), 0);
    EXPECT_EQ(record->useCount.load(), 0u);
}

// Covers the gap between picking the sample and storing it in a voice. Looking at the voices alone
// would find the item unused in that gap, so the element itself marks the data as being read until
// endNoteRead().
TEST(StrataPart, ANoteOnThatHasReadTheItemHoldsItBeforeItsVoiceDoes)
{
    TwoItems items;
    KZStrata& part = *items.rig.part;
    KZStrataElement& element = part.element(1);
    const KZStrataItemRecord* record = items.record;
    ASSERT_NE(record, nullptr);

    // The audio thread has chosen the zone and sample of the first item but
    // no voice holds its id yet when an edit selects the second.
    ASSERT_NE(element.noteOn(60, 100, 0, 0, true), 0u);
    ASSERT_NE(element.playingData(), nullptr);
    items.rig.set(1, 19, choice(items.second, 129));
    EXPECT_FALSE(part.processUnloadQueue());
    EXPECT_EQ(record->useCount.load(), 1u);

    // The same call that was refused above now succeeds, with nothing changed except the end of
    // the read.
    element.endNoteRead();
    EXPECT_TRUE(part.processUnloadQueue());
    EXPECT_EQ(record->useCount.load(), 0u);
}

TEST(StrataPart, UnloadQueueDropsTuningsAndDrawbarsAndOverflowsSafely)
{
    PartRig rig;
    const std::vector<float> frames(2000, 0.5f);
    const int item = rig.add(ormel2test::sampleFloatItem(frames, 1, 48000), zoneFor(1, 60, 2000));
    rig.open();
    KZStrata& part = *rig.part;
    // Five more than the queue can hold. Each queued entry stands for one use, so the item is
    // first requested the same number of times.
    const int total = KZStrata::kUnloadCapacity + 5;
    for (int i = 0; i < total; ++i)
        rig.content.requestLoad(kStrataSampleBank, kSampleBank, item, false);
    const KZStrataItemRecord* record = itemRecord(rig.content, kStrataSampleBank, kSampleBank, item);
    for (int i = 0; i < total; ++i)
        part.queueUnload(makeStrataItemId(kStrataSampleBank, kSampleBank, item));
    // A full queue releases at once what no voice plays.
    EXPECT_EQ(part.unloadsPending(), KZStrata::kUnloadCapacity);
    // The five entries that found the queue full gave up their use at once, leaving one use for
    // each entry still waiting.
    EXPECT_EQ(record->useCount.load(), static_cast<std::uint32_t>(KZStrata::kUnloadCapacity));
    for (int i = 0; i < KZStrata::kUnloadCapacity; ++i)
        part.processUnloadQueue();
    EXPECT_EQ(record->useCount.load(), 0u);

    // These two have no sample data for a voice to play, and nothing in this test requested them,
    // yet they have to leave the queue like the others.
    part.queueUnload(makeStrataItemId(kStrataTuningBank, 0, 1));
    part.queueUnload(makeStrataItemId(kStrataDrawbarBank, 0, 1));
    part.processUnloadQueue();
    part.processUnloadQueue();
    EXPECT_EQ(part.unloadsPending(), 0);
}

TEST(StrataPart, OnlyTheIdleTickLogsAnUnload)
{
    PartRig rig;
    const std::vector<float> frames(2000, 0.5f);
    const int item = rig.add(ormel2test::sampleFloatItem(frames, 1, 48000), zoneFor(1, 60, 2000));
    rig.open();
    // Debug output must be on, or the missing line further down would prove nothing.
    rig.content.setDebug(true);
    KZStrata& part = *rig.part;
    const KZStrataItemId id = makeStrataItemId(kStrataSampleBank, kSampleBank, item);
    // One entry more than fits, so exactly one release takes the path for a full queue.
    const int total = KZStrata::kUnloadCapacity + 1;
    for (int i = 0; i < total; ++i)
        rig.content.requestLoad(kStrataSampleBank, kSampleBank, item, false);

    ormel2test::DebugCapture capture;
    // The release past a full queue may run on the audio thread: no line.
    for (int i = 0; i < total; ++i)
        part.queueUnload(id);
    EXPECT_FALSE(capture.contains("unload"));
    // The same kind of release, made by the regular queue processing, does write its line, which
    // shows that the capture works and that the silence before it was real.
    EXPECT_TRUE(part.processUnloadQueue());
    EXPECT_TRUE(capture.contains("unload 2."));
}

} // namespace
