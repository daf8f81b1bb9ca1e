/*
 * Tests the plugin instance from outside, through queryInterface, idle, guiIdle and the chunk
 * calls, with a recording adapter in the host's place. Asking for the Router builds the DSP side
 * (Router, root DSP, controller, assignment table), and asking for the editor builds that side
 * first if it is missing. Many tests therefore depend on which id is queried first. Later tests
 * follow edits, deferred actions and held-back values to their receivers, then check what release
 * takes down.
 */
#include "kivPlugin/Ormel2Plugin.h"

#include "editor/Action.h"
#include "editor/MultiPurposeDisplay.h"
#include "editor/Notification.h"
#include "editor/NotificationFactory.h"
#include "editor/Ormel2Controller.h"
#include "editor/Ormel2GUI.h"
#include "engine/root/gdl_DSP.h"
#include "kiv/FourCC.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/Router.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "kivPlugin/contracts/kzStreamInfo.h"
#include "kivPlugin/gdl_InstanceAssignments.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "parameters/R7ObserverChain.h"

#include "../parameters/ObserverTestSupport.h"
#include "InstanceRig.h"
#include "support/RecordingHostAdapter.h"
#include "support/ScopedApplication.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kivPlugin;
using ormel2test::beginEdit;
using ormel2test::endEdit;
using ormel2test::performEdit;
using plugintest::createInstance;
using plugintest::PluginPtr;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// Logs its runs and its end into a log the test keeps.
class LoggingAction : public Action {
public:
    // The log is held by reference and is written again from the destructor, so it must outlive
    // the action, including one that is still queued.
    LoggingAction(std::vector<std::string>& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    { }
    // Recording the deletion shows that the instance owns a queued action and when it lets go of
    // it.
    ~LoggingAction() override { m_log.push_back("deleted " + m_name); }
    bool trigger() override
    {
        m_log.push_back("ran " + m_name);
        return true;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// Holds one instance with both host registrations made, but without a DSP side or editor until a
// test asks for them. Members are destroyed in reverse order, so the plugin is released while the
// host adapter and the application still exist.
class PluginInstance : public testing::Test {
protected:
    PluginInstance()
        : plugin(createInstance(&host))
    { }

    // The cast is unchecked and relies on the factory name used by createInstance yielding this
    // class.
    Ormel2Plugin* instance() const { return static_cast<Ormel2Plugin*>(plugin.get()); }
    // The first call builds the DSP side, later calls return the same Router. Tests call it for
    // that effect alone and drop the result.
    Router* router() { return dynamic_cast<Router*>(plugin->queryInterface(kDspInterfaceId)); }
    // Null until router() or editor() has built the DSP side; this query does not build it.
    kzDSP* rootDsp() { return dynamic_cast<kzDSP*>(plugin->queryInterface(kRootDspId)); }
    // Builds the DSP side too when it is missing, so a test about the state before that must not
    // call this first.
    Ormel2GUI* editor() { return dynamic_cast<Ormel2GUI*>(plugin->queryInterface(kEditorId)); }

    // The editor's widgets need the application; the instance's root DSP
    // is a child node of the adapter.
    ormel2test::ScopedApplication application;
    ormel2test::RecordingHostAdapter host;
    PluginPtr plugin;
};

TEST_F(PluginInstance, AnswersItsInterfaceIds)
{
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->queryInterface(kPluginInstanceId), plugin.get());
    EXPECT_EQ(plugin->queryInterface(kPostInitId), plugin.get());
    // The same id is asked twice: once for the component's address, once for the typed interface
    // behind it.
    EXPECT_NE(kiv::queryInterfaceAs<IPostInitInterface>(plugin.get(), kPostInitId), nullptr);
    auto* info = kiv::queryInterfaceAs<IStreamInfoInterface>(plugin.get(), kStreamInfoId);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info, instance()->streamInfo());

    // Nothing of the DSP side exists before 1002 is asked for.
    for (const int id : {kRootDspId, kProgramListId, kProgramChangeId, kMidiInputId})
        EXPECT_EQ(plugin->queryInterface(id), nullptr) << id;

    // Has to come after the loop above, since this query is what makes those ids answer.
    Router* const first = router();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(router(), first);

    kzDSP* const root = rootDsp();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "Ormel2");
    EXPECT_EQ(first->rootDsp(), static_cast<IDSPInterface*>(root));
    kiv::INode* const controllerNode = root->getChild("OrmelController");
    ASSERT_NE(controllerNode, nullptr);

