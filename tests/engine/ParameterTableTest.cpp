#include "engine/root/gdl_ParameterTable.h"

#include "ParameterTableGolden.h"

#include "kiv/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Table = gdl_ParameterTable;

std::string text(const char* s)
{
    return s ? s : "-";
}

// One line per row: index, key, engine number, default, name, description,
// flags, then the type's format, unit, minimum index, steps, option flag and
// its texts at 0, 0.5 and 1 (quoted).
std::string dumpRow(const kzParameterDescriptor& row)
{
    char value[32];
    kiv::formatText(value, sizeof value, "%.8g", static_cast<double>(row.defaultValue));
    std::ostringstream line;
    line << row.id << '|' << text(row.key) << '|' << row.engineNumber << '|' << value << '|' << text(row.name) << '|'
         << text(row.description) << '|' << row.flags << '|';
    if (!row.type) {
        line << "no type";
        return line.str();
    }
    const kzParameterType& t = *row.type;
    line << text(t.format()) << ';' << text(t.unit()) << ';' << t.minimumIndex() << ';' << t.getNumSteps() << ';'
         << (t.getOptionFlag() ? "opt" : "-");
    for (const float v : {0.0f, 0.5f, 1.0f}) {
        char shown[64];
        t.valueToTextWithUnit(shown, sizeof shown, v);
        line << ";'" << shown << '\'';
    }
    return line.str();
}

std::vector<std::string> lines(const std::string& all)
{
    std::vector<std::string> out;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

TEST(ParameterTable, EveryRowMatchesTheGoldenTable)
{
    const Table table;
    std::vector<std::string> dumped;
    for (int i = 0; i < Table::kRowCount; ++i)
        dumped.push_back(dumpRow(table.row(i)));
    const std::vector<std::string> golden = lines(ormel2test::kParameterTableGolden);
    // On a change of shape the whole dump is printed, ready to review and paste.
    std::string all;
    for (const std::string& line : dumped)
        all += line + '\n';
    ASSERT_EQ(golden.size(), static_cast<std::size_t>(Table::kRowCount)) << all;
    for (int i = 0; i < Table::kRowCount; ++i)
        EXPECT_EQ(dumped[static_cast<std::size_t>(i)], golden[static_cast<std::size_t>(i)]) << "row " << i;
}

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
    for (const Owner& o : {Owner{0, 0}, Owner{5, 0}, Owner{6, -1}, Owner{7, 0}, Owner{31, 0}, Owner{32, 1},
             Owner{56, 1}, Owner{57, 2}, Owner{106, 3}, Owner{107, -1}, Owner{113, -1}, Owner{114, 0}, Owner{117, 0},
             Owner{118, 1}, Owner{127, 1}, Owner{128, 2}, Owner{137, 2}, Owner{138, 3}, Owner{147, 3}, Owner{148, -1},
             Owner{180, -1}, Owner{-1, -1}, Owner{181, -1}})
        EXPECT_EQ(Table::owningPart(o.row), o.part) << o.row;
    int knob = -1;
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
    first.row(Table::kCategory + 3).type->valueToText(shown, sizeof shown, 0.0f);
    EXPECT_STREQ(shown, "Pianos");
    first.row(Table::playRow(2, Table::kMwRate)).type->valueToText(shown, sizeof shown, 0.3f);
    EXPECT_STREQ(shown, "3.00 Hz");
    second.row(Table::playRow(2, Table::kMwRate)).type->valueToText(shown, sizeof shown, 0.3f);
    EXPECT_STREQ(shown, "");
    first.row(Table::kFx2Knob1).type->valueToText(shown, sizeof shown, 0.3f);
    EXPECT_STREQ(shown, "Size");
    EXPECT_NE(first.row(Table::kFx1Preset).type, second.row(Table::kFx1Preset).type);
    EXPECT_EQ(first.row(Table::kFx1Preset).type, first.row(Table::kFx2Preset).type);
    EXPECT_EQ(first.row(Table::playRow(1, Table::kArpMode)).type, &first.arpModeList());
}

} // namespace
