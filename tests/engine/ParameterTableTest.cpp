/*
 * Compares the parameter table with a second copy of its contents written out by hand, so an
 * accidental edit to a key, name, default, engine number or text is noticed. Expectations are
 * grouped like the table, as play, edit and voice blocks for the four parts plus single rows, and
 * the Table row helpers turn a part and an offset into the index to check. Each row type is
 * described by a Shows constant, which states the texts expected at three positions. Later tests
 * cover which rows can be automated, the helpers themselves, the placeholder lists, and the
 * separation of the lists and live texts of two table instances.
 */
#include "engine/root/gdl_ParameterTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Table = gdl_ParameterTable;

// What a row type of the master table shows, by the laws of the parameter
// types: its step count and its texts with unit at 0, 0.5 and 1.
struct Shows {
    int steps;
    const char* at0;
    const char* atHalf;
    const char* at1;
    bool option = true; // false only for the dB object
};
// The texts include the unit, set off by one space. A type without a unit therefore ends in that
// space, as in "Off " below, and an empty live text shows as a single space.
const Shows kPercent{0, "0 %", "50 %", "100 %"};
const Shows kOffset{0, "-100 %", "0 %", "+100 %"}; // the Depth object shows the same
const Shows kCents{0, "-100 cent", "0 cent", "+100 cent"};
const Shows kLevelDb{0, "-Inf dB", "-6.0 dB", "+6.0 dB", false}; // 40 log10(0.5) + 6
const Shows kPan{0, "L 100 ", "<C> ", "R 100 "};
// At 0.5 this still reads Off, while the two-entry lists kVoiceMode and kEditMode, with the same
// single step, already show their second entry. The switch and the lists do not round alike, so
// one cannot stand in for the other.
const Shows kOnOff{1, "Off ", "Off ", "On "};
// 72 steps cover -36 to +36 semitones, so 0.5 is step 36 and shows 0.
const Shows kTranspose{72, "-36 semi", "0 semi", "+36 semi"};
// 0.5 * 127 = 63.5 goes up to note 64. With C-2 as note 0, 64 = 5 * 12 + 4 is the E five octaves
// higher, E3.
const Shows kNote{127, "C-2 ", "E3 ", "G8 "}; // notes 0, 64, 127
const Shows kMwWave{11, "Const ", "Saw Sync ", "Random "};
const Shows kLiveText{0, " ", " ", " "}; // empty until the root DSP fills it
const Shows kDestination{4, "Pitch ", "Filter ", "Pan "};
const Shows kArpMode{4, "Arp ", "List ", "Missing "}; // until the content lists replace it
const Shows kArpRate{17, "1 ", "8* ", "32T "};
const Shows kVoiceMode{1, "Poly ", "Mono ", "Mono "};
const Shows kMonoMode{3, "Last ", "High ", "Low "};
// The count starts at 1: 0.5 * 63 = 31.5 goes up to step 32, which shows 33 voices.
const Shows kPolyphony{63, "1 ", "33 ", "64 "};
const Shows kBendRange{12, "0 ", "6 ", "12 "};
const Shows kPartList{4, "None ", "B ", "D "};
const Shows kEditMode{1, "Part ", "Easy ", "Easy "};
const Shows kPageList{3, "Main ", "Mod ", "FX "};
const Shows kErrorList{2, "ok ", "v2.x patch loaded ", "v3.x patch load failed "};
const Shows kDragIndex{15, "0 ", "8 ", "15 "};
// Nine entries make eight steps, so 0.5 is exactly entry 4: OFF, then a low and a high key for
// part 1, then the same for part 2.
const Shows kKeyRangeLearn{8, "OFF ", "Hi2 ", "Hi4 "};
const Shows kFxPreset{3, "FX ", "Is ", "Missing "};
const Shows kChannel{3, "1 ", "3 ", "4 "};
// The first entry doubles as the message shown while no content is loaded; the other entries are
// plain numbers.
const Shows kCategory{3, "Ormel!.dat file not found ", "3 ", "4 "};
const Shows kPatchNumber{127, "0 ", "64 ", "127 "};