    // One object serves both program ids: the controller, which is also a child node of the root
    // DSP. The casts below go across from the component to its other bases.
    kiv::CInterfaceComponent* const five = plugin->queryInterface(kProgramListId);
    EXPECT_EQ(plugin->queryInterface(kProgramChangeId), five);
    EXPECT_EQ(dynamic_cast<kiv::INode*>(five), controllerNode);
    EXPECT_NE(dynamic_cast<IProgramListInterface*>(five), nullptr);
    EXPECT_NE(dynamic_cast<IProgramChangeInterface*>(five), nullptr);
    EXPECT_NE(kiv::queryInterfaceAs<IMIDIInterface>(plugin.get(), kMidiInputId), nullptr);

    Ormel2GUI* const gui = editor();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(editor(), gui);
    EXPECT_NE(kiv::queryInterfaceAs<IShellGUIInterface>(plugin.get(), kEditorId), nullptr);

    // These two ids stay unanswered even with the DSP side and the editor in place.
    EXPECT_EQ(plugin->queryInterface(kVendorSpecificInitId), nullptr);
    EXPECT_EQ(plugin->queryInterface(kParameterPropertiesId), nullptr);
    // Answered from the registration made by createInstance, with the very adapter that was
    // registered.
    EXPECT_EQ(plugin->queryInterface(kAutomationId), &host);
}

TEST_F(PluginInstance, DspSideIsWiredToTheHostSide)
{
    Router* const r = router();
    kzDSP* const root = rootDsp();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(r->automation(), &host);
    EXPECT_EQ(root->getParent(), static_cast<kiv::INode*>(&host));
    EXPECT_EQ(root->streamInfo(), instance()->streamInfo());
    // The automation states are already sized to the host-visible parameters when the Router is
    // handed out, one per host index.
    EXPECT_EQ(r->automationStateCount(), r->getParameterCount(false));
    EXPECT_EQ(r->getParameterCount(false), 148);
    ASSERT_NE(instance()->rootNodeCell(), nullptr);
    EXPECT_EQ(*instance()->rootNodeCell(), static_cast<kiv::INode*>(root));
    EXPECT_EQ(instance()->dspInterface(), static_cast<IDSPInterface*>(r));

    // The Router watches the root DSP through its observer chain.
    Kiv::R7::R7ObserverChain* const chain = Kiv::R7::R7ObserverChain::find(root);
    ASSERT_NE(chain, nullptr);
    // The parent is attached just for this one report and taken off again, so the list of host
    // calls holds nothing else. The report carries index 5, value 0 and the Router as its sender.
    r->setParentInterface(&host);
    chain->notify(root, kzEventReportToParent, 5, 0.0f, nullptr, 0);
    r->setParentInterface(nullptr);
    EXPECT_THAT(host.calls, ElementsAre(ormel2test::HostCall{ormel2test::HostCall::NotifyParameter, 5, 0.0f, {}, r}));

    Ormel2Controller* const controller = instance()->controller();
    EXPECT_EQ(controller->router(), r);

    // The assignment table: parent, Router, root DSP and path root of the
    // instance, the root DSP's defaults, and program changes for the controller.
    auto* const table = dynamic_cast<gdl_InstanceAssignments*>(instance()->assignments());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(plugin->queryInterface(kMidiInputId), table);
    EXPECT_EQ(table->parentInterface(), static_cast<IDSPParentInterface*>(&host));
    EXPECT_EQ(table->router(), r);
    EXPECT_EQ(table->dsp(), static_cast<IDSPInterface*>(root));
    EXPECT_EQ(table->rootCell(), instance()->rootNodeCell());
    EXPECT_EQ(table->root(), dynamic_cast<IRootAssignments*>(root));
    EXPECT_EQ(dynamic_cast<gdl_DSP*>(root)->assignments(), table);
    // The table is filled while the DSP side is built; no MIDI has been learned and no file loaded
    // by this point.
    EXPECT_EQ(table->assignmentCount(), 61);
    const MidiMessage program{0xC0, 9, 0, 0};
    EXPECT_TRUE(table->receiveMidi(&program, 0, true));
    // receiveMidi accepts the program change but just keeps it. The controller still shows -1, and
    // program 9 arrives with the next idle call, which moves the work off the thread that delivers
    // MIDI.
    EXPECT_EQ(controller->lastProgram(), -1);
    plugin->idle();
    EXPECT_EQ(controller->lastProgram(), 9);
}

