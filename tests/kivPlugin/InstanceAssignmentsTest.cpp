/*
 * Drives an assignment table with MIDI messages, edits and byte streams, and checks which DSP
 * parameters move, which messages go on to the DSP and what the host is told. The fixture puts the
 * table over a small tree of probe DSPs and gives it a manual clock, so timed behaviour needs no
 * waiting. Messages enter through receiveMidi or midiEvent, while a program change is only noted
 * there and takes effect in idle. Edits reach messages at once unless a batch is open. The later
 * tests build streams by hand to check how records are written, validated and dropped.
 */
#include "kivPlugin/InstanceAssignments.h"

#include "kivPlugin/Router.h"
#include "kivPlugin/gdl_InstanceAssignments.h"
#include "parameters/kzParameterType.h"

#include "AssignmentRig.h"
#include "ProbeDsp.h"
#include "support/RecordingHostAdapter.h"
#include "tools/common/AllocationCounter.h"

#include <QDataStream>
#include <QIODevice>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using assignmenttest::controller;
using assignmenttest::noteOn;
using assignmenttest::programChange;
using ormel2test::HostCall;
using plugintest::ProbeDsp;
using testing::ElementsAre;
using testing::FloatNear;
using testing::IsEmpty;

// A root DSP with a child DSP "Strip" and a plain node "Panel" below it.
class Assignments : public testing::Test {
protected:
    Assignments()
    {
        strip.setName("Strip");
        strip.setParent(&root);
        root.addChild(&strip);
        panel.setName("Panel");
        // Time moves only when a test advances this clock, so the end of a suspension can be hit
        // to the millisecond.
        table.setClock(clock.function());
    }

    // Sends a message as coming from the host, which the last argument states, and returns the
    // table's answer. Only such controllers meet the assignments.
    bool send(const MidiMessage& message) { return table.receiveMidi(&message, 0, true); }
    // Lists the parameter indices in the order of the slot's list, so comparisons check the order
    // as well as the content.
    std::vector<int> indicesOf(int slot)
    {
        std::vector<int> indices;
        for (const CSolvaneAssignment* a : table.assignments(slot))
            indices.push_back(a->parameterIndex);
        return indices;
    }

    // Row 9 is valid here, while index 4 is already beyond the rows of the strip below. Parameters
    // nobody has moved read 0.25, which the tests use to show that a message had no effect.
    ProbeDsp root{8, 10};
    ProbeDsp strip{4, 4};
    kiv::Node panel{&root};
    kiv::INode* rootNode = &root;
    assignmenttest::ManualClock clock;
    // Declared last because it is given the addresses of the root DSP and the root cell; it is
    // therefore destroyed before them.
    InstanceAssignments table{nullptr, nullptr, &root, &rootNode};
};

TEST_F(Assignments, ControllersMoveTheirParametersAcrossTheRange)
{
    struct Case {
        const char* name;
        float minimum;
        float maximum;
        int value;
        float expected;
    };
    // The expected value is minimum + (maximum - minimum) * value / 127. An inverted range needs
    // no special case: from 1 to 0, value 64 gives 1 - 64/127, about 0.496.
    const Case cases[] = {
        {"zero gives the minimum", 0.0f, 1.0f, 0, 0.0f},
        {"127 gives the maximum", 0.0f, 1.0f, 127, 1.0f},
        {"middle", 0.0f, 1.0f, 64, 64.0f / 127.0f},
        {"narrow range bottom", 0.2f, 0.8f, 0, 0.2f},
        {"narrow range top", 0.2f, 0.8f, 127, 0.8f},
        {"inverted range bottom", 1.0f, 0.0f, 0, 1.0f},
        {"inverted range top", 1.0f, 0.0f, 127, 0.0f},
        {"inverted range middle", 1.0f, 0.0f, 64, 1.0f - 64.0f / 127.0f},
        {"a data byte above 127 counts as 127", 0.0f, 1.0f, 200, 1.0f},
    };
    CSolvaneAssignment* const a = table.addAssignment(&root, 7, 3);
    ASSERT_NE(a, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the assignment already in the table, so the new range has to count from the very
        // next message without adding it again.
        a->setRange(c.minimum, c.maximum);
        EXPECT_TRUE(send(controller(7, c.value)));
        EXPECT_THAT(root.getParameter(3), FloatNear(c.expected, 1e-6f));
    }
    // An assigned controller is used up by its assignment, so none of these messages reached the
    // DSP's midiEvent.
    EXPECT_THAT(root.events, IsEmpty());
}