// One row as the master table gives it; type null for a row without one.
struct Expected {
    // These are owned strings because the keys and names of the part rows are put together from a
    // prefix and a suffix at run time. A char pointer would be left dangling once the temporary
    // was gone.
    std::string key;
    std::string name;
    int engine;
    float defaultValue;
    int flags;
    const Shows* type;
};

// Takes the index apart from the expectation so that the row's own id can be checked against its
// place in the table. The trace names row and key, since all the calls share these same assertion
// lines.
void expectRow(const kzParameterDescriptor& row, int index, const Expected& e)
{
    SCOPED_TRACE("row " + std::to_string(index) + " " + e.key);
    EXPECT_EQ(row.id, index);
    EXPECT_STREQ(row.key, e.key.c_str());
    EXPECT_STREQ(row.name, e.name.c_str());
    EXPECT_EQ(row.engineNumber, e.engine);
    EXPECT_FLOAT_EQ(row.defaultValue, e.defaultValue);
    EXPECT_EQ(row.flags, e.flags);
    // A row without a type ends the check here, as there are no steps or texts to ask for.
    if (!e.type) {
        EXPECT_EQ(row.type, nullptr);
        return;
    }
    // ASSERT leaves just this function, not the test, so the remaining rows are still checked. It
    // has to stop here because the next lines go through the pointer.
    ASSERT_NE(row.type, nullptr);
    EXPECT_EQ(row.type->getNumSteps(), e.type->steps);
    EXPECT_EQ(row.type->getOptionFlag(), e.type->option);
    // The two ends and the middle are enough to catch a wrong range or a wrong direction. With an
    // odd number of steps the middle falls between two entries and also pins the rounding.
    const float values[3] = {0.0f, 0.5f, 1.0f};
    const char* texts[3] = {e.type->at0, e.type->atHalf, e.type->at1};
    for (int i = 0; i < 3; ++i) {
        char shown[64];
        row.type->valueToTextWithUnit(shown, sizeof shown, values[i]);
        EXPECT_STREQ(shown, texts[i]) << "at " << values[i];
    }
}