TEST_F(PluginInstance, EditorEditsReachTheHostAsEditsOfTheHostIndex)
{
    Ormel2GUI* const gui = editor();
    ASSERT_NE(gui, nullptr);
    Dispatcher* const dispatcher = gui->dispatcher();
    IDSPInterface* const root = rootDsp();
    // Part A's level: an offset row (0-5) would also move the other parts'
    // offsets on its channel, through the main page.
    constexpr int kLevel = 13;
    // Emitting the Dispatcher's signals takes the place of a widget being dragged. 13 is below the
    // 148 host-visible parameters, so the host sees the same index, bracketed by one begin and one
    // end.
    Q_EMIT dispatcher->beginValueChange(root, kLevel);
    Q_EMIT dispatcher->valueChanged(root, kLevel, 0.3f);
    Q_EMIT dispatcher->endValueChange(root, kLevel);
    EXPECT_THAT(host.calls, ElementsAre(beginEdit(kLevel), performEdit(kLevel, 0.3f), endEdit(kLevel)));
}

TEST_F(PluginInstance, TheEditorBuildsTheDspSideFirstAndBindsToIt)
{
    // The editor is asked for before the Router on purpose: the Router found afterwards must be
    // the one the editor has already bound to.
    Ormel2GUI* const gui = editor();
    ASSERT_NE(gui, nullptr);
    Router* const r = router();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(gui->dspInterface(), static_cast<kivPlugin::IDSPInterface*>(r));
    EXPECT_EQ(gui->dispatcher()->root(), rootDsp());
    EXPECT_EQ(r->dispatcher(), gui->dispatcher());
    EXPECT_EQ(instance()->editorInterface(), static_cast<IShellGUIInterface*>(gui));
    EXPECT_EQ(instance()->controller()->editor(), gui);
    EXPECT_EQ(instance()->controller()->notificationFactory(), gui->notificationFactory());

    // The editor's lock reaches its Dispatcher through the instance's chunk call.
    const char lock[] = {1};
    const char unlock[] = {0};
    // False does not mean the lock was refused: the next line shows it took effect. The caller
    // cannot use the result to tell whether the lock was applied.
    EXPECT_FALSE(plugin->setChunk(kiv::fourCC("elck"), lock, 1));
    EXPECT_FALSE(gui->dispatcher()->notifyEnabled());
    plugin->setChunk(kiv::fourCC("elck"), unlock, 1);
    EXPECT_TRUE(gui->dispatcher()->notifyEnabled());

    // A state set at the editor ends up in the Router's list, which is the one place this test
    // reads it back from.
    gui->setAutomationState(7, 1);
    EXPECT_EQ(r->automationState(7), 1);
}