TEST_F(Assignments, EveryAssignmentOfAControllerMovesAndTheRestReachesTheDsp)
{
    table.addAssignment(&root, 7, 1);
    table.addAssignment(&strip, 7, 2);
    // Sent on channel 3: an assignment names only a controller, so both parameters move whatever
    // the channel.
    EXPECT_TRUE(send(controller(7, 127, 3)));
    EXPECT_FLOAT_EQ(root.getParameter(1), 1.0f);
    EXPECT_FLOAT_EQ(strip.getParameter(2), 1.0f);

    // Unassigned controllers go to the DSP's midiEvent, whose answer is passed back.
    EXPECT_FALSE(send(controller(8, 5)));
    ASSERT_EQ(root.events.size(), 1u);
    EXPECT_EQ(root.events[0].data1, 8);

    // Notes, and controllers that do not come from the host, go to its receiveMidi.
    const MidiMessage note = noteOn(60, 100);
    const MidiMessage internal = controller(7, 0);
    EXPECT_TRUE(table.receiveMidi(&note, 0, true));
    EXPECT_TRUE(table.receiveMidi(&internal, 0, false));
    ASSERT_EQ(root.received.size(), 2u);
    EXPECT_EQ(root.received[1].status, 0xB0);
    EXPECT_FALSE(root.receivedFromHost);
    // Controller 7 is assigned to this parameter and arrived with value 0, but it did not come
    // from the host, so it skipped the assignments and the old 1.0 stands.
    EXPECT_FLOAT_EQ(root.getParameter(1), 1.0f);

    kivPlugin::IDSPInterface* target = nullptr;
    int index = -1;
    // Assignments apply in list order, so the strip's came last. Taking the record also clears it,
    // which is why the second call returns false.
    ASSERT_TRUE(table.takeLastApplied(&target, &index));
    EXPECT_EQ(target, static_cast<kivPlugin::IDSPInterface*>(&strip));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(table.takeLastApplied(&target, &index));
}

TEST_F(Assignments, ControllersOneAndElevenCanBeRefusedAsAWhole)
{
    table.addAssignment(&root, 1, 1);
    table.addAssignment(&root, 11, 2);
    table.setControllerAccepted(1, false);
    table.setControllerAccepted(11, false);
    EXPECT_FALSE(send(controller(1, 127)));
    EXPECT_FALSE(send(controller(11, 127)));
    // Refused controllers are treated like unassigned ones: both went to the DSP's midiEvent,
    // whose false answer was passed back. Their assignments stay in the table, so accepting 11
    // again is enough to make it work.
    EXPECT_EQ(root.events.size(), 2u);
    table.setControllerAccepted(11, true);
    EXPECT_TRUE(send(controller(11, 127)));
    EXPECT_FLOAT_EQ(root.getParameter(2), 1.0f);
    EXPECT_FLOAT_EQ(root.getParameter(1), 0.25f);
}

TEST_F(Assignments, ALearnSkipsTheModeControllersAndTakesTheNextOne)
{
    // Planted on a controller the learn must refuse, to show that a refused message does not run
    // existing assignments either.
    table.addAssignment(&root, 121, 6);
    table.armLearn(std::make_unique<CSolvaneAssignment>(&root, 3));
    EXPECT_TRUE(table.modified());
    // 122 is left out of this list because it can be learned, as the step after the loop shows.
    // Each of the seven refused messages leaves the learn armed and reaches the DSP as an event.
    for (const int refused : {120, 121, 123, 124, 125, 126, 127}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(send(controller(refused, 127)));
        EXPECT_TRUE(table.learnArmed());
    }
    // The refused 121 passed on without moving its own assignment either.
    EXPECT_FLOAT_EQ(root.getParameter(6), 0.25f);
    EXPECT_EQ(root.events.size(), 7u);

    // The message that completes the learn also moves the parameter, so 127 gives 1.0 at once.
    EXPECT_TRUE(send(controller(122, 127)));
    EXPECT_FALSE(table.learnArmed());
    EXPECT_FLOAT_EQ(root.getParameter(3), 1.0f);
    EXPECT_THAT(indicesOf(122), ElementsAre(3));
    EXPECT_TRUE(send(controller(122, 0)));
    EXPECT_FLOAT_EQ(root.getParameter(3), 0.0f);
}

