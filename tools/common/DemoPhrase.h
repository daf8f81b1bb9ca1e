#pragma once

#include "kiv/MidiMessage.h"
#include "tools/common/MidiFile.h"

#include <cstdint>
#include <vector>

// The demo phrase that the offline render tool plays on the demo content's
// patches, and the timing of MIDI events in frames: shared by the tool, its
// tests and the MIDI file fuzz seeds.
namespace ormel2test {

// The single note: two seconds at velocity 100, on part A's channel.
constexpr double kOfflineNoteSeconds = 2.0;
constexpr int kOfflineNoteVelocity = 100;
// What plays in each part: a patch (bank, item) on a MIDI channel (0-15).
struct OfflinePart {
    int bank;
    int item;
    int channel;
};

// The send effects of the demo's setup: FX1 and FX2 preset numbers of the
// effect preset patch (-1: the instrument's own choice).
struct OfflineEffects {
    int fx1Preset;
    int fx2Preset;
};
// A hall reverb and a stereo delay.
OfflineEffects demoPhraseEffects();

// The demo phrase: each part alone at first, on its own channel and at its
// own pitch, then all four together.
struct DemoPhraseNote {
    int part;
    int key;
    int velocity;
    double start; // seconds
    double length; // seconds
};
const std::vector<DemoPhraseNote>& demoPhraseNotes();
// The demo patches of parts A-D (bank 0 of the demo content, patches of
// sample elements), channels 1-4.
const OfflinePart* demoPhraseParts();
// The demo phrase's solo stretch of each part, where only its one note sounds.
struct DemoSolo {
    int part;
    int key;
    double start;
    double end;
};
const std::vector<DemoSolo>& demoPhraseSolos();

std::vector<MidiFileEvent> demoPhraseEvents();
std::vector<MidiFileEvent> singleNoteEvents(int key, int channel);

// One message at a frame of the render.
struct OfflineEvent {
    std::int64_t frame = 0;
    // The message and, for a system-exclusive one, the bytes that follow it,
    // padded with zeros so that a reader of the longest tuning form stays inside.
    std::vector<std::uint8_t> bytes;

    const MidiMessage* message() const { return reinterpret_cast<const MidiMessage*>(bytes.data()); }
};
std::vector<OfflineEvent> toFrames(const std::vector<MidiFileEvent>& events, double sampleRate);

} // namespace ormel2test
