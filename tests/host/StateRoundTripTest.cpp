/*
 * Checks that state saved from one real plug-in instance brings a fresh one to the same condition,
 * through the processor's reader and through the controller's. Each test changes a source Side,
 * saves it once, then restores those bytes into a new target per reader and compares the two
 * sides. Targets start out different from the source, so that equality afterwards must come from
 * the restore.
 */
#include "host/PluginStateChunk.h"

#include "kiv/FourCC.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/Router.h"
#include "parameters/kzDSP.h"
#include "platform/vst3/MemoryStream.h"

#include "../kivPlugin/InstanceRig.h"
#include "support/RecordingHostAdapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using Reader = PluginStateChunk::Reader;

constexpr std::uint32_t kPresetPathId = 3001;

// One instance as the host binding holds it: built through the factory, its
// DSP side and editor asked for.
struct Side {
    Side()
        : plugin(plugintest::createInstance(&host))
    {
        // The cast gives null if the interface is not a Router, which the first test asserts
        // against before using it.
        router = dynamic_cast<Router*>(plugin->queryInterface(kivPlugin::kDspInterfaceId));
        host.setDspInterface(router);
        editor = kiv::queryInterfaceAs<kivPlugin::IShellGUIInterface>(plugin.get(), kivPlugin::kEditorId);
    }

    Ormel2Plugin* instance() const { return static_cast<Ormel2Plugin*>(plugin.get()); }
    kzDSP* root() const { return instance()->rootDsp(); }
    PluginStateChunk::Parties parties() const { return {plugin.get(), router, editor}; }
    QByteArray assignments() const { return instance()->assignments()->toByteArray(instance()->rootNodeCell()); }
    std::string data(std::uint32_t id) const
    {
        // The length comes from size, so embedded zeros survive. Null data turns into an empty
        // string, and two sides without data therefore compare equal.
        int size = 0;
        const char* bytes = static_cast<const char*>(root()->getData(id, &size));
        return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
    }

    // Declared before plugin because createInstance is given its address: the adapter exists first
    // and is destroyed last.
    ormel2test::RecordingHostAdapter host;
    plugintest::PluginPtr plugin;
    Router* router = nullptr;
    kivPlugin::IShellGUIInterface* editor = nullptr;
};

std::vector<char> saveState(const Side& side)
{
    vst3::MemoryStream stream;
    EXPECT_EQ(PluginStateChunk::write(&stream, side.parties()), vst3::kResultOk);
    return stream.bytes();
}

vst3::tresult restore(Side& side, const std::vector<char>& bytes, Reader reader)
{
    vst3::MemoryStream stream(bytes.data(), bytes.size());
    return reader == Reader::Processor ? PluginStateChunk::readForProcessor(&stream, side.parties(), false)
                                       : PluginStateChunk::readForController(&stream, side.parties());
}

TEST(StateRoundTrip, FreshInstanceGetsTheSameValuesSetupAndAssignments)
{
    Side source;
    ASSERT_NE(source.router, nullptr);
    const int count = source.router->getParameterCount(false);
    ASSERT_EQ(count, 148);
    // Neighbouring rows get clearly different values (0, 0.37, 0.74, 0.10 for rows 0 to 3), so
    // values restored one row off would show. They repeat only from row 101 on.
    for (int i = 0; i < count; ++i)
        source.router->setParameter(i, static_cast<float>((i * 37) % 101) / 100.0f);
    ASSERT_NE(source.instance()->assignments()->addAssignment(source.root(), 74, 3), nullptr);
    const std::vector<char> bytes = saveState(source);

    for (const Reader reader : {Reader::Processor, Reader::Controller}) {
        Side target;
        // The added assignment must set the source apart from a new instance, or the comparison
        // after the restore would prove nothing.
        ASSERT_NE(target.assignments(), source.assignments());
        ASSERT_EQ(restore(target, bytes, reader), vst3::kResultOk);
        // Compared exactly, without a tolerance: the record has to carry the floats unrounded.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(target.router->getParameter(i), source.router->getParameter(i)) << i;
        EXPECT_EQ(target.data(kiv::fourCC("chnk")), source.data(kiv::fourCC("chnk")));
        EXPECT_EQ(target.assignments(), source.assignments());
        // What the restored instance writes is what it was given.
        EXPECT_EQ(saveState(target), bytes);
    }
}

TEST(StateRoundTrip, FreshInstanceGetsTheSamePatchSelectionsAndPresetPath)
{
    Side source;
    // Category and patch of each part: rows 162-165 and 166-169.
    for (int row = 162; row < 170; ++row)
        source.root()->setParameter(row, 0.0f);
    const char path[] = "Presets/Leads/Glass.tfx";
    // sizeof counts the closing zero, so 24 bytes are handed over for 23 characters.
    source.root()->setData(kPresetPathId, path, sizeof path);
    const std::vector<char> bytes = saveState(source);

    for (const Reader reader : {Reader::Processor, Reader::Controller}) {
        Side target;
        // The opposite end of the source's 0.0, so a row that the restore skips fails the
        // comparison below.
        for (int row = 162; row < 170; ++row)
            target.root()->setParameter(row, 1.0f);
        ASSERT_EQ(restore(target, bytes, reader), vst3::kResultOk);
        for (int row = 162; row < 170; ++row)
            EXPECT_EQ(target.root()->getParameter(row), source.root()->getParameter(row)) << row;
        EXPECT_EQ(target.data(kPresetPathId), source.data(kPresetPathId));
    }
}

} // namespace
