#include "kivPlugin/InstanceAssignments.h"

#include "engine/root/gdl_DefaultAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "parameters/kzDSP.h"

#include "InstanceRig.h"
#include "tools/common/DefaultAssignmentFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

QByteArray embeddedDefault()
{
    QFile file(":/MIDIAssignments/Default.kivMIDI");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The 61 default pairs, controller -> row, as the assignment file's format
// lays them out: the count, then per record (by controller) the slot, an
// empty path, the row, flags 0, minimum 0.0, maximum 1.0 and the row as the
// host id, all big-endian.
QByteArray defaultFileByHand()
{
    static const int kPairs[][2] = {{10, 14}, {12, 39}, {13, 64}, {14, 89}, {16, 7}, {17, 8}, {18, 9}, {19, 10},
        {20, 13}, {21, 38}, {22, 63}, {23, 88}, {24, 15}, {25, 40}, {26, 32}, {27, 33}, {28, 34}, {29, 35}, {30, 36},
        {31, 37}, {32, 57}, {33, 58}, {34, 59}, {35, 60}, {36, 61}, {37, 62}, {38, 82}, {39, 83}, {40, 84}, {41, 85},
        {42, 86}, {43, 87}, {44, 28}, {45, 53}, {46, 78}, {47, 103}, {72, 2}, {73, 0}, {74, 3}, {75, 1}, {79, 4},
        {80, 11}, {81, 12}, {82, 5}, {85, 41}, {86, 42}, {87, 66}, {88, 67}, {89, 91}, {90, 92}, {91, 16}, {93, 17},
        {94, 31}, {95, 56}, {96, 81}, {97, 106}, {102, 108}, {103, 109}, {104, 111}, {105, 112}, {106, 113}};
    QByteArray bytes;
    auto word = [&bytes](std::uint32_t w) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(static_cast<char>((w >> shift) & 0xFF));
    };
    word(61);
    for (const auto& pair : kPairs) {
        word(static_cast<std::uint32_t>(pair[0]));
        word(0); // path: 0 bytes
        word(static_cast<std::uint32_t>(pair[1]));
        word(0); // flags
        word(0x00000000); // 0.0f
        word(0x3F800000); // 1.0f
        word(static_cast<std::uint32_t>(pair[1]));
    }
    return bytes;
}

TEST(DefaultAssignmentFile, IsTheSixtyOneDefaultPairsAsANewInstanceWritesThem)
{
    const QByteArray expected = defaultFileByHand();
    ASSERT_EQ(expected.size(), 1712);
    EXPECT_EQ(embeddedDefault(), expected);
    // Regenerate the embedded file with tools/assignmentgen when it differs.
    EXPECT_EQ(ormel2test::writeDefaultAssignments(), expected);
}

TEST(DefaultAssignmentFile, ReadsAsTheRootDspsSixtyOneAssignments)
{
    kivPlugin::CExternalInterfaceAdapter adapter;
    plugintest::PluginPtr plugin = plugintest::createInstance(&adapter, false);
    auto* const instance = static_cast<Ormel2Plugin*>(plugin.get());
    ASSERT_NE(instance->queryInterface(kivPlugin::kDspInterfaceId), nullptr);
    InstanceAssignments* const table = instance->assignments();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(plugin->queryInterface(kivPlugin::kMidiInputId), table);
    kivPlugin::IDSPInterface* const root = instance->rootDsp();

    // Start from something else, so that the read has to bring every record.
    ASSERT_TRUE(table->fromByteArray(QByteArray(4, '\0')));
    ASSERT_TRUE(table->fromByteArray(embeddedDefault()));
    EXPECT_EQ(table->assignmentCount(), 61);
    for (const gdl_DefaultAssignment& pair : gdl_defaultAssignments) {
        SCOPED_TRACE(pair.controller);
        const std::vector<CSolvaneAssignment*> list = table->assignments(pair.controller);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->target, root);
        EXPECT_EQ(list[0]->parameterIndex, pair.row);
        EXPECT_EQ(list[0]->hostId, pair.row);
        EXPECT_EQ(list[0]->minimum(), 0.0f);
        EXPECT_EQ(list[0]->maximum(), 1.0f);
    }
    EXPECT_EQ(table->toByteArray(instance->rootNodeCell()), embeddedDefault());
}

} // namespace