// Every row against the master table's own tables, written out here: the
// play, edit and voice blocks of each part, the master and effect rows and
// the internal rows.
TEST(ParameterTable, EveryRowIsTheMasterTables)
{
    // A fresh table, with no content loaded into it, so the placeholder lists and empty live texts
    // are what the rows must show.
    const Table table;
    const char* const partName[4] = {"Part A ", "Part B ", "Part C ", "Part D "};
    // Keys count parts from 1 while the indices count from 0: part 0 gives "P1_".
    auto prefix = [](int p) { return "P" + std::to_string(p + 1) + "_"; };

    struct PlayRow {
        const char* suffix;
        const char* name;
        int engine;
        float defaultA;
        float defaultOthers;
        const Shows* type;
    };
    // The position in this array is the offset passed to playRow, so the order matters as much as
    // the values. Part A has defaults of its own for the knobs and modulation rows; parts B to D
    // share the second column.
    const PlayRow play[Table::kPlayBlockSize] = {
        {"KNOB1", "Edit 1", 14, 0.67f, 0.5f, &kPercent},
        {"KNOB2", "Edit 2", 15, 0.21f, 0.5f, &kPercent},
        {"KNOB3", "Edit 3", 103, 0.74f, 0.5f, &kPercent},
        {"KNOB4", "Edit 4", 105, 0.54f, 0.5f, &kPercent},
        {"KNOB5", "Edit 5", 107, 0.22f, 0.5f, &kPercent},
        {"KNOB6", "Edit 6", 109, 0.49f, 0.5f, &kPercent},
        {"LEVEL", "Level", 67, 0.707f, 0.707f, &kLevelDb},
        {"PAN", "Pan", 60, 0.5f, 0.5f, &kPan},
        {"ON", "On", 0, 1.0f, 1.0f, &kOnOff},
        {"FX1", "FX1 Send", 63, 0.0f, 0.0f, &kLevelDb},
        {"FX2", "FX2 Send", 65, 0.0f, 0.0f, &kLevelDb},
        {"SEMI", "Transpose", 55, 0.5f, 0.5f, &kTranspose},
        {"CENT", "Fine Tune", 56, 0.5f, 0.5f, &kCents},
        {"LO_KEY", "Low Key", 49, 0.0f, 0.0f, &kNote},
        {"HI_KEY", "High Key", 50, 1.0f, 1.0f, &kNote},
        {"MW_WAVE", "MW Wave", 89, 0.09f, 0.0f, &kMwWave},
        {"MW_RATE", "MW Rate", 91, 0.71f, 0.5f, &kLiveText},
        {"MW_DEST", "MW Dest", 175, 0.0f, 0.0f, &kDestination},
        {"MW_DEPTH", "MW Depth", 176, 0.6f, 0.5f, &kOffset},
        {"AT_DEST", "AT Dest", 180, 0.5f, 0.0f, &kDestination},
        {"AT_DEPTH", "AT Depth", 181, 0.82f, 0.5f, &kOffset},
        {"ARP_ON", "Arp On", 17, 0.0f, 0.0f, &kOnOff},
        {"ARP_LATCH", "Arp Latch", 18, 0.0f, 0.0f, &kOnOff},
        {"ARP_MODE", "Arp Mode", 19, 0.0f, 0.0f, &kArpMode},
        {"ARP_RATE", "Arp Rate", 23, 0.25f, 0.25f, &kArpRate},
    };
    struct EditRow {
        const char* keyA;
        const char* nameA;
        const char* suffix;
        const char* name;
        int engine;
        const Shows* type;
    };
    // Part A's edit rows carry no part prefix in key or name, and their spelling differs in
    // places: the key "Release" is in mixed case, and "Fine Tune" has no hyphen. Keys are compared
    // exactly, so these differences must stay.
    const EditRow edit[Table::kEditRowCount] = {
        {"ATTACK", "Attack", "ATTACK", "Attack", 133, &kOffset},
        {"DECAY", "Decay", "DECAY", "Decay", 134, &kOffset},
        {"Release", "Release", "RELEASE", "Release", 135, &kOffset},
        {"CUTOFF", "Cutoff", "CUTOFF", "Cutoff", 128, &kOffset},
        {"ENV_DEPTH", "Env Depth", "ENV_DEPTH", "Env Depth", 130, &kOffset},
        {"FINE_TUNE", "Fine Tune", "FINE_TUNE", "Fine-Tune", 153, &kCents},
    };
    struct VoiceRow {
        const char* suffix;
        const char* name;
        int engine;
        float defaultValue;
        const Shows* type;
    };
    const VoiceRow voice[Table::kVoiceRowCount] = {
        {"VOICEMODE", "Voice Mode", 57, 0.0f, &kVoiceMode},
        {"MONOMODE", "Mono Mode", 152, 0.0f, &kMonoMode},
        {"POLYPHONY", "Polyphony", 58, 0.49f, &kPolyphony},
        {"BEND_RANGE", "PB Range", 73, 2.0f / 12.0f, &kBendRange},
    };

    // One flag per table row, set when the row is compared and read at the end of the test. It
    // makes a row added to the table without an expectation fail here.
    std::vector<bool> seen(Table::kRowCount, false);
    auto check = [&](int index, const Expected& e) {
        expectRow(table.row(index), index, e);
        seen[static_cast<std::size_t>(index)] = true;
    };
    for (int p = 0; p < Table::kPartCount; ++p) {
        for (int o = 0; o < Table::kPlayBlockSize; ++o) {
            const PlayRow& r = play[o];
            // One side of each + has to be a std::string, because two char pointers cannot be
            // added; hence the wrapped name.
            check(Table::playRow(p, o),
                {prefix(p) + r.suffix, partName[p] + std::string(r.name), r.engine,
                    p == 0 ? r.defaultA : r.defaultOthers, 0, r.type});
        }
        for (int o = 0; o < Table::kEditRowCount; ++o) {
            const EditRow& r = edit[o];
            // Both arms name Expected outright, because a braced list cannot be an operand of the
            // conditional operator.
            check(Table::editRow(p, o),
                p == 0 ? Expected{r.keyA, r.nameA, r.engine, 0.5f, 0, r.type}
                       : Expected{prefix(p) + r.suffix, partName[p] + std::string(r.name), r.engine, 0.5f, 0, r.type});
        }
        for (int o = 0; o < Table::kVoiceRowCount; ++o) {
            const VoiceRow& r = voice[o];
            // The flags value 3 sets the voice rows apart from the rest, which have 0. The next
            // test finds these same sixteen rows to be the ones that are not automatable.
            check(Table::voiceRow(p, o),
                {prefix(p) + r.suffix, partName[p] + std::string(r.name), r.engine, r.defaultValue, 3, r.type});
        }
        // Channel, category, patch and comment rows are four consecutive rows, one for each part,
        // so the part number is simply added to the first. Engine number -1 marks a row with no
        // engine parameter behind it.
        check(Table::kChannel + p,
            {prefix(p) + "CHANNEL", partName[p] + std::string("MIDI Channel"), -1, 0.0f, 0, &kChannel});
        check(Table::kCategory + p,
            {prefix(p) + "CATEGORY", partName[p] + std::string("Category"), -1, p == 0 ? 0.213f : 0.0f, 0, &kCategory});
        check(Table::kPatch + p,
            {prefix(p) + "PART", partName[p] + std::string("Name"), -1, p == 0 ? 0.0f : 1.0f, 0, &kPatchNumber});
        check(Table::kComment + p, {prefix(p) + "COMMENT", partName[p] + std::string("Comment"), -1, 0.0f, 0, nullptr});
    }
    // Rows outside the part blocks, given by literal number instead of a Table constant, so moving
    // one of them fails even if its constant moves along.
    const std::pair<int, Expected> others[] = {
        {6, {"MASTER_LEVEL", "Master Level", -1, 0.707f, 0, &kLevelDb}},
        {107, {"FX1_ON", "FX1 On", 0, 0.0f, 0, &kOnOff}},
        {108, {"FX1_KNOB1", "FX1 Edit 1", 14, 0.5f, 0, &kLiveText}},
        {109, {"FX1_KNOB2", "FX1 Edit 2", 15, 0.5f, 0, &kLiveText}},
        {110, {"FX2_ON", "FX2 On", 0, 0.0f, 0, &kOnOff}},
        {111, {"FX2_KNOB1", "FX2 Edit 1", 14, 0.5f, 0, &kLiveText}},
        {112, {"FX2_KNOB2", "FX2 Edit 2", 15, 0.5f, 0, &kLiveText}},
        {113, {"FX2_TO_FX1", "FX2 To FX1", 21, 0.0f, 0, &kPercent}},
        {148, {"CUR_PART", "Current Part", -1, 0.0f, 0, &kPartList}},
        {149, {"CUR_EDIT", "Current Edit Mode", -1, 0.0f, 0, &kEditMode}},
        {150, {"CUR_PAGE", "Current Page", -1, 0.0f, 0, &kPageList}},
        {151, {"CUR_ERROR", "Error State", -1, 0.0f, 0, &kErrorList}},
        {152, {"COPY_PART", "Copy Part", -1, 0.0f, 0, &kPartList}},
        {153, {"PASTE_PART", "Paste Part", -1, 0.0f, 0, &kPartList}},
        {154, {"DRAG_DROP_PART", "Drag & Drop Part", -1, 0.0f, 0, &kDragIndex}},
        {155, {"KEYRANGE_LEARN", "Keyrange Learn", -1, 0.0f, 0, &kKeyRangeLearn}},
        {156, {"FX1_PRESET", "FX1 Preset", -1, 0.0f, 0, &kFxPreset}},
        {157, {"FX2_PRESET", "FX2 Preset", -1, 0.62f, 0, &kFxPreset}},
        {174, {"GLOBAL_COMMENT", "Global Comment", -1, 0.0f, 0, nullptr}},
        {175, {"LEVEL_METERS", "Level Meters", -1, 0.0f, 0, nullptr}},
        {176, {"GUI_UPDATE", "GUI Update Counter", -1, 0.0f, 0, nullptr}},
        {177, {"MIDI_CC_TABLE", "MIDI CC Table", -1, 0.0f, 0, nullptr}},
        {178, {"MIDI_LEARN", "MIDI Learn", -1, 0.0f, 0, nullptr}},
        {179, {"PART_LIST", "Part List", -1, 0.0f, 0, nullptr}},
        {180, {"DROPPED_FILE", "Dropped File", -1, 0.0f, 0, nullptr}},
    };
    for (const auto& [index, e] : others)
        check(index, e);
    // With the blocks and the single rows together, rows 0 to 180 must each have been visited.
    for (int i = 0; i < Table::kRowCount; ++i)
        EXPECT_TRUE(seen[static_cast<std::size_t>(i)]) << "row " << i << " has no expectation";
}