TEST_F(Assignments, ExclusiveLearnMovesTheParameterToTheNewController)
{
    table.addAssignment(&root, 20, 4);
    table.addAssignment(&root, 20, 5);
    table.addAssignment(&root, 21, 4);
    table.addAssignment(&root, 30, 6);
    // The second argument asks for an exclusive learn: parameter 4 has to leave controllers 20 and
    // 21 once the new controller is known.
    table.armLearn(std::make_unique<CSolvaneAssignment>(&root, 4), true);

    EXPECT_TRUE(send(controller(30, 64)));
    // The factor is 1/127 as a float, so 64 gives about 0.504. The learned assignment and the one
    // already on controller 30 both move with this one message.
    EXPECT_FLOAT_EQ(root.getParameter(4), 64 * 0.007874016f);
    EXPECT_FLOAT_EQ(root.getParameter(6), 64 * 0.007874016f);
    // Controllers 20 and 21 no longer reach parameter 4, at once.
    EXPECT_TRUE(send(controller(20, 127)));
    // Controller 21 had nothing but parameter 4, so it now counts as unassigned and the DSP's
    // false comes back. Controller 20 still moves parameter 5 and answers true.
    EXPECT_FALSE(send(controller(21, 127)));
    EXPECT_FLOAT_EQ(root.getParameter(4), 64 * 0.007874016f);
    EXPECT_FLOAT_EQ(root.getParameter(5), 1.0f);

    EXPECT_THAT(indicesOf(20), ElementsAre(5));
    EXPECT_THAT(indicesOf(21), IsEmpty());
    // The learned assignment stands at the head of its new list.
    EXPECT_THAT(indicesOf(30), ElementsAre(4, 6));
    // Four assignments, less the two of parameter 4, plus the learned one.
    EXPECT_EQ(table.assignmentCount(), 3);
}

TEST_F(Assignments, ANonExclusiveLearnKeepsTheOtherAssignments)
{
    table.addAssignment(&root, 20, 4);
    table.armLearn(std::make_unique<CSolvaneAssignment>(&root, 4), false);
    send(controller(30, 127));
    // Run before the lists are compared, so that clean-up left to idle would show as well.
    table.idle();
    EXPECT_THAT(indicesOf(20), ElementsAre(4));
    EXPECT_THAT(indicesOf(30), ElementsAre(4));
}

TEST_F(Assignments, ArmingAgainReplacesThePendingLearn)
{
    table.armLearn(std::make_unique<CSolvaneAssignment>(&root, 1));
    // The table owns the pending assignment, and arming again discards the first one before it has
    // met any controller. Arming with null, as below, only disarms.
    table.armLearn(std::make_unique<CSolvaneAssignment>(&root, 2));
    send(controller(40, 127));
    EXPECT_THAT(indicesOf(40), ElementsAre(2));
    EXPECT_FLOAT_EQ(root.getParameter(1), 0.25f);
    table.armLearn(nullptr);
    EXPECT_FALSE(table.learnArmed());
}

TEST_F(Assignments, AKeyLearnTakesTheNextStruckNote)
{
    ormel2test::RecordingHostAdapter host;
    // Row 2 of this DSP holds note numbers 0..127.
    class KeyDsp : public ProbeDsp {
    public:
        KeyDsp()
            : ProbeDsp(4, 4)
        {
            m_row.type = &m_type;
        }
        const kzParameterDescriptor* getParameterInfo(int index) override
        {
            return index == 2 ? &m_row : ProbeDsp::getParameterInfo(index);
        }

    private:
        kzParameterTypeNote m_type{"%d", nullptr, 0, 127, 12};
        kzParameterDescriptor m_row{2, "KEY", -1, 0.0f, "Key", nullptr, nullptr, 0, nullptr};
    } keys;
    InstanceAssignments withHost(&host, nullptr, &keys, nullptr);

    withHost.armKeyLearn(&keys, 2);
    // A note-on with velocity 0 is a note-off in MIDI, so it does not count as struck: it plays
    // and the learn stays armed.
    const MidiMessage silent = noteOn(60, 0);
    EXPECT_TRUE(withHost.receiveMidi(&silent, 0, true));
    EXPECT_TRUE(withHost.keyLearnArmed());
    const MidiMessage struck = noteOn(60, 90, 5);
    EXPECT_TRUE(withHost.receiveMidi(&struck, 0, true));
    EXPECT_FALSE(withHost.keyLearnArmed());
    // The note number is reported as a normalized value of the row's range 0 to 127, so note 60
    // becomes 60/127.
    EXPECT_THAT(host.calls, ElementsAre(HostCall{HostCall::ParameterChanged, 2, 60.0f / 127.0f, {}, nullptr}));
    // The struck note was taken; the silent one and the next one play.
    EXPECT_TRUE(withHost.receiveMidi(&struck, 0, true));
    EXPECT_EQ(keys.received.size(), 2u);
    EXPECT_EQ(host.calls.size(), 1u);

    // Index 0 and a row without a type consume the note and report nothing.
    for (const int index : {0, 1}) {
        withHost.armKeyLearn(&keys, index);
        EXPECT_TRUE(withHost.receiveMidi(&struck, 0, true));
        EXPECT_FALSE(withHost.keyLearnArmed());
    }
    EXPECT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(keys.received.size(), 2u);
}

