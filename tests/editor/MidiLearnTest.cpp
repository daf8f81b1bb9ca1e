// MIDI learn on an instrument instance: the learn menu's node and entries,
// the menus the editor shows, and learning while the audio thread reads the
// assignment table.

#include "EditorRig.h"

#include "editor/CSolvaneController.h"
#include "editor/CSolvaneMidiLearn.h"
#include "editor/Ormel2GUI.h"
#include "kiv/MidiMessage.h"
#include "kivPlugin/CInitObject.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "kzShell/kzQtGUI/kzContextMenu.h"
#include "parameters/kzDSP.h"
#include "parameters/kzParameterDescriptor.h"
#include "support/RecordingHostAdapter.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using editortest::EditorRig;

// Row indices in the root DSP's parameter table. The first two get the full learn menu, the third
// the key menu.
constexpr int kPartALevel = 13;
constexpr int kPartAPan = 14;
constexpr int kPartBHiKey = 46;

MidiMessage controller(int number, int value, int channel = 0)
{
    // The high half of the status byte marks a control change and the low half holds the channel,
    // so channel 5 gives 0xB5. Channels must stay within 0 to 15, or they would spill into the
    // message type. The casts are needed because braces refuse a narrowing int.
    return {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(number),
        static_cast<std::uint8_t>(value), 0};
}

MidiMessage noteOn(int key, int velocity, int channel = 0)
{
    // Same layout with the note-on type. By the MIDI standard, a velocity of 0 makes it a
    // note-off.
    return {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
        static_cast<std::uint8_t>(velocity), 0};
}

class MidiLearn : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(rig.editor(), nullptr);
        table = rig.assignments();
        root = rig.root();
        // Only what a test adds.
        for (int slot = 0; slot < InstanceAssignments::kSlotCount; ++slot)
            table->removeAssignments(slot, [](const kivPlugin::AssignedParameter&) { return true; });
    }

    // Makes a new node on each call. A node fixes its entries when it is built, so only a new one
    // reflects assignments changed since.
    std::unique_ptr<CSolvaneMidiLearn> node(int parameter)
    {
        return std::make_unique<CSolvaneMidiLearn>(rig.pages(), root, table, parameter);
    }
    // The entries in menu order (the forget entry is registered under its text with the slot).
    enum Entry { kLearn, kForget, kSetMin, kSetMax, kInvert };
    // The node is gone once this returns. What an entry starts, such as an armed learn, is
    // therefore kept in the table and can be checked there afterwards.
    bool trigger(int parameter, Entry entry) { return node(parameter)->menuOrder().at(entry)->trigger(); }
    bool send(const MidiMessage& message) { return table->receiveMidi(&message, 0, true); }
    // The slots that hold the parameter, one entry per assignment.
    std::vector<int> slotsOf(int parameter)
    {
        // Filled in ascending slot order. The target is compared along with the index, since
        // another DSP could have a parameter with the same number.
        std::vector<int> slots;
        for (int slot = 0; slot < InstanceAssignments::kSlotCount; ++slot)
            for (const CSolvaneAssignment* a : table->assignments(slot))
                if (a->target == root && a->parameterIndex == parameter)
                    slots.push_back(slot);
        return slots;
    }
    // Tests that read through the result add an assignment for the parameter first.
    CSolvaneAssignment* first(int parameter) { return table->findFirstAssignment(root, parameter); }

    EditorRig rig;
    InstanceAssignments* table = nullptr;
    kzDSP* root = nullptr;
};

TEST_F(MidiLearn, LearningLeavesTheParameterOnTheNextControllerOnly)
{
    // Starts on slot 7, so the result below shows two things: the new controller was added and the
    // old one was given up.
    ASSERT_NE(table->addAssignment(root, 7, kPartALevel), nullptr);
    // Adding an assignment directly doesn't mark the table as modified. Choosing Learn does, even
    // before a controller has arrived.
    EXPECT_FALSE(table->modified());
    EXPECT_TRUE(trigger(kPartALevel, kLearn));
    EXPECT_TRUE(table->modified());
    EXPECT_TRUE(send(controller(74, 127)));
    table->idle();
    EXPECT_EQ(slotsOf(kPartALevel), std::vector<int>{74});
    EXPECT_FALSE(table->learnArmed());
    // The learned controller's value went on at once: 127 is the top of 0..1.
    EXPECT_FLOAT_EQ(root->getParameter(kPartALevel), 1.0f);
}