// The host sees the first kHostRowCount rows: 132 automatable and 16 fixed make 148. The fixed
// ones are the four voice rows of the four parts, at 114, 124, 134 and 144 onward.
TEST(ParameterTable, HostRowsAutomatableRowsAndKeys)
{
    const Table table;
    int automatable = 0;
    std::vector<int> fixed;
    for (int i = 0; i < Table::kHostRowCount; ++i) {
        EXPECT_EQ(table.row(i).id, i);
        EXPECT_EQ(table.row(i).shortName, nullptr);
        if (table.row(i).isAutomatable())
            ++automatable;
        else
            fixed.push_back(i);
    }
    EXPECT_EQ(automatable, 132);
    EXPECT_THAT(
        fixed, testing::ElementsAre(114, 115, 116, 117, 124, 125, 126, 127, 134, 135, 136, 137, 144, 145, 146, 147));
    // Rows past the host's range report themselves as automatable too, so that flag alone does not
    // tell whether a host can reach a row.
    for (int i = Table::kHostRowCount; i < Table::kRowCount; ++i) {
        EXPECT_TRUE(table.row(i).isAutomatable()) << i;
        EXPECT_EQ(table.row(i).engineNumber, -1) << i;
    }
    struct Named {
        int row;
        const char* key;
        const char* name;
    };
    for (const Named& n : {Named{2, "Release", "Release"}, Named{7, "P1_KNOB1", "Part A Edit 1"},
             Named{38, "P2_LEVEL", "Part B Level"}, Named{106, "P4_ARP_RATE", "Part D Arp Rate"},
             Named{123, "P2_FINE_TUNE", "Part B Fine-Tune"}, Named{147, "P4_BEND_RANGE", "Part D PB Range"},
             Named{161, "P4_CHANNEL", "Part D MIDI Channel"}, Named{169, "P4_PART", "Part D Name"}}) {
        EXPECT_STREQ(table.row(n.row).key, n.key);
        EXPECT_STREQ(table.row(n.row).name, n.name);
    }
    // Descriptions only on rows 0-6.
    for (int i = 0; i < Table::kRowCount; ++i)
        EXPECT_EQ(table.row(i).description != nullptr, i < 7) << i;
}