TEST_F(Assignments, TwoProgramChangesBeforeIdleGiveOneWithTheLastNumber)
{
    std::vector<int> emitted;
    QObject::connect(&table, &InstanceAssignments::programChange, [&](int p) { emitted.push_back(p); });
    EXPECT_TRUE(send(programChange(5)));
    const MidiMessage second = programChange(9, 2);
    // The second change comes through midiEvent and on another channel; both entries share the one
    // pending number, so 9 replaces 5.
    EXPECT_TRUE(table.midiEvent(&second));
    EXPECT_EQ(table.pendingProgram(), 9);
    EXPECT_THAT(root.received, IsEmpty());
    table.idle();
    // The first idle emits the number and sets it back to -1, so this second one has nothing to
    // emit.
    table.idle();
    EXPECT_THAT(emitted, ElementsAre(9));
    EXPECT_EQ(table.pendingProgram(), -1);
}

TEST_F(Assignments, AProgramChangeSuspendsControllersForHalfASecond)
{
    table.addAssignment(&root, 7, 3);
    send(programChange(1));
    // The suspension starts when idle handles the program change, not when the message arrives.
    EXPECT_FALSE(table.suspended());
    table.idle();
    EXPECT_TRUE(table.suspended());

    const MidiMessage note = noteOn(60, 100);
    // The steps add up to 0, 250 and 499 ms after the start, the last being one millisecond before
    // the suspension ends.
    for (const int ms : {0, 250, 249}) {
        clock.advance(std::chrono::milliseconds(ms));
        SCOPED_TRACE(ms);
        // Assigned and unassigned controllers are swallowed; notes still play.
        EXPECT_TRUE(send(controller(7, 127)));
        EXPECT_TRUE(send(controller(8, 127)));
        EXPECT_TRUE(send(note));
    }
    EXPECT_FLOAT_EQ(root.getParameter(3), 0.25f);
    EXPECT_THAT(root.events, IsEmpty());
    EXPECT_EQ(root.received.size(), 3u);

    // This completes 500 ms. The next controller message already applies, so the limit itself no
    // longer belongs to the suspension.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(send(controller(7, 127)));
    EXPECT_FLOAT_EQ(root.getParameter(3), 1.0f);
    EXPECT_FALSE(table.suspended());

    // The slot ends a suspension at once.
    send(programChange(2));
    table.idle();
    EXPECT_TRUE(table.suspended());
    // The clock has not moved since the second suspension began, so only this call can let the
    // next controller through.
    table.enableAssignments();
    EXPECT_TRUE(send(controller(7, 0)));
    EXPECT_FLOAT_EQ(root.getParameter(3), 0.0f);
}

TEST_F(Assignments, MessagesFromTheHostAllocateNothing)
{
    if (!ormel2test::allocationCountingInstalled())
        GTEST_SKIP() << "this build keeps the sanitizer's operator new";
    table.addAssignment(&root, 7, 3);
    table.addAssignment(&strip, 7, 1);
    table.armLearn(std::make_unique<CSolvaneAssignment>(&root, 4));
    table.armKeyLearn(&root, 5);
    // Reserved before counting starts, since the probe records what it receives in vectors whose
    // growth would otherwise count against the table.
    root.received.reserve(16);
    root.events.reserve(16);
    // Refused for the learn, learned, assigned, unassigned; a key learn, a
    // note for the DSP and a program change, which suspends the controllers.
    const MidiMessage messages[] = {controller(121, 0), controller(30, 127), controller(7, 64), controller(31, 1),
        noteOn(60, 100), noteOn(61, 100), programChange(3)};
    const MidiMessage later[] = {controller(7, 1), controller(30, 2)};
    long count = 0;
    {
        const ormel2test::AllocationScope scope;
        for (const MidiMessage& m : messages)
            send(m);
        count = scope.count();
    }
    // Called between the two counted scopes: the rule of no allocation is checked for messages,
    // not for idle.
    table.idle();
    EXPECT_TRUE(table.suspended());
    {
        const ormel2test::AllocationScope scope;
        // With step 0 both messages are swallowed by the suspension; after 500 ms they apply. The
        // final values 1/127 and 2/127 therefore come from the second pass.
        for (const std::chrono::milliseconds step : {std::chrono::milliseconds(0), std::chrono::milliseconds(500)}) {
            clock.advance(step);
            for (const MidiMessage& m : later)
                send(m);
        }
        count += scope.count();
    }
    EXPECT_EQ(count, 0);
    EXPECT_THAT(indicesOf(30), ElementsAre(4));
    EXPECT_FALSE(table.keyLearnArmed());
    EXPECT_FLOAT_EQ(root.getParameter(3), 1.0f / 127.0f);
    EXPECT_FLOAT_EQ(root.getParameter(4), 2.0f / 127.0f);
}