TEST_F(MidiLearn, ChannelModeControllersNeverCompleteALearn)
{
    // The MIDI standard sets controllers 120 and up aside for channel mode messages. 122 is not
    // among the numbers tried here.
    for (const int refused : {120, 121, 123, 124, 125, 126, 127}) {
        // From the second round on, the learn is still armed from the round before, so arming it
        // again must also work.
        EXPECT_TRUE(trigger(kPartAPan, kLearn));
        send(controller(refused, 64));
        EXPECT_TRUE(table->learnArmed()) << refused;
        EXPECT_TRUE(slotsOf(kPartAPan).empty()) << refused;
    }
    // Completes the learn that was still waiting, which shows that the refused controllers didn't
    // use it up.
    send(controller(22, 64));
    table->idle();
    EXPECT_EQ(slotsOf(kPartAPan), std::vector<int>{22});
}

TEST_F(MidiLearn, RangeEndsComeFromThePresentValueAndInvertSwapsThem)
{
    ASSERT_NE(table->addAssignment(root, 30, kPartALevel), nullptr);
    // Set Min and Set Max take the value the parameter has when they are triggered, so it is moved
    // before each of them. The maximum becomes 0.25 and the minimum 0.75, a range that runs
    // downward.
    root->setParameter(kPartALevel, 0.25f);
    EXPECT_TRUE(trigger(kPartALevel, kSetMax));
    root->setParameter(kPartALevel, 0.75f);
    EXPECT_TRUE(trigger(kPartALevel, kSetMin));
    EXPECT_FLOAT_EQ(first(kPartALevel)->minimum(), 0.75f);
    EXPECT_FLOAT_EQ(first(kPartALevel)->maximum(), 0.25f);
    // Downward: the controller's top gives the maximum.
    send(controller(30, 127));
    EXPECT_FLOAT_EQ(root->getParameter(kPartALevel), 0.25f);
    send(controller(30, 0));
    EXPECT_FLOAT_EQ(root->getParameter(kPartALevel), 0.75f);

    // Swaps the ends, so the minimum goes from 0.75 to 0.25 and the range runs upward again.
    EXPECT_TRUE(trigger(kPartALevel, kInvert));
    EXPECT_FLOAT_EQ(first(kPartALevel)->minimum(), 0.25f);
    EXPECT_FLOAT_EQ(first(kPartALevel)->maximum(), 0.75f);
    EXPECT_TRUE(table->modified());
}

TEST_F(MidiLearn, ForgetTakesTheFirstAssignmentInSlotOrder)
{
    // The higher slot is filled first, so Forget can pick 10 only by slot order and not by the
    // order of adding.
    ASSERT_NE(table->addAssignment(root, 30, kPartALevel), nullptr);
    ASSERT_NE(table->addAssignment(root, 10, kPartALevel), nullptr);
    // Held in a local because the last check triggers this same node's entry again, after its
    // assignment has gone.
    const auto menu = node(kPartALevel);
    Action* const forget = menu->action(QStringLiteral("Forget MIDI CC 10"));
    ASSERT_NE(forget, nullptr);
    EXPECT_EQ(forget, menu->menuOrder().at(kForget));
    EXPECT_TRUE(forget->trigger());
    EXPECT_EQ(slotsOf(kPartALevel), std::vector<int>{30});
    // The entries were fixed when the node was made; a new node sees the other slot.
    EXPECT_EQ(node(kPartALevel)->menuOrder().at(kForget)->text(), "Forget MIDI CC 30");
    // Lost since the menu opened: nothing changes.
    EXPECT_TRUE(table->removeAssignment(30, first(kPartALevel)));
    EXPECT_FALSE(forget->trigger());
}

