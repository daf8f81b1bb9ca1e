/*
 * Runs one assignment table from two threads at once: a feeder thread pushes MIDI through
 * receiveMidi while the test thread steps through six kinds of edit. The table, both probe DSPs
 * and the clock are shared, and an atomic flag ends the feeder. Once it is joined, the table is
 * serialized, loaded into a second table and serialized again, and the two byte arrays must match.
 */
#include "kivPlugin/InstanceAssignments.h"

#include "AssignmentRig.h"
#include "ProbeDsp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using assignmenttest::controller;
using assignmenttest::noteOn;
using assignmenttest::programChange;

// The audio thread feeds controllers, notes and program changes while the
// user-interface thread learns, forgets, changes ranges, loads and saves
// files and runs idle. Under ThreadSanitizer nothing may race; under the
// address sanitizer nothing may be used after it was freed.
TEST(AssignmentsThreaded, ControllersKeepComingWhileTheTableIsEdited)
{
    constexpr int kEdits = 1500;
    plugintest::ProbeDsp root(8, 10);
    plugintest::ProbeDsp other(4, 4);
    other.setName("Other");
    other.setParent(&root);
    root.addChild(&other);
    kiv::INode* rootNode = &root;
    assignmenttest::ManualClock clock;
    InstanceAssignments table(nullptr, nullptr, &root, &rootNode);
    table.setClock(clock.function());

    // Two files to switch between, written by tables of their own.
    QByteArray files[2];
    for (int f = 0; f < 2; ++f) {
        InstanceAssignments writer(nullptr, nullptr, &root, &rootNode);
        // File 0 takes every c from 0 to 127, file 1 the even ones, so loading them in turn
        // changes the size of the table under the feeder.
        for (int c = 0; c < 128; c += 1 + f)
            writer.addAssignment(c % 3 ? &root : static_cast<kivPlugin::IDSPInterface*>(&other), c, c % 4);
        files[f] = writer.toByteArray(&rootNode);
    }

    std::atomic<bool> done{false};
    std::atomic<int> messages{0};
    std::thread audio([&] {
        unsigned n = 0;
        while (!done.load()) {
            const int c = static_cast<int>(n % 128);
            const MidiMessage m[] = {controller(c, static_cast<int>(n % 128)), noteOn(60, n % 7 == 0 ? 0 : 100),
                controller(static_cast<int>((n * 7) % 128), 64, static_cast<int>(n % 16))};
            for (const MidiMessage& message : m)
                table.receiveMidi(&message, 0, true);
            if (n % 97 == 0) {
                const MidiMessage program = programChange(static_cast<int>(n % 128));
                table.receiveMidi(&program, 0, true);
            }
            ++n;
            messages.fetch_add(1, std::memory_order_relaxed);
        }
    });

    for (int i = 0; i < kEdits; ++i) {
        switch (i % 6) {
        case 0:
            table.armLearn(std::make_unique<CSolvaneAssignment>(&root, i % 10), i % 12 == 0);
            break;
        case 1: {
            int slot = -1;
            if (CSolvaneAssignment* a = table.findFirstAssignment(&root, (i / 6) % 10, &slot))
                table.removeAssignment(slot, a);
            break;
        }
        case 2:
            // Swaps the ends of the range, so a second visit to the same assignment swaps them
            // back.
            if (CSolvaneAssignment* a = table.findFirstAssignment(&other, (i / 6) % 4))
                a->setRange(a->maximum(), a->minimum());
            // i is 2, 8, 14 and so on here, so i % 132 runs from 2 up to 128, one past the highest
            // controller number the feeder sends.
            table.addAssignment(&other, i % 132, i % 4);
            break;
        case 3:
            table.fromByteArray(files[(i / 6) % 2]);
            break;
        case 4:
            table.armKeyLearn(&root, 3);
            table.toByteArray(&rootNode);
            break;
        default:
            table.idle();
            clock.advance(std::chrono::milliseconds(600));
            break;
        }
        kivPlugin::IDSPInterface* target = nullptr;
        int index = 0;
        table.takeLastApplied(&target, &index);
    }
    done.store(true);
    // The feeder must have ended before the comparison below, or a late message could change the
    // table between the two writes.
    audio.join();
    table.idle();
    table.idle();

    EXPECT_GT(messages.load(), 0);
    // What is left reads back as it was written.
    const QByteArray bytes = table.toByteArray(&rootNode);
    InstanceAssignments copy(nullptr, nullptr, &root, &rootNode);
    ASSERT_TRUE(copy.fromByteArray(bytes));
    EXPECT_EQ(copy.toByteArray(&rootNode), bytes);
}

} // namespace