TEST_F(Assignments, RemovingTakesOneAssignmentOutOfItsList)
{
    CSolvaneAssignment* const first = table.addAssignment(&root, 9, 1);
    CSolvaneAssignment* const second = table.addAssignment(&root, 9, 2);
    // Slots run from 0 to 131, so 132 and -1 are the nearest values outside; both give null and
    // add nothing.
    EXPECT_EQ(table.addAssignment(&root, 132, 1), nullptr);
    EXPECT_EQ(table.addAssignment(&root, -1, 1), nullptr);
    // The slot has to match too: the same assignment is not found under slot 8, nor under 200,
    // which lies outside the table.
    EXPECT_FALSE(table.removeAssignment(8, first));
    EXPECT_FALSE(table.removeAssignment(200, first));
    EXPECT_TRUE(table.removeAssignment(9, first));
    EXPECT_FALSE(table.removeAssignment(9, first));
    EXPECT_THAT(table.assignments(9), ElementsAre(second));

    int slot = 0;
    EXPECT_EQ(table.findFirstAssignment(&root, 2, &slot), second);
    EXPECT_EQ(slot, 9);
    EXPECT_EQ(table.findFirstAssignment(&root, 1, &slot), nullptr);
    // A search without a result overwrites the slot with -1, so the 9 from the search before does
    // not linger.
    EXPECT_EQ(slot, -1);
}