TEST_F(MidiLearn, EntriesThatNeedAnAssignmentAreDisabledWithoutOne)
{
    struct Case {
        bool assigned;
        std::vector<std::pair<QString, bool>> entries;
    };
    // The order matters: the first case needs the table as SetUp left it, and the second adds to
    // it. With an assignment present, the Forget text also names its controller.
    const Case cases[] = {
        {false,
            {{"Learn MIDI CC", true}, {"Forget MIDI CC", false}, {"Set Min", false}, {"Set Max", false},
                {"Invert Range", false}}},
        {true,
            {{"Learn MIDI CC", true}, {"Forget MIDI CC 5", true}, {"Set Min", true}, {"Set Max", true},
                {"Invert Range", true}}},
    };
    for (const Case& c : cases) {
        if (c.assigned) {
            ASSERT_NE(table->addAssignment(root, 5, kPartAPan), nullptr);
        }
        QMenu menu;
        const auto learn = node(kPartAPan);
        learn->fillMenu(&menu);
        const QList<QAction*> actions = menu.actions();
        // The parameter's name, a separator and the five entries. The name is a disabled line
        // serving as a heading, and the entries start at index 2.
        ASSERT_EQ(actions.size(), 7) << c.assigned;
        EXPECT_EQ(actions[0]->text(), QString::fromUtf8(root->getParameterInfo(kPartAPan)->name));
        EXPECT_FALSE(actions[0]->isEnabled());
        EXPECT_TRUE(actions[1]->isSeparator());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(actions[static_cast<int>(i) + 2]->text(), c.entries[i].first);
            EXPECT_EQ(actions[static_cast<int>(i) + 2]->isEnabled(), c.entries[i].second)
                << c.entries[i].first.toStdString();
        }
        // A disabled entry changes nothing.
        if (!c.assigned) {
            // Triggers the entry directly, past the disabled menu line: the action itself has to
            // refuse as well.
            EXPECT_FALSE(learn->menuOrder().at(kInvert)->trigger());
        }
    }
}

TEST_F(MidiLearn, ParametersThatAreNotAutomatableGetNoMenu)
{
    int voiceMode = -1;
    // Finds the row by its name and stops at the first match. Rows without a descriptor or a name
    // are skipped, as strcmp must not be given a null pointer.
    for (int i = 0; i < root->getParameterCount(true) && voiceMode < 0; ++i) {
        const kzParameterDescriptor* const row = root->getParameterInfo(i);
        if (row && row->name && std::strcmp(row->name, "Part A Voice Mode") == 0)
            voiceMode = i;
    }
    ASSERT_GE(voiceMode, 0);
    // Checks the premise: if the parameter were automatable, the menu check below would no longer
    // test the intended case.
    ASSERT_FALSE(root->getParameterInfo(voiceMode)->isAutomatable());
    QMenu menu;
    node(voiceMode)->fillMenu(&menu);
    EXPECT_TRUE(menu.isEmpty());
}

TEST_F(MidiLearn, KeyRangeParametersOfferOnlyKeyLearn)
{
    // Answers the key menu with its first entry, noting what it held.
    struct FirstEntry : ormel2test::ScriptedDialogs {
        // Takes the place of the blocking menu call. It triggers the entry and also returns it, as
        // QMenu::exec does for a user's choice, and an empty menu gives null as if it had been
        // dismissed.
        QAction* execMenu(QMenu* menu, const QPoint&) override
        {
            for (QAction* a : menu->actions())
                shown << a->text();
            if (menu->actions().isEmpty())
                return nullptr;
            menu->actions().first()->trigger();
            return menu->actions().first();
        }
        QStringList shown;
    } dialogs;
    rig.editor()->contextMenuRequested(root, kPartBHiKey, QPoint(10, 10));
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("Learn Key")});
    // The key menu's node went with the menu.
    EXPECT_EQ(rig.editor()->midiLearn(), nullptr);
    EXPECT_TRUE(table->keyLearnArmed());

    // Velocity 0 is a note-off: it passes, and the learn stays armed.
    send(noteOn(60, 0));
    EXPECT_TRUE(table->keyLearnArmed());
    // The learned key has to show up as new calls to the host, so their number is noted
    // beforehand.
    const std::size_t before = rig.host.calls.size();
    // Sent on channel 5, which shows that a key learn isn't tied to the first channel.
    EXPECT_TRUE(send(noteOn(64, 100, 5)));
    EXPECT_FALSE(table->keyLearnArmed());
    EXPECT_GT(rig.host.calls.size(), before);
}

