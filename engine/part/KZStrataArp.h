#pragma once

#include "engine/util/KZStrataRelaxed.h"
#include "kiv/MidiMessage.h"

#include <atomic>
#include <cstdint>

// The part's arpeggiator and phrase player. Until it plays, it keeps its
// settings and hands every message on to the part unchanged.
//
// Threads: setParameter from whichever thread sets the part's patch
// parameters; noteInput and the phrase on the audio thread.
class KZStrataArp {
public:
    static constexpr int kParameterCount = 17;
    // Mode 7 "Ctrl Seq": the sustain pedal reaches the part's voices.
    static constexpr int kModeControllerSequence = 7;

    KZStrataArp();

    // index 0..16, x normalised.
    void setParameter(int index, float x);
    float getParameter(int index) const;

    bool on() const { return m_on != 0; }
    int mode() const { return m_mode; }
    // True while it generates the part's notes. Until then the part handles
    // the notes it is handed as with the arpeggiator off, whatever "Arp On"
    // says (the sustain pedal and the mono fall-back stay the part's).
    bool plays() const { return false; }

    // True when the arpeggiator takes the message and the part must not play it.
    bool noteInput(const MidiMessage* message);

    // Audio thread: the frames (of frames, from the song position position)
    // before the arpeggiator's next event, which is written to event; frames
    // when no event falls in them. It generates no events yet.
    int processBlock(int frames, double position, MidiMessage* event);

    // A phrase record within a user block of the part (bytes from the phrase
    // start to the end of the block), to start at the next block.
    void setPendingPhrase(const std::uint8_t* phrase, std::uint32_t bytes);
    const std::uint8_t* pendingPhrase() const { return m_pendingPhrase.load(std::memory_order_acquire); }
    std::uint32_t pendingPhraseBytes() const { return m_pendingBytes; }

private:
    strata::Relaxed<float> m_parameters[kParameterCount];
    strata::Relaxed<int> m_on{0};
    strata::Relaxed<int> m_mode{0};
    // The size first, then the pointer that publishes it.
    std::atomic<const std::uint8_t*> m_pendingPhrase{nullptr};
    strata::Relaxed<std::uint32_t> m_pendingBytes{0};
};