TEST_F(Assignments, RemovingByMatchTakesTheFirstMatchesHeadFirst)
{
    auto odd = [](const kivPlugin::AssignedParameter& a) { return a.parameterIndex % 2 == 1; };
    struct Case {
        const char* name;
        int slot;
        int limit;
        int removed;
        std::vector<int> left;
    };
    // The limit counts removed matches, not visited entries: with limit 2 the list 1 to 5 loses 1
    // and 3, while 5 stays although it is odd.
    const Case cases[] = {
        {"every match", 9, kivPlugin::IMidiAssignments::kAll, 3, {2, 4}},
        {"the first match only", 9, 1, 1, {2, 3, 4, 5}},
        {"the first two", 9, 2, 2, {2, 4, 5}},
        {"another slot", 8, kivPlugin::IMidiAssignments::kAll, 0, {1, 2, 3, 4, 5}},
        {"a slot outside the table", 200, kivPlugin::IMidiAssignments::kAll, 0, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left assignments in slot 9, so it is emptied and refilled with
        // 1 to 5 each time.
        for (CSolvaneAssignment* a : table.assignments(9))
            table.removeAssignment(9, a);
        for (int index : {1, 2, 3, 4, 5})
            table.addAssignment(&root, 9, index);
        kivPlugin::IMidiAssignments& edits = table;
        EXPECT_EQ(edits.removeAssignments(c.slot, odd, c.limit), c.removed);
        EXPECT_EQ(indicesOf(9), c.left);
    }
}

TEST_F(Assignments, EditsOfABatchReachMessagesOnlyWhenTheOutermostEnds)
{
    for (const int index : {1, 2, 4})
        root.setParameter(index, 0.0f);
    CSolvaneAssignment* const before = table.addAssignment(&root, 9, 1);
    table.beginEdits();
    // Batches nest, so the first endEdits below closes only this inner one and the edits stay
    // hidden from messages.
    table.beginEdits();
    table.addAssignment(&root, 7, 2);
    EXPECT_TRUE(table.removeAssignment(9, before));
    // Taken out again before anyone could see it.
    CSolvaneAssignment* const passing = table.addAssignment(&root, 7, 3);
    EXPECT_TRUE(table.removeAssignment(7, passing));
    table.endEdits();

    // The editing side sees the batch; messages still meet the table before it.
    EXPECT_EQ(indicesOf(7), (std::vector<int>{2}));
    EXPECT_THAT(table.assignments(9), IsEmpty());
    EXPECT_EQ(table.assignmentCount(), 1);
    // Assignment 1 is already gone for the editing side, yet messages still use the table from
    // before the batch, so controller 9 moves it.
    EXPECT_TRUE(send(controller(9, 127)));
    EXPECT_FLOAT_EQ(root.getParameter(1), 1.0f);
    send(controller(7, 127));
    EXPECT_FLOAT_EQ(root.getParameter(2), 0.0f);

    table.endEdits();
    EXPECT_TRUE(send(controller(7, 127)));
    EXPECT_FLOAT_EQ(root.getParameter(2), 1.0f);
    // Set back to 0 so that a further move by controller 9 would show; its removal has now taken
    // effect.
    root.setParameter(1, 0.0f);
    send(controller(9, 127));
    EXPECT_FLOAT_EQ(root.getParameter(1), 0.0f);
    EXPECT_EQ(indicesOf(7), (std::vector<int>{2}));

    // An end without a beginning changes nothing.
    table.endEdits();
    // Had the stray end upset the nesting count, this edit could stay hidden from messages;
    // controller 5 has to work at once.
    table.addAssignment(&root, 5, 4);
    EXPECT_TRUE(send(controller(5, 127)));
    EXPECT_FLOAT_EQ(root.getParameter(4), 1.0f);
}

TEST(AssignmentsWithARouter, HostIdsComeFromTheRouterAndReportToTheParent)
{
    ormel2test::RecordingHostAdapter host;
    Router router;
    auto* const root = new ProbeDsp(8, 10);
    router.setRootDsp(root);
    // Declared after the host and the router, whose addresses it receives, so it is destroyed
    // before either of them.
    InstanceAssignments table(&host, &router, root, nullptr);

    CSolvaneAssignment* const hosted = table.addAssignment(root, 3, 5);
    CSolvaneAssignment* const hidden = table.addAssignment(root, 4, 9);
    // Row 5 is one of the rows the router gives a host id, while row 9 is a valid row of the DSP
    // without one and gets -1.
    EXPECT_EQ(hosted->hostId, 5);
    EXPECT_EQ(hidden->hostId, -1);

    const MidiMessage messages[] = {controller(3, 127), controller(4, 127)};
    for (const MidiMessage& m : messages)
        EXPECT_TRUE(table.receiveMidi(&m, 0, true));
    // The host side sets the value of a host parameter; a hidden one is set here.
    EXPECT_THAT(host.calls, ElementsAre(HostCall{HostCall::ParameterChanged, 5, 1.0f, {}, &router}));
    // Still untouched, because the table only reports the change and this recording host does not
    // set the value in return.
    EXPECT_FLOAT_EQ(root->getParameter(5), 0.25f);
    EXPECT_FLOAT_EQ(root->getParameter(9), 1.0f);
}

TEST(InstrumentAssignments, ApplyOnlyWhatTheRootDspAccepts)
{
    struct ChannelOne : kivPlugin::IRootAssignments {
        // Records every question, including those it refuses, and accepts only channel 0, so the
        // test can see that the table asks before it moves anything.
        bool applyAssignment(int channel, const kivPlugin::AssignedParameter* a, float value) override
        {
            asked.push_back({channel, a->parameterIndex, value});
            return channel == 0;
        }
        void addDefaultAssignments(kivPlugin::IMidiAssignments*) override { }
        void setAssignments(kivPlugin::IMidiAssignments*) override { }
        struct Ask {
            int channel;
            int index;
            float value;
        };
        std::vector<Ask> asked;
    } rootSide;
    ProbeDsp root(4, 4);
    gdl_InstanceAssignments table(nullptr, nullptr, &root, nullptr, &rootSide);
    EXPECT_EQ(table.root(), &rootSide);
    table.addAssignment(&root, 7, 2);
    const MidiMessage refused = controller(7, 127, 1);
    const MidiMessage accepted = controller(7, 0, 0);
    // The answer is true even though the root side refuses: the controller is assigned, so the
    // message is used up, while the parameter stays put and nothing counts as last applied.
    EXPECT_TRUE(table.receiveMidi(&refused, 0, true));
    EXPECT_FLOAT_EQ(root.getParameter(2), 0.25f);
    EXPECT_FALSE(table.takeLastApplied(nullptr, nullptr));
    EXPECT_TRUE(table.receiveMidi(&accepted, 0, true));
    EXPECT_FLOAT_EQ(root.getParameter(2), 0.0f);
    ASSERT_EQ(rootSide.asked.size(), 2u);
    EXPECT_EQ(rootSide.asked[0].channel, 1);
    // The root side is asked with the value already scaled to the assignment's range, 127 giving
    // 1.0, and not with the raw data byte.
    EXPECT_FLOAT_EQ(rootSide.asked[0].value, 1.0f);

    // Without a root side every assignment applies.
    gdl_InstanceAssignments open(nullptr, nullptr, &root, nullptr, nullptr);
    open.addAssignment(&root, 7, 2);
    EXPECT_TRUE(open.receiveMidi(&refused, 0, true));
    EXPECT_FLOAT_EQ(root.getParameter(2), 1.0f);
}

// Stream building blocks at version 9.
struct Record {
    quint32 slot;
    QString path;
    quint32 index;
    quint32 flags;
    float minimum;
    float maximum;
    qint32 hostId;
};

// The count is written as given, apart from the number of records, so a test can announce more
// records than the stream holds.
QByteArray streamOf(quint32 count, const std::vector<Record>& records)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The version has to match the table's, because QDataStream's encoding depends on it: at
    // version 9 a float takes four bytes, while later versions write eight by default.
    out.setVersion(InstanceAssignments::kStreamVersion);
    out << count;
    for (const Record& r : records)
        out << r.slot << r.path << r.index << r.flags << r.minimum << r.maximum << r.hostId;
    return bytes;
}

