// Settings and phrases handed to the arpeggiator from an editing thread
// while the audio thread plays it.
#include "engine/part/KZStrataArp.h"
#include "tools/common/ContentItems.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kSixteenthRate = 16; // a quarter beat a step
constexpr int kFramesPerBlock = 128;
constexpr double kFramesPerBeat = 24000.0; // 48 kHz at 120 bpm
constexpr int kLowestKey = 60;
constexpr int kKeys = 5;

// Plays one block with the next held key pressed; returns the note-ons.
int playBlock(KZStrataArp& arp, int block, double& position)
{
    const MidiMessage key{MidiMessage::NoteOn, static_cast<std::uint8_t>(kLowestKey + block % kKeys), 100, 0};
    arp.noteInput(&key);
    int notes = 0;
    int offset = 0;
    MidiMessage event;
    for (int events = 0; events < 256; ++events) {
        const int n = arp.processBlock(kFramesPerBlock - offset, position + offset / kFramesPerBeat, &event);
        if (n >= kFramesPerBlock - offset)
            break;
        offset += n;
        notes += event.kind() == MidiMessage::NoteOn ? 1 : 0;
    }
    position += kFramesPerBlock / kFramesPerBeat;
    return notes;
}

TEST(ArpeggiatorThreaded, SettingsAndPhrasesArriveWhilePlaying)
{
    std::vector<std::vector<std::uint8_t>> blocks;
    for (int n = 1; n <= 2; ++n) {
        std::vector<ormel2test::PhraseEvent> events;
        for (int k = 0; k < 4 * n; ++k)
            events.push_back({0.25 * k, 0.2, 0x9E, static_cast<std::uint8_t>(k % 2 ? 40 : 60), 64, 0});
        ormel2test::UserBlock block;
        block.phrase = ormel2test::phraseRecord(static_cast<float>(n), events);
        const ormel2test::Bytes bytes = ormel2test::userBlock(block);
        blocks.emplace_back(bytes.begin(), bytes.end());
    }
    KZStrataArp arp;
    arp.setSampleRate(48000.0f, 120.0);
    arp.setParameter(KZStrataArp::kOn, 1.0f);
    arp.setPendingPhrase(blocks[0].data());
    std::atomic<bool> done{false};
    std::thread editor([&] {
        for (int i = 0; i < 2000; ++i) {
            arp.setParameter(KZStrataArp::kMode, (i % 11) / 15.9f);
            arp.setParameter(KZStrataArp::kRate, (i % 21) / 20.9f);
            arp.setParameter(KZStrataArp::kSwing, (i % 3) / 2.0f);
            arp.setStep(i % KZStrataArp::kStepValues, (i % 7) / 6.0f);
            arp.setPendingPhrase(blocks[static_cast<std::size_t>(i % 2)].data());
        }
        arp.setParameter(KZStrataArp::kMode, KZStrataArp::kModeUp / 15.9f);
        arp.setParameter(KZStrataArp::kRate, kSixteenthRate / 20.9f);
        done = true;
    });
    double position = 0.0;
    int block = 0;
    for (; !done || block < 100; ++block)
        playBlock(arp, block, position);
    editor.join();

    // Mode and rate changes in a run may put its next step several beats
    // out, so a fresh run shows whether the storm left the settled settings
    // in force: steps a quarter beat apart from just after the key.
    for (int key = kLowestKey; key < kLowestKey + kKeys; ++key) {
        const MidiMessage off{MidiMessage::NoteOff, static_cast<std::uint8_t>(key), 0, 0};
        arp.noteInput(&off);
    }
    MidiMessage event;
    for (int events = 0; events < 256 && arp.processBlock(kFramesPerBlock, position, &event) == 0; ++events) {
    }
    position += kFramesPerBlock / kFramesPerBeat;
    int notes = 0;
    for (int beatBlocks = 0; beatBlocks < 200; ++beatBlocks) // 1.07 beats
        notes += playBlock(arp, block++, position);
    EXPECT_GE(notes, 4);
}

} // namespace
