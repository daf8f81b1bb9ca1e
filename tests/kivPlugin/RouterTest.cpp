/*
 * Tests the Router between a probe root DSP, a recording host and a recording Dispatcher. Calls
 * from the host side go down to the root DSP, limited to the host-visible indices; edits coming
 * from widgets are turned into host edits, and reports from the DSP go up to an attached parent.
 * The fixture wires the Router to its root DSP and observer chain, while each test attaches the
 * automation, parent or Dispatcher it needs. Until then, the same calls must end quietly in the
 * Router.
 */
#include "kivPlugin/Router.h"

#include "kiv/FourCC.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "parameters/R7ObserverChain.h"

#include "ProbeDsp.h"
#include "support/RecordingHostAdapter.h"

#include <QMetaMethod>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <tuple>

namespace {

using ormel2test::beginEdit;
using ormel2test::endEdit;
using ormel2test::HostCall;
using ormel2test::performEdit;
using plugintest::ProbeDsp;
using testing::ElementsAre;
using testing::IsEmpty;

// Rows 6 to 9 exist in the root DSP but have no host index, which gives the tests indices that are
// valid on one side and not on the other.
constexpr int kHost = 6;
constexpr int kTotal = 10;

struct AutomationCall {
    kivPlugin::IDSPInterface* dsp;
    int index;
    int state;
    bool operator==(const AutomationCall& o) const { return dsp == o.dsp && index == o.index && state == o.state; }
};

// Replaces two Dispatcher calls with records and does not call the base versions, so no widgets
// are needed to see what the Router sends.
class RecordingDispatcher : public Dispatcher {
public:
    RecordingDispatcher()
        : Dispatcher(nullptr)
    { }
    void sendAutomationState(kivPlugin::IDSPInterface* dsp, int index, int state) override
    {
        automationCalls.push_back({dsp, index, state});
    }
    void refreshAllConnections() override { ++refreshes; }

    std::vector<AutomationCall> automationCalls;
    int refreshes = 0;
};

// The Router is given up through release(), so unique_ptr's plain delete is not used on it.
struct RouterDeleter {
    void operator()(Router* router) const { router->release(); }
};

class RouterTest : public testing::Test {
protected:
    RouterTest()
        : router(new Router())
    {
        // Row 2 is the one that is not automatable. The Router takes over the probe and releases
        // it, so the fixture's pointer does not own it and goes stale when another root is set.
        root = new ProbeDsp(kHost, kTotal, {2}, &rootReleased);
        router->setRootDsp(root);
        // The chain hangs on the root DSP, so it is installed after that exists. Without this link
        // the events raised by the probe would not reach the Router.
        Kiv::R7::R7ObserverChain::install(root)->add(router.get());
    }

