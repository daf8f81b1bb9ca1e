#include "kivPlugin/InstanceAssignments.h"

#include "engine/root/gdl_DefaultAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "parameters/kzDSP.h"

#include "InstanceRig.h"
#include "tools/common/DefaultAssignmentFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray embeddedDefault()
{
    QFile file(":/MIDIAssignments/Default.kivMIDI");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DefaultAssignmentFile, IsWhatANewInstanceWritesOfItsDefaults)
{
    const QByteArray bytes = embeddedDefault();
    ASSERT_EQ(bytes.size(), 1712);
    const QByteArray start("\x00\x00\x00\x3D\x00\x00\x00\x0A\x00\x00\x00\x00\x00\x00\x00\x0E", 16);
    EXPECT_EQ(bytes.left(16), start);
    // Regenerate it with tools/assignmentgen when the root DSP's defaults change.
    EXPECT_EQ(ormel2test::writeDefaultAssignments(), bytes);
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