// Worked from the block starts: playRow(1, kLevel) is 7 + 25 + 6 = 38. From part B on, an edit
// block of 6 and a voice block of 4 alternate, starting at 118, so voiceRow(2, kVoiceMode) is 118
// + 10 + 6 = 134. Part A does not follow that pattern: its edit rows start at 0 and its voice rows
// at 114.
TEST(ParameterTable, RowHelpersNameTheBlocksOfEachPart)
{
    EXPECT_EQ(Table::playRow(1, Table::kLevel), 38);
    EXPECT_EQ(Table::playRow(3, Table::kArpRate), 106);
    EXPECT_EQ(Table::editRow(0, Table::kEditFineTune), 5);
    EXPECT_EQ(Table::editRow(1, Table::kCutoff), 121);
    EXPECT_EQ(Table::editRow(3, Table::kAttack), 138);
    EXPECT_EQ(Table::voiceRow(0, Table::kBendRange), 117);
    EXPECT_EQ(Table::voiceRow(2, Table::kVoiceMode), 134);
    struct Owner {
        int row;
        int part;
    };
    // Includes both rows at most block borders, and -1 and 181, which lie just outside the table
    // and must give no part instead of a wrong one.
    for (const Owner& o : {Owner{0, 0}, Owner{5, 0}, Owner{6, -1}, Owner{7, 0}, Owner{31, 0}, Owner{32, 1},
             Owner{56, 1}, Owner{57, 2}, Owner{106, 3}, Owner{107, -1}, Owner{113, -1}, Owner{114, 0}, Owner{117, 0},
             Owner{118, 1}, Owner{127, 1}, Owner{128, 2}, Owner{137, 2}, Owner{138, 3}, Owner{147, 3}, Owner{148, -1},
             Owner{180, -1}, Owner{-1, -1}, Owner{181, -1}})
        EXPECT_EQ(Table::owningPart(o.row), o.part) << o.row;
    int knob = -1;
    // Row 12 is 7 + 5, the sixth knob of part A; row 13 is the Level row right after it and is no
    // knob. The edit rows such as row 0 are not knobs either.
    EXPECT_EQ(Table::editKnobPart(12, &knob), 0);
    EXPECT_EQ(knob, 5);
    EXPECT_EQ(Table::editKnobPart(57, &knob), 2);
    EXPECT_EQ(knob, 0);
    EXPECT_EQ(Table::editKnobPart(13, &knob), -1);
    EXPECT_EQ(Table::editKnobPart(0, &knob), -1);
}

