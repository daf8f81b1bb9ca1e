#pragma once

#include "kiv/MidiMessage.h"
#include "support/MidiFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class kzStreamInfo;
namespace kivPlugin {
class IDSPInterface;
}

// The offline render tool's pieces: its options, the built-in demo phrase
// and the render loop that drives a root DSP block by block.
namespace ormel2test {

struct OfflineRenderSettings {
    std::string contentDir; // empty: the generated demo content
    std::string midiPath;   // empty: the demo phrase, or the note
    int note = -1;          // 0-127: one note of part A's patch
    int sampleRate = 48000;
    int blockSize = 512;
    std::string outputPath;
};

constexpr int kOfflineRenderMinRate = 8000;
constexpr int kOfflineRenderMaxRate = 384000;
constexpr int kOfflineRenderMaxBlock = 8192;
// The single note: two seconds at velocity 100, on part A's channel.
constexpr double kOfflineNoteSeconds = 2.0;
constexpr int kOfflineNoteVelocity = 100;
// Rendered after the last event, for the releases to end.
constexpr double kOfflineTailSeconds = 2.0;

// ormel2-render [--content DIR] [--midi FILE.mid | --note KEY] [--rate HZ]
// [--block FRAMES] -o OUT.wav (argv[0] is skipped). False with a message for
// anything it cannot use.
bool parseOfflineRenderArguments(int argc, const char* const* argv, OfflineRenderSettings& settings,
                                 std::string& error);
const char* offlineRenderUsage();

// What plays in each part: a patch (bank, item) on a MIDI channel (0-15).
struct OfflinePart {
    int bank;
    int item;
    int channel;
};

// The demo phrase: each part alone at first, on its own channel and at its
// own pitch, then all four together.
struct DemoPhraseNote {
    int part;
    int key;
    int velocity;
    double start;  // seconds
    double length; // seconds
};
const std::vector<DemoPhraseNote>& demoPhraseNotes();
// The demo patches of parts A-D (bank 0 of the demo content), channels 1-4.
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

// frames done, frames in all.
using OfflineProgress = std::function<void(std::int64_t, std::int64_t)>;

// Renders frames stereo frames through dsp (set up with info at its rate and
// block size): blocks of info's maximum block size, each split where an
// event falls and the event handed over between the pieces; the transport
// runs from 0 and the DSP's idle runs after every block. Interleaved stereo.
std::vector<float> renderOffline(kivPlugin::IDSPInterface& dsp, kzStreamInfo& info,
                                 const std::vector<OfflineEvent>& events, std::int64_t frames,
                                 const OfflineProgress& progress = {});

} // namespace ormel2test