TEST_F(PluginInstance, ThePresetPathIsBoundToTheControllersDisplayWidget)
{
    // The controller comes with the DSP side, and its display widget has to be set before the
    // editor is built, because the binding is made for the widget known at that time.
    router();
    auto widget = std::make_unique<QObject>();
    instance()->controller()->setDisplayWidget(widget.get());
    Dispatcher* const dispatcher = editor()->dispatcher();
    // The notification factory makes one for the path (3001) only; the
    // footer's preset name button has its own for the name (3000).
    const auto onWidget = [&] {
        std::vector<const DispatcherRecord*> found;
        for (const DispatcherRecord* record : dispatcher->userRecords()) {
            if (record->widget == widget.get())
                found.push_back(record);
        }
        return found;
    };
    // Also guards the [0] below, which would read past an empty result.
    ASSERT_EQ(onWidget().size(), 1u);
    // The reference points at a record the Dispatcher owns and must not be used once the widget is
    // gone, since that record goes with it.
    const DispatcherRecord& binding = *onWidget()[0];
    EXPECT_EQ(binding.id, static_cast<std::uint32_t>(NotificationFactory::kPresetPathId));
    EXPECT_EQ(binding.dsp, static_cast<IDSPInterface*>(rootDsp()));
    const std::size_t before = dispatcher->userRecords().size();
    // Deleting the widget has to take its record out of the Dispatcher, and no other record with
    // it.
    widget.reset();
    EXPECT_EQ(dispatcher->userRecords().size(), before - 1);
}

TEST_F(PluginInstance, WithoutTheHostsRegistrationsEditsReachNobody)
{
    // Declared before the instance so that it is destroyed after it. Since it is not registered,
    // the Router gets no automation interface and the root DSP no parent node.
    kivPlugin::CExternalInterfaceAdapter plainAdapter;
    PluginPtr bare = createInstance(&plainAdapter, false);
    auto* r = dynamic_cast<Router*>(bare->queryInterface(kDspInterfaceId));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->automation(), nullptr);
    auto* root = dynamic_cast<kzDSP*>(bare->queryInterface(kRootDspId));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(root->getParentDsp(), nullptr);
    // With no automation interface the touch ends in the Router without a crash.
    r->touchParameter(root, 5);
    EXPECT_THAT(host.calls, IsEmpty());
}

TEST_F(PluginInstance, IdleRunsTheDspSideAndOneQueuedActionOldestFirst)
{
    // The log dies before the fixture's plugin does, so both actions have to be run and deleted by
    // the end of the test body.
    std::vector<std::string> log;
    instance()->queueDeferredAction(new LoggingAction(log, "first"));
    instance()->queueDeferredAction(new LoggingAction(log, "second"));
    EXPECT_EQ(instance()->deferredActionCount(), 2);

    // Before the DSP side exists idle only runs the actions.
    plugin->idle();
    EXPECT_THAT(log, ElementsAre("ran first", "deleted first"));
    EXPECT_EQ(instance()->deferredActionCount(), 1);

    // A value held back off the loader thread reaches the root DSP's
    // observers only through the idle call.
    router();
    kzDSP* const root = rootDsp();
    observertest::RecordingTarget watcher;
    Kiv::R7::R7ObserverChain::find(root)->add(&watcher);
    const observertest::Report change{root, kzEventValueChanged, 3, 0.5f};
    // Set on another thread, the value is stored but its report waits. Other reports may already
    // be in the list, which is why the check looks for this one change.
    observertest::offLoaderThread([root] { root->setParameter(3, 0.5f); });
    EXPECT_THAT(watcher.reports, Not(Contains(change)));

    // The same idle call does both jobs: it delivers the held-back report and runs the second
    // action.
    plugin->idle();
    EXPECT_THAT(log, ElementsAre("ran first", "deleted first", "ran second", "deleted second"));
    EXPECT_THAT(watcher.reports, Contains(change));
    // With an empty queue idle adds nothing to the log: two actions leave two entries each, four
    // in all.
    plugin->idle();
    EXPECT_EQ(log.size(), 4u);
    // The watcher is a local and the chain outlives it, so its entry must go before the function
    // returns.
    Kiv::R7::R7ObserverChain::find(root)->clearEntriesOf(&watcher);
}

TEST_F(PluginInstance, ReleaseDropsTheQueuedActionsUnrun)
{
    std::vector<std::string> log;
    for (const char* name : {"a", "b", "c"})
        instance()->queueDeferredAction(new LoggingAction(log, name));
    // One idle call takes one action, so "a" runs and is deleted while "b" and "c" stay queued.
    plugin->idle();
    // Released here rather than by the fixture, while the log that the two remaining destructors
    // write to still exists. They go in queue order.
    plugin.reset();
    EXPECT_THAT(log, ElementsAre("ran a", "deleted a", "deleted b", "deleted c"));
}