TEST_F(MidiLearn, EntriesOfAMenuGoWithTheNextRightClick)
{
    Ormel2GUI* const editor = rig.editor();
    editor->contextMenuRequested(root, kPartAPan, QPoint(10, 10));
    ASSERT_NE(editor->contextMenu(), nullptr);
    // A QPointer turns null when its object is deleted, so the test can look for deleted entries
    // without touching freed memory.
    std::vector<QPointer<QAction>> entries;
    for (QAction* a : editor->contextMenu()->actions())
        entries.emplace_back(a);
    ASSERT_EQ(entries.size(), 7u);
    editor->contextMenu()->close();

    // The second request, for another parameter, is what must delete the first menu's entries.
    editor->contextMenuRequested(root, kPartALevel, QPoint(10, 10));
    for (const QPointer<QAction>& a : entries)
        EXPECT_TRUE(a.isNull());
    EXPECT_EQ(editor->contextMenu()->actions().size(), 7);
    editor->contextMenu()->close();
}

// The audio thread takes controllers while the editor arms, replaces,
// forgets and reloads assignments of the same parameters. The instance is
// made without its editor: only the assignment table and the learn node's
// actions take part.
TEST(MidiLearnThreaded, EditsWhileTheAudioThreadReads)
{
    // The order of these locals matters. They are destroyed in reverse, so the plugin goes before
    // the host it was given, and the init object outlives both.
    std::unique_ptr<kivPlugin::CInitObject> init(kivPlugin::InitObjectFactory::create("KIVInitObject"));
    ormel2test::RecordingHostAdapter host;
    std::unique_ptr<kivPlugin::CPlugin, editortest::PluginRelease> plugin(
        kivPlugin::PluginFactory::create("KIVPluginInstance", &host));
    ASSERT_TRUE(plugin);
    plugin->queryInterface(kivPlugin::kDspInterfaceId);
    auto* const instance = dynamic_cast<Ormel2Plugin*>(plugin.get());
    ASSERT_NE(instance, nullptr);
    InstanceAssignments* const table = instance->assignments();
    kzDSP* const root = instance->rootDsp();
    ASSERT_NE(table, nullptr);
    kiv::Node parent;
    // Results are dropped on purpose: the loop also triggers entries whose assignment may be
    // missing at that moment, and these do nothing.
    const auto trigger = [&](int parameter, int entry) {
        CSolvaneMidiLearn node(&parent, root, table, parameter);
        node.menuOrder().at(entry)->trigger();
    };
    enum { kLearn, kForget, kSetMin, kSetMax, kInvert };

    const auto send = [&](const MidiMessage& m) { table->receiveMidi(&m, 0, true); };
    table->loadAssignmentStream(QByteArray(4, '\0'));
    const QByteArray empty = table->assignmentStream();
    // The two streams are taken on either side of this call, so they differ by the pan assignment
    // on slot 9. The loop reloads them in turn.
    ASSERT_NE(table->addAssignment(root, 9, kPartAPan), nullptr);
    const QByteArray withPan = table->assignmentStream();
    // The flag carries no other data, so a relaxed read is enough; join() orders everything the
    // thread did before the final checks.
    std::atomic<bool> stop{false};
    // No ASSERT may stand between here and join(): it would return early and destroy a running
    // thread, which ends the whole program.
    std::thread audio([&] {
        int n = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            // Cycles through controllers 9 to 12 and, with 74 below, gives a pending learn several
            // to complete on. Slot 9 is also the pan's, so that assignment is read while it is
            // being inverted and reloaded. The remainders keep values within 0 to 127.
            send(controller(9 + n % 4, n % 128));
            send(controller(74, (n * 7) % 128));
            ++n;
        }
    });
    // Each round arms the learn twice, so the second may find it still waiting or just completed
    // by the other thread. Even rounds then load the stream without the pan assignment, odd rounds
    // the one with it.
    for (int round = 0; round < 300; ++round) {
        trigger(kPartALevel, kLearn);
        trigger(kPartALevel, kLearn);
        trigger(kPartALevel, kSetMin);
        trigger(kPartAPan, kInvert);
        trigger(kPartALevel, kForget);
        table->loadAssignmentStream(round % 2 ? withPan : empty);
        table->idle();
    }
    stop = true;
    // From here on only this thread uses the table, so it can be walked without interference.
    audio.join();
    table->idle();
    int levelAssignments = 0;
    for (int slot = 0; slot < InstanceAssignments::kSlotCount; ++slot)
        for (const CSolvaneAssignment* a : table->assignments(slot))
            levelAssignments += a->parameterIndex == kPartALevel ? 1 : 0;
    // Which controller won depends on timing, and a Forget or a reload may have removed the
    // assignment, so zero is valid. Two would mean a learn had left an older one behind.
    EXPECT_LE(levelAssignments, 1);
    plugin.reset();
}

} // namespace
