// An instance under the host binding builds its editor only when a window
// is asked for, and its saved state is the same either way.

#include "HostRig.h"

#include "editor/CSolvaneController.h"
#include "editor/Ormel2GUI.h"
#include "host/PluginStateChunk.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/EditorHolder.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "platform/vst3/MemoryStream.h"
#include "platform/x11/QtDisplay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vst3;

// Compares two ways to reach the editor: IEditorHolder::builtEditor(), which only looks, and a
// query for kEditorId, which builds it. The tests first do other things a host does and check that
// builtEditor() is still null. Saved states are taken apart with PluginStateChunk to get at the
// editor's block, which is empty for an instance never shown but present after a state with such a
// block was restored.
kivPlugin::IEditorHolder* holderOf(hosttest::Processor& processor)
{
    return dynamic_cast<kivPlugin::IEditorHolder*>(processor.get().instance());
}

// The query itself creates the editor, so call this only after the checks that none exists.
Ormel2GUI* buildEditor(hosttest::Processor& processor)
{
    return dynamic_cast<Ormel2GUI*>(processor.get().instance()->queryInterface(kivPlugin::kEditorId));
}

std::vector<char> stateOf(hosttest::Processor& processor)
{
    MemoryStream stream;
    EXPECT_EQ(processor.component()->getState(&stream), kResultOk);
    return stream.bytes();
}

// The parser is given the data ids of this instance's DSP. An empty result means that the state
// carries no editor block.
std::vector<char> editorBlockOf(hosttest::Processor& processor, const std::vector<char>& state)
{
    MemoryStream stream(state.data(), state.size());
    PluginStateChunk::Contents contents;
    auto* const dsp =
        kiv::queryInterfaceAs<kivPlugin::IDSPInterface>(processor.get().instance(), kivPlugin::kDspInterfaceId);
    const auto ids = PluginStateChunk::dataIdsOf(dsp);
    EXPECT_TRUE(PluginStateChunk::parse(&stream, PluginStateChunk::Reader::Processor, ids, contents));
    return contents.editorState;
}

class EditorOnDemand : public testing::Test {
protected:
    hosttest::IsolatedSettings m_settings{std::string()};
};

TEST_F(EditorOnDemand, NothingButAWindowRequestBuildsTheEditor)
{
    hosttest::Processor processor;
    ASSERT_EQ(processor.initialize(), kResultOk);
    hosttest::Controller controller;
    ASSERT_EQ(controller.initialize(processor.context()), kResultOk);
    controller.connect(processor);
    kivPlugin::IEditorHolder* const holder = holderOf(processor);
    ASSERT_NE(holder, nullptr);

    // Saving, restoring, parameter edits and a view request without a display.
    const std::vector<char> state = stateOf(processor);
    MemoryStream again(state.data(), state.size());
    EXPECT_EQ(controller.controller()->setComponentState(&again), kResultOk);
    EXPECT_EQ(controller.controller()->setParamNormalized(0, 0.25), kResultOk);
    // Without a display there is nothing to embed: the request builds nothing.
    if (!platform::x11::qtHasDisplay()) {
        EXPECT_EQ(controller.controller()->createView("editor"), nullptr);
    }
    // Checked after all the calls above, so a build by any one of them shows here.
    EXPECT_EQ(holder->builtEditor(), nullptr);
    EXPECT_TRUE(controller.get().hasEditor());
    // A never-shown instance has no editor state to save.
    EXPECT_TRUE(editorBlockOf(processor, state).empty());

    Ormel2GUI* const editor = buildEditor(processor);
    ASSERT_NE(editor, nullptr);
    // The cast compares the same base of the object; with several bases its address can differ
    // from that of the Ormel2GUI.
    EXPECT_EQ(holder->builtEditor(), static_cast<kivPlugin::IShellGUIInterface*>(editor));
    controller.terminate();
}

TEST_F(EditorOnDemand, AStateRestoredBeforeTheEditorIsSavedAsItCameAndShownWhenBuilt)
{
    hosttest::Processor source;
    ASSERT_EQ(source.initialize(), kResultOk);
    Ormel2GUI* const shown = buildEditor(source);
    ASSERT_NE(shown, nullptr);
    shown->controller()->triggerAction(QStringLiteral("SetupPage"));
    // Asserted because the checks on the target mean nothing unless this page is the one being
    // saved.
    ASSERT_EQ(shown->controller()->currentPageAction(), "SetupPage");
    const std::vector<char> saved = stateOf(source);
    const std::vector<char> block = editorBlockOf(source, saved);
    ASSERT_FALSE(block.empty());

    hosttest::Processor target;
    ASSERT_EQ(target.initialize(), kResultOk);
    MemoryStream in(saved.data(), saved.size());
    ASSERT_EQ(target.component()->setState(&in), kResultOk);
    EXPECT_EQ(holderOf(target)->builtEditor(), nullptr);
    // Without an editor the block is kept and written back byte for byte, so a project saved
    // without opening the window loses nothing of it.
    EXPECT_EQ(editorBlockOf(target, stateOf(target)), block);

    Ormel2GUI* const editor = buildEditor(target);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->controller()->currentPageAction(), "SetupPage");
    // Now that the editor exists, a new save has to give the same bytes as the block that was held
    // for it.
    EXPECT_EQ(editorBlockOf(target, stateOf(target)), block);
}

} // namespace
