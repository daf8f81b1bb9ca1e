/*
 * Checks what the part may do on which thread. One test counts heap allocations while audio-thread
 * calls run; the other plays on one thread, edits on a second and frees unused content on a third,
 * then looks at the keymaps' use counts. Both start from TwoKeymaps, whose two interchangeable
 * keymaps let an element be switched from one to the other while it sounds.
 */
#include "PartRig.h"

#include "engine/content/KZStrataBank.h"
#include "tools/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

using namespace parttest;

void send(KZStrata& part, int status, int data1, int data2)
{
    // The message lives on the stack for the duration of the call.
    const MidiMessage message{
        static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(data1), static_cast<std::uint8_t>(data2), 0};
    part.midiInput(&message);
}

// Two keymaps of one looped sample each, on element 1.
struct TwoKeymaps {
    TwoKeymaps()
    {
        // At 48 kHz a 480 Hz period is 100 frames, so the 4800-frame loop holds 48 whole periods
        // and joins without a jump.
        const std::vector<float> frames = sine(480.0, 48000.0, 4800);
        first = rig.add(ormel2test::sampleFloatItem(frames, 1, 48000), zoneFor(1, 60, 4800));
        second = rig.add(ormel2test::sampleFloatItem(frames, 1, 48000), zoneFor(1, 60, 4800));
        // Both keymaps must be in the writer before this, and the element can be set up only after
        // it, once the part exists.
        rig.open();
        rig.sampleElement(1, first);
        rig.set(1, 130, 0.1f);
    }
    std::uint32_t useCount(int item) const
    {
        const KZStrataBank* bank = rig.content.getBank(kSampleBank, kStrataSampleBank);
        return bank->item(item)->useCount.load();
    }

    PartRig rig;
    int first = 0;
    int second = 0;
};

TEST(StrataPartAllocation, AudioThreadCallsAllocateNothing)
{
    if (!ormel2test::allocationCountingInstalled())
        GTEST_SKIP() << "this build keeps the sanitizer's allocator";
    TwoKeymaps k;
    KZStrata& part = *k.rig.part;
    std::vector<float> left(1024), right(1024);
    float* outputs[2] = {left.data(), right.data()};
    k.rig.set(0, 85, choice(kLfoWaveSine, 16));
    // One block renders before the counting starts, so work done on a first render stays out of
    // the count.
    part.render(outputs, 64, 0.0, 0);

    ormel2test::AllocationScope scope;
    for (int block = 0; block < 200; ++block) {
        // Notes start at blocks 0, 10, 20 and so on, and each ends five blocks later: block 15
        // computes 48 + 1, the key that block 10 started.
        if (block % 10 == 0)
            send(part, 0x90, 48 + block / 10, 100);
        if (block % 10 == 5)
            send(part, 0x80, 48 + block / 10, 0);
        // The sustain pedal goes down at blocks 7 and 107 and up at 57 and 157, so some note-offs
        // arrive while it is held.
        if (block % 50 == 7)
            send(part, 0xB0, 64, block % 100 < 50 ? 127 : 0);
        if (block % 30 == 9)
            send(part, 0xE0, 0, block % 128);
        part.setTempo(100.0 + block, 1.0 / 48000.0, block, 0.0, 1 | 64);
        // Block sizes alternate between 37 and 1024 frames, the latter filling the buffers
        // completely.
        part.render(outputs, block % 2 ? 1024 : 37, block * 0.1, 0);
        k.rig.master->mixMaster(outputs, 37, 0.0, 0);
    }
    part.processUnloadQueue();
    EXPECT_EQ(scope.count(), 0);
}

// The audio thread renders and starts voices while an editing thread edits
// the patch and swaps the element's keymap, and the idle thread releases
// what was let go: afterwards only the current keymap is held.
TEST(StrataPartThreaded, EditsAndUnloadsWhileThePartPlays)
{
    TwoKeymaps k;
    KZStrata& part = *k.rig.part;
    std::atomic<bool> stop{false};

    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        int block = 0;
        while (!stop.load()) {
            if (block % 3 == 0)
                send(part, 0x90, 40 + block % 40, 100);
            // Entry 0 is read only when a voice is active. This thread also does the rendering and
            // the note starts.
            if (block % 5 == 0 && part.activeVoiceCount() > 0)
                send(part, 0x80, part.activeEntry(0).key, 0);
            part.setTempo(90.0 + block % 60, 1.0 / 48000.0, 0.01 * block, 0.0, 1 | 64);
            part.render(outputs, 256, 0.0, 0);
            k.rig.master->mixMaster(outputs, 256, 0.0, 0);
            ++block;
        }
    });
    std::thread idle([&] {
        while (!stop.load()) {
            k.rig.content.manageMemory();
            part.processUnloadQueue();
            std::this_thread::yield();
        }
    });

    // The fixed seed repeats the same edits on each run; how they interleave with the other
    // threads still varies.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int patchParameters[] = {14, 15, 56, 59, 60, 63, 67, 70, 85, 86, 87, 89, 91, 112, 126, 128, 148, 152};
    const int elementParameters[] = {98, 104, 106, 110, 126, 127, 128, 130, 139, 140, 172, 173, 175, 176};
    for (int i = 0; i < 20000; ++i) {
        switch (i % 4) {
        case 0:
            part.setParameter(0, patchParameters[random() % std::size(patchParameters)], unit(random));
            break;
        case 1:
            part.setParameter(1, elementParameters[random() % std::size(elementParameters)], unit(random));
            break;
        case 2:
            // True at i = 2, 402, 802 and so on, which makes 50 keymap swaps in 20000 edits.
            if (i % 400 == 2)
                part.setParameter(1, 19, choice(random() % 2 ? k.first : k.second, 129));
            break;
        default:
            part.setParameter(1, 103, choice(static_cast<int>(random() % 9), 16));
            break;
        }
    }
    // The random swaps may end on either keymap, so the last edit settles on the second, which the
    // final counts depend on.
    part.setParameter(1, 19, choice(k.second, 129));
    stop = true;
    // Both threads must have ended before the checks below use the part from this thread alone.
    audio.join();
    idle.join();

    // Once no voice plays, the queue lets go of everything but the keymap
    // in use.
    std::vector<float> left(4096), right(4096);
    float* outputs[2] = {left.data(), right.data()};
    // Voices released during the edits may have long releases: all sound off.
    send(part, 0xB0, 120, 0);
    part.render(outputs, 1024, 0.0, 0);
    ASSERT_EQ(part.activeVoiceCount(), 0);
    // An entry that never leaves the queue would show up as a hang here, not as a failed check.
    while (part.unloadsPending() > 0)
        part.processUnloadQueue();
    EXPECT_EQ(k.useCount(k.first), 0u);
    // The one remaining use is element 1's own hold on its current keymap.
    EXPECT_EQ(k.useCount(k.second), 1u);
}

} // namespace