TEST_F(Assignments, WritingAndReadingBackRestoresEveryRecordInOrder)
{
    // Values away from the defaults, here flags of 7 and an inverted range below, show that each
    // field really makes the round trip.
    table.addAssignment(&root, 0, 1)->flags = 7;
    table.addAssignment(&strip, 5, 3)->setRange(0.75f, 0.25f);
    table.addAssignment(&root, 5, 2);
    table.addAssignment(&root, 131, 9);
    const QByteArray bytes = table.toByteArray(&rootNode);
    ASSERT_FALSE(bytes.isEmpty());

    InstanceAssignments copy(nullptr, nullptr, &root, &rootNode);
    ASSERT_TRUE(copy.fromByteArray(bytes));
    EXPECT_EQ(copy.assignmentCount(), 4);
    for (const int slot : {0, 5, 131}) {
        SCOPED_TRACE(slot);
        const std::vector<CSolvaneAssignment*> original = table.assignments(slot);
        const std::vector<CSolvaneAssignment*> read = copy.assignments(slot);
        ASSERT_EQ(read.size(), original.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i]->target, original[i]->target);
            EXPECT_EQ(read[i]->parameterIndex, original[i]->parameterIndex);
            EXPECT_EQ(read[i]->flags, original[i]->flags);
            EXPECT_EQ(read[i]->minimum(), original[i]->minimum());
            EXPECT_EQ(read[i]->maximum(), original[i]->maximum());
            EXPECT_EQ(read[i]->hostId, original[i]->hostId);
        }
    }
    // Writing the copy again has to give identical bytes, which also covers the order of slots and
    // of the records within them.
    EXPECT_EQ(copy.toByteArray(&rootNode), bytes);

    // The record of the child: its path from the root, as UTF-16.
    const QByteArray expectedStrip = streamOf(1, {{5, QStringLiteral("Strip/"), 3, 0, 0.75f, 0.25f, -1}}).mid(4);
    EXPECT_NE(bytes.indexOf(expectedStrip), -1);
    // Seven fields of four bytes, counting the path's length word, make 28; the six characters of
    // the path take two bytes each, which adds 12.
    EXPECT_EQ(expectedStrip.size(), 28 + 12);
}

TEST_F(Assignments, AnEmptyTableIsJustItsCount)
{
    // Four zero bytes are a count of 0, with no header or trailer around it.
    EXPECT_EQ(table.toByteArray(&rootNode), QByteArray(4, '\0'));
}

TEST_F(Assignments, ABadRecordStopsTheReadAndKeepsWhatCameBefore)
{
    const Record good{3, QString(""), 1, 0, 0.0f, 1.0f, -1};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Record bad;
    };
    const Case cases[] = {
        {"slot above 131", {132, QString(""), 1, 0, 0.0f, 1.0f, -1}},
        {"path to nothing", {3, QStringLiteral("Nowhere"), 1, 0, 0.0f, 1.0f, -1}},
        {"path to a node that is no DSP", {3, QStringLiteral("Panel"), 1, 0, 0.0f, 1.0f, -1}},
        {"index beyond the DSP's rows", {3, QStringLiteral("Strip"), 4, 0, 0.0f, 1.0f, -1}},
        {"minimum not a number", {3, QString(""), 1, 0, nan, 1.0f, -1}},
    };
    // The bad record stands between two good ones. A count of 1 means that the first was kept, the
    // third never read, and the record from the case before replaced, not added to.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(table.fromByteArray(streamOf(3, {good, c.bad, good})));
        EXPECT_EQ(table.assignmentCount(), 1);
    }

    SCOPED_TRACE("cut short");
    QByteArray cut = streamOf(2, {good, good});
    // Cuts into the last field of the second record, so an incomplete record is dropped whole
    // while the first one stays.
    cut.chop(3);
    EXPECT_FALSE(table.fromByteArray(cut));
    EXPECT_EQ(table.assignmentCount(), 1);
}

TEST_F(Assignments, RangesOutsideZeroToOneAreCut)
{
    // Numbers out of range are limited and the record kept, unlike a minimum that is not a number,
    // which ends the read.
    ASSERT_TRUE(table.fromByteArray(streamOf(1, {{3, QString(""), 1, 0, -2.0f, 5.0f, -1}})));
    const std::vector<CSolvaneAssignment*> read = table.assignments(3);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->minimum(), 0.0f);
    EXPECT_EQ(read[0]->maximum(), 1.0f);
}

