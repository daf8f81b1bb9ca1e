// Settings and phrases handed to the arpeggiator from an editing thread
// while the audio thread plays it.
#include "engine/part/KZStrataArp.h"
#include "tools/common/ContentItems.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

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
        done = true;
    });
    double position = 0.0;
    int notes = 0;
    for (int block = 0; !done || block < 100; ++block) {
        const MidiMessage key{MidiMessage::NoteOn, static_cast<std::uint8_t>(60 + block % 5), 100, 0};
        arp.noteInput(&key);
        int offset = 0;
        MidiMessage event;
        for (int events = 0; events < 256; ++events) {
            const int n = arp.processBlock(128 - offset, position + offset / 24000.0, &event);
            if (n >= 128 - offset)
                break;
            offset += n;
            notes += (event.status & 0xF0) == 0x90 ? 1 : 0;
        }
        position += 128 / 24000.0;
    }
    editor.join();
    EXPECT_GT(notes, 0);
}

} // namespace
