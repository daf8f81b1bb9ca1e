/*
 * Checks the gdl_laws conversions by value, with no engine object built: list entries to patch
 * values and back, row numbers to a part and an offset, and the targets and fall of the meters.
 * Where a law has an inverse, the tests run both ways, so a change to one side shows up as a
 * failed round trip. The case tables use EXPECT inside a loop, so one wrong entry does not hide
 * the ones after it. The tests share no state and can run in any order.
 */
#include "engine/root/gdl_ParameterLaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace gdl_laws;

// The expected values keep the arithmetic visible: bend range 12 is 12 / 15 = 0.8, and the wave
// and destination codes are written as fifteenths. Arp rate 32T comes out as 1.05, above the
// normalised range, so a caller that stores it has to expect it to be held at 1.
TEST(ParameterLawsTest, ListEntriesBecomeEngineValues)
{
    struct Case {
        const char* what;
        float got;
        float expected;
    };
    const Case cases[] = {
        {"bend range 12", bendRangeValue(12), 0.8f},
        {"bend range 0", bendRangeValue(0), 0.0f},
        {"mono mode Low", monoModeValue(1.0f), 0.25f},
        {"mono mode Last", monoModeValue(0.0f), 1.0f},
        {"arp rate 1", arpRateValue(0), 0.2f},
        {"arp rate 1T", arpRateValue(12), 0.3f},
        {"arp rate 32T", arpRateValue(17), 1.05f},
        {"arp rate 1*", arpRateValue(6), 0.1f},
        {"MW wave Random", modWheelWave(11).wave, 8.0f / 15.0f},
        {"MW wave Random sync", modWheelWave(11).sync, 0.0f},
        {"MW wave Const", modWheelWave(0).wave, 1.0f / 15.0f},
        {"MW wave Const sync", modWheelWave(0).sync, 0.75f},
        {"MW wave Sine Sync", modWheelWave(2).wave, 2.0f / 15.0f},
        {"MW wave Sine Sync sync", modWheelWave(2).sync, 0.75f},
        {"MW wave S&H Sync", modWheelWave(10).wave, 6.0f / 15.0f},
        {"dest Pitch", modDestinationValue(0), 1.0f / 15.0f},
        {"dest Filter", modDestinationValue(2), 3.0f / 15.0f},
        {"dest Volume", modDestinationValue(3), 5.0f / 15.0f},
        {"dest Pan", modDestinationValue(4), 6.0f / 15.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.expected, 1e-6f) << c.what;
}

// Rows are taken at the edges of the blocks, where an off-by-one shows first. Play offsets count
// from 7, the row where part A's block starts, so part B's first row 32 is offset 7 and row 106 is
// part D's offset 31. Rows 6, 107 and 148 belong to no block and give -1 from all three lookups.
TEST(ParameterLawsTest, RowsAndPartsOfEveryBlock)
{
    struct Case {
        int row;
        int playPart;
        int playOffset;
        int editPart;
        int voicePart;
    };
    const Case cases[] = {
        {0, -1, 0, 0, -1},
        {5, -1, 0, 0, -1},
        {6, -1, 0, -1, -1},
        {7, 0, 7, -1, -1},
        {31, 0, 31, -1, -1},
        {32, 1, 7, -1, -1},
        {56, 1, 31, -1, -1},
        {71, 2, 21, -1, -1},
        {106, 3, 31, -1, -1},
        {107, -1, 0, -1, -1},
        {114, -1, 0, -1, 0},
        {117, -1, 0, -1, 0},
        {118, -1, 0, 1, -1},
        {123, -1, 0, 1, -1},
        {124, -1, 0, -1, 1},
        {128, -1, 0, 2, -1},
        {137, -1, 0, -1, 2},
        {143, -1, 0, 3, -1},
        {147, -1, 0, -1, 3},
        {148, -1, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        int offset = 0;
        EXPECT_EQ(playBlockPart(c.row, &offset), c.playPart);
        // The way back is tried only for a row that has a part, because -1 is no part to build a
        // row from. For row 71 the lookup gives part 2 and offset 21, and playRow(2, 21) must
        // return 71.
        if (c.playPart >= 0) {
            EXPECT_EQ(offset, c.playOffset);
            EXPECT_EQ(playRow(c.playPart, offset), c.row);
        }
        EXPECT_EQ(editRowPart(c.row, &offset), c.editPart);
        if (c.editPart >= 0) {
            EXPECT_EQ(editBase(c.editPart) + offset, c.row);
        }
        EXPECT_EQ(voiceRowPart(c.row, &offset), c.voicePart);
        if (c.voicePart >= 0) {
            EXPECT_EQ(voiceRow(c.voicePart, offset), c.row);
        }
    }
}

TEST(ParameterLawsTest, KeyRangeLearnAndDragIndices)
{
    // After the leading 0 for "off", the rows come in low and high key pairs, 25 apart from part
    // to part: 20 and 21 for part A, 45 and 46 for part B.
    const int rows[] = {0, 20, 21, 45, 46, 70, 71, 95, 96};
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(keyRangeLearnRow(n), rows[n]) << n;
    EXPECT_EQ(keyRangeLearnRow(6), 71); // "Hi3": part C high key
    EXPECT_EQ(keyRangeLearnRow(9), 0);
    EXPECT_EQ(keyRangeLearnRow(-1), 0);
    // Part B (1) dropped onto part D (3).
    EXPECT_EQ(dragSource(13), 1);
    // The drag index packs both parts: 13 = 1 + 4 * 3 gives source 1 and target 3, while 5 = 1 + 4
    // * 1 names the same part twice.
    EXPECT_EQ(dragTarget(13), 3);
    EXPECT_EQ(dragSource(5), dragTarget(5));
}

TEST(ParameterLawsTest, OnlyARealMuteChangeCounts)
{
    EXPECT_FALSE(muteChanges(0.0f, 1.0f)); // on and not muted
    EXPECT_FALSE(muteChanges(1.0f, 0.0f)); // off and muted
    EXPECT_TRUE(muteChanges(0.0f, 0.0f));
    EXPECT_TRUE(muteChanges(1.0f, 1.0f));
    // A mute value this close to 0 still counts as not muted, so a small rounding error in a patch
    // does not register as a change.
    EXPECT_FALSE(muteChanges(0.005f, 1.0f));
}

TEST(ParameterLawsTest, PatchValuesShowAsListEntries)
{
    // Every entry set through its law reads back as itself.
    for (int n = 0; n < 12; ++n) {
        const ModWheelWave w = modWheelWave(n);
        EXPECT_EQ(modWheelWaveEntry(w.wave, w.sync), n) << n;
    }
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(modDestinationEntry(modDestinationValue(n)), n) << n;
    // Entry 17 has the value 1.05, so it is held at 1.0 first, as a patch value would be, and must
    // still read back as 17.
    for (int n = 0; n < 18; ++n)
        EXPECT_EQ(arpRateEntry(arpRateValue(n) > 1.0f ? 1.0f : arpRateValue(n)), n) << n;
    EXPECT_EQ(modDestinationEntry(0.0f), 0);
    EXPECT_EQ(modDestinationEntry(1.0f), 0); // code 15: none of the list
    EXPECT_EQ(modWheelWaveEntry(1.0f, 0.0f), 0);
    EXPECT_EQ(arpRateEntry(-1.0f), 0);
    // Values outside the range land on the nearest end of the list: -1 on entry 0 and 2 on entry
    // 17.
    EXPECT_EQ(arpRateEntry(2.0f), 17);
}

TEST(ParameterLawsTest, VoiceRowsFromThePatch)
{
    EXPECT_EQ(voiceModeRow(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(voiceModeRow(1.0f, 0.0f), 1.0f);
    EXPECT_EQ(voiceModeRow(0.5f, 0.0f), 0.0f); // element decides: poly
    EXPECT_EQ(voiceModeRow(0.5f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(polyphonyRow(1.0f), 1.0f); // 64 voices
    EXPECT_FLOAT_EQ(polyphonyRow(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(bendRangeRow(2.0f / 15.0f), 2.0f / 12.0f);
    // Code 15 is beyond the 12 entries of the row, and 15 / 12 = 1.25 is held at 1.
    EXPECT_FLOAT_EQ(bendRangeRow(1.0f), 1.0f);
}

TEST(ParameterLawsTest, ModWheelKnobTable)
{
    struct Case {
        int bank;
        int item;
        int knob;
    };
    const Case cases[] = {
        {12, 0, 9},
        {12, 3, 9},
        {12, 14, 9},
        {12, 15, -1},
        {13, 3, 8},
        {13, 2, -1},
        {19, 16, 9},
        {19, 17, -1},
        {19, 19, 11},
        {28, 11, 10},
        {32, 18, 7},
        {40, 8, 9},
        {40, 9, 7},
        {40, 16, -1},
        {40, 19, 8},
        {40, 27, 9},
        {41, 5, 8},
        {41, 3, -1},
        {47, 10, 9},
        {47, 13, 11},
        {0, 0, -1},
    };
    // Bank and item go into the failure text because several cases expect the same knob number.
    for (const Case& c : cases)
        EXPECT_EQ(modWheelKnob(c.bank, c.item), c.knob) << c.bank << "." << c.item;
}

TEST(ParameterLawsTest, EffectKnobNamesByPreset)
{
    // Wrapping the result in std::string compares the characters; two bare char pointers would be
    // compared by address.
    EXPECT_EQ(std::string(fxKnobName(0, 0)), "Size");
    EXPECT_EQ(std::string(fxKnobName(3, 1)), "Pre Del");
    EXPECT_EQ(std::string(fxKnobName(15, 0)), "Depth");
    EXPECT_EQ(std::string(fxKnobName(27, 1)), "Decay");
    EXPECT_EQ(std::string(fxKnobName(37, 0)), "Delay");
    EXPECT_EQ(std::string(fxKnobName(39, 1)), "Depth");
    EXPECT_EQ(std::string(fxKnobName(44, 1)), "Vowel");
    EXPECT_EQ(std::string(fxKnobName(50, 1)), "Right");
    EXPECT_EQ(std::string(fxKnobName(51, 0)), "");
    EXPECT_EQ(std::string(fxKnobName(-1, 0)), "");
}

TEST(ParameterLawsTest, Meters)
{
    EXPECT_NEAR(outputMeterTarget(0.0f), 1.9e-9f, 0.2e-9f);
    EXPECT_NEAR(outputMeterTarget(1.0f), 1.0004f, 0.0001f);
    // The cap applies to inputs above full scale, while an input of exactly 1.0 gives a little
    // more than 1.
    EXPECT_EQ(outputMeterTarget(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(followOutputMeter(0.5f, 0.7f), 0.7f);
    // A meter jumps up to a higher target at once but falls gradually: from 0.5 toward 0.1 it
    // reaches 0.45 in one call.
    EXPECT_FLOAT_EQ(followOutputMeter(0.5f, 0.1f), 0.45f);
    EXPECT_EQ(followOutputMeter(0.03f, 0.0f), 0.0f);

    EXPECT_EQ(partMeterTarget(2.0f), 1.0f);
    EXPECT_EQ(partMeterTarget(0.0f), 0.0f); // trunc(0.995)
    // The part meter moves in steps of 1 / 37, and full input gives 36 of them; the last step
    // needs a louder signal.
    EXPECT_FLOAT_EQ(partMeterTarget(1.0f), 36.0f / 37.0f);
    EXPECT_FLOAT_EQ(followPartMeter(0.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(followPartMeter(0.5f, 0.1f), 0.475f);
    EXPECT_FLOAT_EQ(followPartMeter(0.01f, 0.0f), 0.0f);
}

} // namespace