TEST_F(Assignments, CountsOutsideTheLimitLeaveTheTableAsItWas)
{
    CSolvaneAssignment* const kept = table.addAssignment(&root, 4, 2);
    const Record record{3, QString(""), 1, 0, 0.0f, 1.0f, -1};
    // 4097 is one above the limit, and the other is the largest 32-bit count. Both are refused
    // before the table is emptied, so the very same assignment is still there.
    for (const quint32 count : {4097u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        EXPECT_FALSE(table.fromByteArray(streamOf(count, {record})));
        EXPECT_THAT(table.assignments(4), ElementsAre(kept));
        EXPECT_EQ(table.assignmentCount(), 1);
    }
    // Two bytes are too short even for the count, so this too fails before anything is changed.
    EXPECT_FALSE(table.fromByteArray(QByteArray("\0\0", 2)));
    EXPECT_EQ(table.assignmentCount(), 1);

    // 4096 is allowed (here cut short after the first record); 0 empties.
    EXPECT_FALSE(table.fromByteArray(streamOf(4096, {record})));
    // Once the count is accepted the old content goes, even if the read then fails: the assignment
    // in slot 4 has made way for the single record in slot 3.
    EXPECT_EQ(table.assignmentCount(), 1);
    EXPECT_EQ(table.assignments(3).size(), 1u);
    EXPECT_TRUE(table.fromByteArray(streamOf(0, {})));
    EXPECT_EQ(table.assignmentCount(), 0);
}

TEST_F(Assignments, ReadingLeavesArmedLearnsArmed)
{
    // Pending learns are not part of the stream, so even a read that empties the table must not
    // cancel them.
    table.armLearn(std::make_unique<CSolvaneAssignment>(&root, 1));
    table.armKeyLearn(&root, 2);
    EXPECT_TRUE(table.fromByteArray(streamOf(0, {})));
    EXPECT_TRUE(table.learnArmed());
    EXPECT_TRUE(table.keyLearnArmed());
}

TEST(AssignmentsWithARouter, HostIdsReadFromAStreamAreCheckedAgainstTheRouter)
{
    Router router;
    auto* const root = new ProbeDsp(8, 10);
    router.setRootDsp(root);
    kiv::INode* rootNode = root;
    InstanceAssignments table(nullptr, &router, root, &rootNode);
    ASSERT_TRUE(table.fromByteArray(streamOf(3,
        {{1, QString(""), 3, 0, 0.0f, 1.0f, 99}, {2, QString(""), 9, 0, 0.0f, 1.0f, 4},
            {3, QString(""), 5, 0, 0.0f, 1.0f, -1}})));
    // The stream's id is not taken on trust: 99 becomes the router's own id 3, and the 4 claimed
    // for hidden row 9 becomes -1. The last record's -1 stays, although row 5 does have a host id.
    EXPECT_EQ(table.assignments(1)[0]->hostId, 3);
    EXPECT_EQ(table.assignments(2)[0]->hostId, -1);
    EXPECT_EQ(table.assignments(3)[0]->hostId, -1);
}

TEST_F(Assignments, ARejectedRecordIsDroppedAndTheReadGoesOn)
{
    class EvenOnly : public InstanceAssignments {
    public:
        using InstanceAssignments::InstanceAssignments;
        // Called for records read from a stream; returning true drops that record only, here those
        // with an odd index.
        bool rejectsAssignment(CSolvaneAssignment* a) override { return a->parameterIndex % 2 != 0; }
    } even(nullptr, nullptr, &root, &rootNode);
    // Unlike a bad record, a rejected one is no failure: the read returns true and goes on, so
    // index 2 is kept after index 1 is dropped.
    EXPECT_TRUE(even.fromByteArray(streamOf(3,
        {{3, QString(""), 1, 0, 0.0f, 1.0f, -1}, {3, QString(""), 2, 0, 0.0f, 1.0f, -1},
            {3, QString(""), 3, 0, 0.0f, 1.0f, -1}})));
    EXPECT_EQ(even.assignmentCount(), 1);
    EXPECT_EQ(even.assignments(3)[0]->parameterIndex, 2);
}

TEST_F(Assignments, TheTableForwardsMidiOutputQueriesToTheDsp)
{
    // Starts at 9, so the 0 checked below has to be written by the call.
    int size = 9;
    EXPECT_EQ(table.getMidiOutput(0, 64, nullptr, &size), nullptr);
    EXPECT_EQ(size, 0);
    // A table without a DSP has nowhere to pass the note, so both entries answer false.
    InstanceAssignments alone(nullptr, nullptr, nullptr, nullptr);
    const MidiMessage note = noteOn(60, 1);
    EXPECT_FALSE(alone.receiveMidi(&note, 0, true));
    EXPECT_FALSE(alone.midiEvent(&note));
    EXPECT_EQ(alone.getId(), 3);
}

} // namespace