TEST(ParameterTable, ListsBeforeTheContentIsLoaded)
{
    const Table table;
    char shown[64];
    const kzParameterType& category = *table.row(Table::kCategory).type;
    const struct {
        int index;
        const char* text;
    } categories[] = {{0, "Ormel!.dat file not found"}, {1, "2"}, {3, "4"}};
    for (const auto& c : categories) {
        // Goes through indexToNormalised so that the case is named by its list index and does not
        // depend on the number of steps.
        category.valueToText(shown, sizeof shown, category.indexToNormalised(c.index));
        EXPECT_STREQ(shown, c.text);
    }
    // Normalised 0 is channel 1, 1.0 channel 4.
    const kzParameterType& channel = *table.row(Table::kChannel + 2).type;
    channel.valueToText(shown, sizeof shown, 0.0f);
    EXPECT_STREQ(shown, "1");
    channel.valueToText(shown, sizeof shown, 1.0f);
    EXPECT_STREQ(shown, "4");
}

// Changes one table and reads both. A list or text kept in static storage would leak from one
// plug-in instance into another, and this is where that would show.
TEST(ParameterTable, InstancesOwnTheirReplacedListsAndLiveTexts)
{
    Table first;
    const Table second;
    first.categoryList().setList("Pianos|Organs");
    first.mwRateText(2).setText("3.00 Hz");
    first.fxKnobText(1, 0).setText("Size");
    char shown[64];
    second.row(Table::kCategory + 1).type->valueToText(shown, sizeof shown, 0.0f);
    EXPECT_STREQ(shown, "Ormel!.dat file not found");
    // The list was set once through categoryList() and is read through part D's row, which shows
    // that the parts share one category list within a table.
    first.row(Table::kCategory + 3).type->valueToText(shown, sizeof shown, 0.0f);
    EXPECT_STREQ(shown, "Pianos");
    // The live text ignores the value: 0.3 was never set anywhere and still shows "3.00 Hz". Part
    // C's rate text is index 2, matching playRow(2, ...).
    first.row(Table::playRow(2, Table::kMwRate)).type->valueToText(shown, sizeof shown, 0.3f);
    EXPECT_STREQ(shown, "3.00 Hz");
    second.row(Table::playRow(2, Table::kMwRate)).type->valueToText(shown, sizeof shown, 0.3f);
    EXPECT_STREQ(shown, "");
    first.row(Table::kFx2Knob1).type->valueToText(shown, sizeof shown, 0.3f);
    EXPECT_STREQ(shown, "Size");
    EXPECT_NE(first.row(Table::kFx1Preset).type, second.row(Table::kFx1Preset).type);
    // Both effect preset rows point at the same list object, so filling it once serves both; the
    // line before shows that another table has its own.
    EXPECT_EQ(first.row(Table::kFx1Preset).type, first.row(Table::kFx2Preset).type);
    EXPECT_EQ(first.row(Table::playRow(1, Table::kArpMode)).type, &first.arpModeList());
}

} // namespace