    std::unique_ptr<Router, RouterDeleter> router;
    ProbeDsp* root;
    bool rootReleased = false;
    ormel2test::RecordingHostAdapter host;
    RecordingDispatcher dispatcher;
};

TEST_F(RouterTest, PassesDspDataAndMidiCallsToTheRootDsp)
{
    const std::uint32_t id = kiv::fourCC("data");
    root->acceptData = true;
    EXPECT_TRUE(router->setData(id, "xy", 2));
    root->acceptData = false;
    EXPECT_FALSE(router->setData(id, "xy", 2));
    // Both blocks arrived, which shows that the false above was the root DSP's own answer.
    EXPECT_THAT(root->dataIds, ElementsAre(id, id));

    int size = -1;
    EXPECT_STREQ(static_cast<const char*>(router->getData(root->answeredId, &size)), "abc");
    EXPECT_EQ(size, 3);
    EXPECT_EQ(router->getDataId(0), root->answeredId);
    EXPECT_EQ(router->getDataId(1), 0u);

    std::uint32_t flags = kivPlugin::IDSPInterface::kClearOutputs;
    // The null buffers are fine here because the probe stores the numbers and does not touch the
    // audio.
    router->process(nullptr, nullptr, 64, &flags, 8);
    EXPECT_EQ(root->processedFrames, 64);
    EXPECT_EQ(root->processedOffset, 8);
    router->updateTimeInfo(kivPlugin::IDSPInterface::kPositionJumped, 1.5);
    EXPECT_EQ(root->timeFlags, kivPlugin::IDSPInterface::kPositionJumped);
    EXPECT_EQ(root->timeJump, 1.5);

    const MidiMessage note{0x91, 60, 100, 0};
    EXPECT_TRUE(router->receiveMidi(&note, 0, true));
    EXPECT_FALSE(router->midiEvent(&note));
    ASSERT_EQ(root->received.size(), 1u);
    EXPECT_EQ(root->received[0].data1, 60);
    EXPECT_TRUE(root->receivedFromHost);
    ASSERT_EQ(root->events.size(), 1u);

    EXPECT_EQ(router->getParameterCount(false), kHost);
    EXPECT_EQ(router->getParameterCount(true), kTotal);
    router->setParameter(3, 0.7f);
    // Comparing floats exactly works because the same value is stored and read back without any
    // arithmetic.
    EXPECT_EQ(root->getParameter(3), 0.7f);
    EXPECT_EQ(router->getParameter(3), 0.7f);
    EXPECT_EQ(router->getParameterInfo(3), root->getParameterInfo(3));
    EXPECT_FALSE(router->isParameterAutomatable(2));
    EXPECT_TRUE(router->isParameterAutomatable(3));
    // This goes to the root DSP's own map, where nothing is set up, so even a host-visible row
    // gives -1. hostIndexOfParameter is the call that finds the root's own rows.
    EXPECT_EQ(router->mapParameterToHost(root, 3), -1);

    router->idle();
    EXPECT_EQ(root->idleCalls, 1);
    router->setStreamInfo(nullptr);
    EXPECT_EQ(root->streamInfoCalls, 1);
}

TEST_F(RouterTest, IndicesOutsideTheHostParametersStandForNothing)
{
    // kHost + 1 lies inside the root DSP's full table but is not host-visible.
    for (const int index : {kHost, kHost + 1, kTotal, kTotal + 100, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        // For 7 this reads a real row of the root DSP, so the comparison below shows that the
        // Router held the write back.
        const float before = root->getParameter(index);
        router->setParameter(index, 0.9f);
        EXPECT_EQ(root->getParameter(index), before);
        EXPECT_EQ(router->getParameter(index), 0.0f);
        EXPECT_EQ(router->getParameterInfo(index), nullptr);
        // Starts at a value the Router would not leave, to prove that it writes the 0.
        int valid = 7;
        EXPECT_EQ(router->getParameterOffset(index, &valid), 0.0f);
        EXPECT_EQ(valid, 0);
        // The one answer that is not a "nothing" value: an unknown index counts as automatable.
        EXPECT_TRUE(router->isParameterAutomatable(index));
        EXPECT_EQ(router->hostIndexOfParameter(root, index), -1);
    }
    // 5 is the last host-visible row and maps to itself, so the limit is not one too low.
    EXPECT_EQ(router->hostIndexOfParameter(root, kHost - 1), kHost - 1);
    EXPECT_EQ(router->hostIndexOf({root, 0}), 0);
}

TEST_F(RouterTest, WithoutARootDspEveryCallIsHarmless)
{
    Router empty;
    int size = 5;
    EXPECT_EQ(empty.getData(1, &size), nullptr);
    // The size is cleared even though there is nobody to ask, so a caller does not go on with the
    // old 5.
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(empty.setData(1, "x", 1));
    EXPECT_EQ(empty.getParameterCount(true), 0);
    empty.setParameter(0, 1.0f);
    EXPECT_EQ(empty.getParameter(0), 0.0f);
    const MidiMessage note{0x90, 60, 100, 0};
    EXPECT_FALSE(empty.receiveMidi(&note, 0, true));
    empty.process(nullptr, nullptr, 16, nullptr, 0);
    empty.idle();
    // The host is attached first, so that the empty list below is due to the missing root DSP and
    // not to missing automation.
    empty.setAutomation(&host);
    empty.touchParameter(nullptr, 0);
    EXPECT_THAT(host.calls, IsEmpty());
}

TEST_F(RouterTest, TouchEditAndReleaseBecomeHostEditsOfTheHostIndex)
{
    router->setAutomation(&host);
    router->touchParameter(root, 5);
    router->editParameter(root, 5, 0.3f);
    router->releaseParameter(root, 5);
    EXPECT_THAT(host.calls, ElementsAre(beginEdit(5), performEdit(5, 0.3f), endEdit(5)));
}

TEST_F(RouterTest, EditsWithoutAHostIndexReachNothing)
{
    ProbeDsp foreign(4, 4);
    root->foreignDsp = &foreign;
    root->foreignIndex = 1;
    // Together with the two lines above this makes the foreign DSP's parameter 1 stand for host
    // index 4, while its parameter 0 stays unmapped.
    root->foreignHostIndex = 4;
    router->setAutomation(&host);

    // Covers rows past the host-visible ones, a negative index, an unmapped foreign parameter, a
    // null DSP and the largest long.
    const std::vector<std::tuple<kivPlugin::IDSPInterface*, long>> nothing = {
        {root, kHost}, {root, kHost + 2}, {root, -1}, {&foreign, 0}, {nullptr, 1}, {root, LONG_MAX}};
    for (const auto& [dsp, index] : nothing) {
        router->touchParameter(dsp, index);
        router->editParameter(dsp, index, 0.5f);
        router->releaseParameter(dsp, index);
    }
    EXPECT_THAT(host.calls, IsEmpty());

    // A parameter of another DSP that the root DSP maps to a host index.
    router->editParameter(&foreign, 1, 0.25f);
    EXPECT_THAT(host.calls, ElementsAre(performEdit(4, 0.25f)));

    host.calls.clear();
    // Taking the automation away stops the edits again, even for a parameter with a valid host
    // index.
    router->setAutomation(nullptr);
    router->editParameter(root, 1, 0.5f);
    EXPECT_THAT(host.calls, IsEmpty());
}

TEST_F(RouterTest, NotificationLockSilencesAndRefreshesTheWidgets)
{
    const std::uint32_t elck = kiv::fourCC("elck");
    const char lock[] = {1};
    const char unlock[] = {0};

    // Nothing happens while no Dispatcher is attached.
    EXPECT_FALSE(router->setData(elck, lock, 1));

    router->setDispatcher(&dispatcher);
    // The result is false although the lock is applied, the same as without a Dispatcher.
    EXPECT_FALSE(router->setData(elck, lock, 1));
    EXPECT_FALSE(dispatcher.notifyEnabled());
    EXPECT_EQ(dispatcher.refreshes, 0);
    EXPECT_FALSE(router->setData(elck, unlock, 1));
    EXPECT_TRUE(dispatcher.notifyEnabled());
    // The refresh comes with the unlock and not with the lock, so the widgets catch up on what
    // they missed meanwhile.
    EXPECT_EQ(dispatcher.refreshes, 1);

    // Any first byte but 1 unlocks, and so does a block without a byte.
    const char two[] = {2, 1};
    for (const auto& [data, size] : std::vector<std::pair<const char*, int>>{{two, 2}, {nullptr, 0}, {lock, 0}}) {
        // Locks again on each pass, otherwise the check would pass on the state left by the pass
        // before.
        router->setData(elck, lock, 1);
        // In {2, 1} the second byte is ignored. In the last pair the byte is 1 but the size is 0,
        // so it must not be read as a lock.
        router->setData(elck, data, size);
        EXPECT_TRUE(dispatcher.notifyEnabled());
    }
    // One refresh from the first unlock and one for each of the three passes: 1 + 3 = 4.
    EXPECT_EQ(dispatcher.refreshes, 4);
    // The lock block stays in the Router; the root DSP sees none of them.
    EXPECT_THAT(root->dataIds, IsEmpty());
}

TEST_F(RouterTest, AutomationStatesAreKeptAndShownOnTheBoundWidgets)
{
    router->setDispatcher(&dispatcher);
    // Grows the list from nothing to 6 entries, with -1 for a state that has not been set.
    router->growAutomationStates(router->getParameterCount(false));
    EXPECT_EQ(router->automationStateCount(), kHost);
    EXPECT_EQ(router->automationState(0), -1);

    router->setAutomationState(3, 2);
    EXPECT_EQ(router->automationState(3), 2);
    EXPECT_THAT(dispatcher.automationCalls, ElementsAre(AutomationCall{root, 3, 2}));

    // Far beyond the list: it grows, the gap filled with -1; no widget shows
    // a host index without a parameter.
    dispatcher.automationCalls.clear();
    router->setAutomationState(500, 1);
    // Index 500 needs 501 entries.
    EXPECT_EQ(router->automationStateCount(), 501);
    EXPECT_EQ(router->automationState(499), -1);
    EXPECT_EQ(router->automationState(500), 1);
    EXPECT_THAT(dispatcher.automationCalls, IsEmpty());

    // kMaxAutomationStates is itself refused, so the highest index that can be stored is one less.
    // A refused index leaves the list as it was and reads as -1.
    for (const int refused : {-1, INT_MIN, Router::kMaxAutomationStates, INT_MAX}) {
        router->setAutomationState(refused, 1);
        EXPECT_EQ(router->automationStateCount(), 501);
        EXPECT_EQ(router->automationState(refused), -1);
    }
    EXPECT_THAT(dispatcher.automationCalls, IsEmpty());

    router->resendAutomationState(root, 3);
    // A state that was not set is sent as well, with -1, so that a widget can clear its light.
    router->resendAutomationState(root, 4);
    router->resendAutomationState(root, kHost); // no host index: nothing
    EXPECT_THAT(dispatcher.automationCalls, ElementsAre(AutomationCall{root, 3, 2}, AutomationCall{root, 4, -1}));

    dispatcher.automationCalls.clear();
    // Runs over the host-visible parameters 0 to 5 and not over all 501 entries, and leaves the
    // stored states alone.
    router->resetAutomationLightsFromCache();
    EXPECT_THAT(dispatcher.automationCalls,
        ElementsAre(AutomationCall{root, 0, -1}, AutomationCall{root, 1, -1}, AutomationCall{root, 2, -1},
            AutomationCall{root, 3, 2}, AutomationCall{root, 4, -1}, AutomationCall{root, 5, -1}));
    EXPECT_EQ(router->automationStateCount(), 501);
    EXPECT_EQ(router->automationState(500), 1);
}

TEST_F(RouterTest, ReportsReachAnAttachedParentOnly)
{
    // The same kinds of call are made twice, first without a parent, so the later results show
    // that attaching it is what lets them through.
    root->raise(kzEventReportToParent, 3, 0.5f);
    router->activateCompareLight();
    router->onSomeValueChanged(root, -1);
    router->resendAllParameters();
    router->parameterChanged(root, 1, 0.5f);
    EXPECT_THAT(host.calls, IsEmpty());

    router->setParentInterface(&host);
    root->raise(kzEventReportToParent, 3, 0.5f);
    // Of these four events one gets through: this one lacks a host index, and the two change
    // events are not meant for the parent.
    root->raise(kzEventReportToParent, kHost, 0.5f); // no host index
    root->raise(kzEventValueChanged, 3, 0.5f);
    root->raise(kzEventDataChanged, 3, 0.5f);
    ASSERT_EQ(host.calls.size(), 1u);
    // The raised 0.5 is not handed on: the parent gets the index and the Router as sender, and has
    // to read the value itself.
    EXPECT_EQ(host.calls[0], (HostCall{HostCall::NotifyParameter, 3, 0.0f, {}, router.get()}));

    host.calls.clear();
    router->activateCompareLight();
    // A real index is dropped here; just -1 counts as a change without a parameter. The four calls
    // therefore leave two reports, each with index -1 and no sender.
    router->onSomeValueChanged(root, 2);
    router->onSomeValueChanged(root, 2);
    router->onSomeValueChanged(root, -1);
    const HostCall compareLight{HostCall::ParameterChanged, -1, 0.0f, {}, nullptr};
    EXPECT_THAT(host.calls, ElementsAre(compareLight, compareLight));

    host.calls.clear();
    // These two pass the given DSP on as sender, whereas the reports the Router makes from events
    // name the Router.
    router->parameterChanged(root, 1, 0.5f);
    router->notifyParameter(root, 2);
    EXPECT_THAT(host.calls,
        ElementsAre(HostCall{HostCall::ParameterChanged, 1, 0.5f, {}, root},
            HostCall{HostCall::NotifyParameter, 2, 0.0f, {}, root}));

    host.calls.clear();
    // Makes one value differ from the others, so a mixed-up index would show. The change itself
    // adds no report, as the count of exactly 6 proves.
    router->setParameter(4, 0.75f);
    router->resendAllParameters();
    ASSERT_EQ(host.calls.size(), static_cast<std::size_t>(kHost));
    for (int i = 0; i < kHost; ++i)
        EXPECT_EQ(host.calls[i], (HostCall{HostCall::ParameterChanged, i, root->getParameter(i), {}, router.get()}));
}

TEST_F(RouterTest, NothingIsReportedWhileTheStreamInfoIsHandedOn)
{
    router->setParentInterface(&host);
    // Runs inside the probe's setStreamInfo, so both reports are tried while the Router's own call
    // is still on the stack.
    root->onSetStreamInfo = [this] {
        root->raise(kzEventReportToParent, 3, 0.5f);
        router->activateCompareLight();
    };
    router->setStreamInfo(nullptr);
    EXPECT_THAT(host.calls, IsEmpty());
    // The block ends with the call: the same event now reaches the host.
    root->raise(kzEventReportToParent, 3, 0.5f);
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(RouterTest, AFlushThatComesBackIntoTheRouterIsIgnored)
{
    // Without the guard this would recurse without end, since every flush idles the root DSP,
    // which flushes again.
    root->onIdle = [this] { router->flushPending(); };
    router->idle();
    EXPECT_EQ(root->idleCalls, 1);
    // The guard must be lifted after the first flush, or this second one would be swallowed and
    // the count would stay at 1.
    router->flushPending();
    EXPECT_EQ(root->idleCalls, 2);
}

TEST_F(RouterTest, ReleasesItsRootDspWhenReplacedOrReleased)
{
    bool secondReleased = false;
    auto* second = new ProbeDsp(2, 2, {}, &secondReleased);
    // The old root DSP is released within this call, so the fixture's root pointer must not be
    // used from here on.
    router->setRootDsp(second);
    EXPECT_TRUE(rootReleased);
    EXPECT_EQ(router->rootDsp(), second);
    EXPECT_EQ(router->getParameterCount(false), 2);
    // Released in the test body because secondReleased is a local that the probe's destructor
    // writes to.
    router.reset();
    EXPECT_TRUE(secondReleased);
}

TEST(Router, SlotsInTheirOrder)
{
    const QMetaObject& meta = Router::staticMetaObject;
    std::vector<std::string> slots;
    // Starting at methodOffset leaves out the inherited QObject methods. Signals count as methods
    // too, so adding one, or moving a slot, fails the comparison below just like a changed
    // signature.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        slots.push_back(meta.method(i).methodSignature().toStdString());
    EXPECT_THAT(slots,
        ElementsAre("touchParameter(kivPlugin::IDSPInterface*,long)",
            "editParameter(kivPlugin::IDSPInterface*,long,float)", "releaseParameter(kivPlugin::IDSPInterface*,long)",
            "activateCompareLight()", "resendAutomationState(kivPlugin::IDSPInterface*,long)",
            "resetAutomationLightsFromCache()", "onSomeValueChanged(kivPlugin::IDSPInterface*,long)"));
}

} // namespace
