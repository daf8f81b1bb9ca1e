#pragma once

#include "engine/util/KZStrataRing.h"
#include "kiv/MidiMessage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// What the root DSP's audio thread reads to route MIDI to its four parts and
// what it hands them at the start of each block, written by the row effects
// on any thread and by the controllers on the audio thread: the parts'
// channels and key ranges, the key-range learn target, the edit-knob
// mirrors, the scale tuning, the last expression and volume, and the queued
// engine messages, retunes and all-sound-offs. No order with other words
// matters: relaxed atomic words and a lock-free queue.
class gdl_Routing {
public:
    static constexpr int kPartCount = 4;
    static constexpr int kKnobCount = 6;
    static constexpr std::size_t kPartMessageCapacity = 256;

    gdl_Routing();
    gdl_Routing(const gdl_Routing&) = delete;
    gdl_Routing& operator=(const gdl_Routing&) = delete;

    // MIDI channel 0-15 a part listens on.
    int channel(int part) const { return m_channel[part & 3].load(kRelaxed); }
    void setChannel(int part, int channel) { m_channel[part & 3].store(channel & 15, kRelaxed); }
    // Key range of a part, each end held to 0-127.
    int lowKey(int part) const { return m_lowKey[part & 3].load(kRelaxed); }
    int highKey(int part) const { return m_highKey[part & 3].load(kRelaxed); }
    void setLowKey(int part, int key) { m_lowKey[part & 3].store(clampKey(key), kRelaxed); }
    void setHighKey(int part, int key) { m_highKey[part & 3].store(clampKey(key), kRelaxed); }

    // The row that the next note-on reports (the note / 127); 0 for none.
    int keyRangeLearnTarget() const { return m_keyRangeLearnTarget.load(kRelaxed); }
    void setKeyRangeLearnTarget(int row) { m_keyRangeLearnTarget.store(row, kRelaxed); }
    int takeKeyRangeLearnTarget() { return m_keyRangeLearnTarget.exchange(0, kRelaxed); }

    // A part's edit knob as stored in its loaded patch: the knob row's default.
    float editKnobMirror(int part, int knob) const { return m_editMirror[part & 3][knobIndex(knob)].load(kRelaxed); }
    void setEditKnobMirror(int part, int knob, float value)
    {
        m_editMirror[part & 3][knobIndex(knob)].store(value, kRelaxed);
    }

    // Cents of a pitch class of the last scale tuning; a part takes them
    // again after every patch load.
    float tuning(int pitchClass) const { return m_tuning[pitchClassIndex(pitchClass)].load(kRelaxed); }
    void setTuning(int pitchClass, float cents) { m_tuning[pitchClassIndex(pitchClass)].store(cents, kRelaxed); }

    // The last controller 11 and 7 values.
    int expression() const { return m_expression.load(kRelaxed); }
    void setExpression(int value) { m_expression.store(value, kRelaxed); }
    int volume() const { return m_volume.load(kRelaxed); }
    void setVolume(int value) { m_volume.store(value, kRelaxed); }

    // ---- What the parts get at the start of the next block ----

    // An engine message (channel nibble clear); a full queue still silences
    // the part.
    void queuePartMessage(int part, const MidiMessage& message);
    bool takePartMessage(int& part, MidiMessage& message);
    // The part takes the scale tuning again (it moves its sounding voices).
    void retune(int part) { m_retuneMask.fetch_or(1u << (part & 3), kRelaxed); }
    std::uint32_t takeRetunes() { return m_retuneMask.exchange(0, kRelaxed); }
    void requestAllSoundOff(int part) { m_allSoundOffMask.fetch_or(1u << (part & 3), kRelaxed); }
    std::uint32_t takeAllSoundOffs() { return m_allSoundOffMask.exchange(0, kRelaxed); }

private:
    static constexpr auto kRelaxed = std::memory_order_relaxed;
    struct QueuedPartMessage {
        int part;
        MidiMessage message;
    };

    static int clampKey(int key) { return key < 0 ? 0 : key > 127 ? 127 : key; }
    static int knobIndex(int knob) { return knob < 0 ? 0 : knob >= kKnobCount ? kKnobCount - 1 : knob; }
    static int pitchClassIndex(int pc) { return pc < 0 ? 0 : pc > 11 ? 11 : pc; }

    std::atomic<int> m_channel[kPartCount];
    std::atomic<int> m_lowKey[kPartCount];
    std::atomic<int> m_highKey[kPartCount];
    std::atomic<int> m_keyRangeLearnTarget{0};
    std::atomic<float> m_editMirror[kPartCount][kKnobCount];
    std::atomic<float> m_tuning[12];
    std::atomic<int> m_expression{127};
    std::atomic<int> m_volume{127};
    strata::MpscRing<QueuedPartMessage, kPartMessageCapacity> m_partMessages;
    std::atomic<std::uint32_t> m_retuneMask{0};
    std::atomic<std::uint32_t> m_allSoundOffMask{0};
};