TEST_F(PluginInstance, GuiIdleReachesTheEditorOnly)
{
    // Must neither fail without an editor nor build one. An editor made and idled here would
    // already show its text at the check below.
    plugin->guiIdle();
    Ormel2GUI* const gui = editor();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->MultiDisplay->shownText(), "");
    // The editor's first idle shows the product name.
    plugin->guiIdle();
    EXPECT_EQ(gui->MultiDisplay->shownText(), "Ormel!2");
}

TEST_F(PluginInstance, ChunksNeedTheDspSide)
{
    int size = -1;
    // The same chunk is accepted for its effect once the DSP side exists; here there is no Router
    // to hand it to.
    EXPECT_FALSE(plugin->setChunk(kiv::fourCC("elck"), "\1", 1));
    EXPECT_EQ(plugin->getChunk(kiv::fourCC("test"), &size), nullptr);
    router();
    EXPECT_EQ(plugin->getChunk(kiv::fourCC("test"), &size), nullptr);
    // A failed getChunk leaves the size untouched, before and after the DSP side is built, so
    // callers have to test the pointer and not the size.
    EXPECT_EQ(size, -1);
}

TEST_F(PluginInstance, PostInitNeedsTheControllerNode)
{
    // The controller is a child of the root DSP, so postInit fails until router() has built both,
    // and can then be called again with success.
    EXPECT_FALSE(instance()->postInit());
    router();
    EXPECT_TRUE(instance()->postInit());
}

TEST(PluginInstanceLifetime, CreatedAndReleasedWithAndWithoutAnEditor)
{
    const ormel2test::ScopedApplication application;
    // Under the address sanitizer none of these leaks or touches freed memory.
    enum class Built { Nothing, DspSide, Editor };
    // Each stage includes the one before it, and the trace prints 0, 1 or 2 for the stage that
    // failed.
    for (const Built built : {Built::Nothing, Built::DspSide, Built::Editor}) {
        SCOPED_TRACE(static_cast<int>(built));
        ormel2test::RecordingHostAdapter host;
        PluginPtr plugin = createInstance(&host);
        ASSERT_NE(plugin, nullptr);
        auto widget = std::make_unique<QObject>();
        if (built != Built::Nothing) {
            ASSERT_NE(plugin->queryInterface(kDspInterfaceId), nullptr);
            // There is no controller in the Nothing stage, so this call has to stay inside the
            // branch.
            static_cast<Ormel2Plugin*>(plugin.get())->controller()->setDisplayWidget(widget.get());
        }
        if (built == Built::Editor) {
            ASSERT_NE(plugin->queryInterface(kEditorId), nullptr);
            plugin->guiIdle();
        }
        plugin->idle();
        // Released before the widget and the host go out of scope, so that the host can be
        // inspected afterwards.
        plugin.reset();
        // The root DSP was a child node of the adapter; release must take it out again, or the
        // host would keep a pointer to a deleted node.
        EXPECT_TRUE(host.getChildren("").empty());
    }
}

// Not a fixture test, because the fixture creates the application whose absence is checked here.
TEST(PluginInstanceLifetime, WithoutAWidgetApplicationThereIsNoEditor)
{
    // The application object is one per process, so one left behind would let the editor be built
    // and defeat the test.
    if (QCoreApplication::instance())
        GTEST_SKIP() << "an application object is left from an earlier test";
    ormel2test::RecordingHostAdapter host;
    PluginPtr plugin = createInstance(&host);
    EXPECT_EQ(plugin->queryInterface(kEditorId), nullptr);
    // The refused editor does not spoil the instance: its DSP side can still be had, and guiIdle
    // does nothing.
    EXPECT_NE(plugin->queryInterface(kDspInterfaceId), nullptr);
    plugin->guiIdle();
}

TEST(PluginInstanceLifetime, AnUnknownNameMakesNoInstance)
{
    kivPlugin::CExternalInterfaceAdapter adapter;
    EXPECT_EQ(PluginFactory::create("NoSuchInstance", &adapter), nullptr);
}

} // namespace
