/*
 * Turns command-line options into settings, builds the events of a demo phrase or of one note, and
 * plays a list of events through a DSP into an interleaved stereo buffer. Events start out timed
 * in seconds; toFrames converts them to frame numbers and sorts them, and renderOffline relies on
 * that order when it splits its blocks. The rate given to toFrames must be the one the DSP runs
 * at, or the events land at the wrong times.
 */
#include "support/OfflineRender.h"

#include "kivPlugin/Interfaces.h"
#include "kivPlugin/kzStreamInfo.h"
#include "support/DemoContent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ormel2test {

namespace {

// Accepts text only if all of it is a decimal integer from low to high, both included. from_chars
// takes no leading space or plus sign and reports overflow in ec, and the test against end rejects
// a tail, so "48000.5" fails although 48000 was read. On failure out keeps its old value.
bool parseInt(const char* text, int low, int high, int& out)
{
    const char* end = text + std::strlen(text);
    int v = 0;
    const auto result = std::from_chars(text, end, v);
    if (result.ec != std::errc() || result.ptr != end || v < low || v > high)
        return false;
    out = v;
    return true;
}

// The longest message a reader may take: the 2-byte scale tuning form
// (8 header bytes and 24 data bytes) and its end byte.
constexpr std::size_t kSysexPadding = 36;

} // namespace

const char* offlineRenderUsage()
{
    return "usage: ormel2-render [--content DIR] [--midi FILE.mid | --note KEY] [--rate HZ] [--block FRAMES] "
           "-o OUT.wav\n"
           "  --content DIR   folder that holds Ormel2.big (default: the generated demo content)\n"
           "  --midi FILE     standard MIDI file to play (default: the demo phrase on all four parts)\n"
           "  --note KEY      one note (0-127) of part A's patch for two seconds at velocity 100\n"
           "  --rate HZ       sample rate, 8000-384000 (default 48000)\n"
           "  --block FRAMES  block size, 1-8192 (default 512)\n"
           "  -o OUT.wav      32-bit float stereo WAV file to write\n";
}

bool parseOfflineRenderArguments(int argc, const char* const* argv, OfflineRenderSettings& settings,
                                 std::string& error)
{
    // Drops whatever an earlier call left in settings. A failed parse keeps the options read
    // before the error, so settings is complete only after a true result.
    settings = OfflineRenderSettings();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i] ? argv[i] : "";
        const bool takesValue = option == "--content" || option == "--midi" || option == "--note" ||
                                option == "--rate" || option == "--block" || option == "-o" || option == "--output";
        if (!takesValue) {
            error = "unknown argument '" + option + "'";
            return false;
        }
        // A value is taken as it comes, even if it looks like an option: "-o --midi" names the
        // output file "--midi".
        if (i + 1 >= argc || !argv[i + 1] || argv[i + 1][0] == '\0') {
            error = option + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (option == "--content") {
            settings.contentDir = value;
        } else if (option == "--midi") {
            settings.midiPath = value;
        } else if (option == "--note") {
            if (!parseInt(value, 0, 127, settings.note)) {
                error = std::string("--note wants a key number from 0 to 127, not '") + value + "'";
                return false;
            }
        } else if (option == "--rate") {
            if (!parseInt(value, kOfflineRenderMinRate, kOfflineRenderMaxRate, settings.sampleRate)) {
                error = std::string("--rate wants a sample rate from 8000 to 384000 Hz, not '") + value + "'";
                return false;
            }
        } else if (option == "--block") {
            if (!parseInt(value, 1, kOfflineRenderMaxBlock, settings.blockSize)) {
                error = std::string("--block wants a block size from 1 to 8192 frames, not '") + value + "'";
                return false;
            }
        } else {
            settings.outputPath = value;
        }
    }
    // Tested after the loop, so the order of the two options doesn't matter; a note still at -1
    // means --note was not given.
    if (!settings.midiPath.empty() && settings.note >= 0) {
        error = "--midi and --note exclude each other";
        return false;
    }
    if (settings.outputPath.empty()) {
        error = "no output file (-o OUT.wav)";
        return false;
    }
    return true;
}

const OfflinePart* demoPhraseParts()
{
    static const OfflinePart parts[4] = {
        {0, kDemoSineKeys, 0},
        {0, kDemoSawStrings, 1},
        {0, kDemoWavePad, 2},
        {0, kDemoAnalogBass, 3},
    };
    return parts;
}

const std::vector<DemoPhraseNote>& demoPhraseNotes()
{
    static const std::vector<DemoPhraseNote> notes = [] {
        std::vector<DemoPhraseNote> n;
        // Solos: A4, A3, E4, A2.
        for (const DemoSolo& s : demoPhraseSolos())
            n.push_back({s.part, s.key, 100, s.start, s.end - s.start});
        // Then all four together: Am, F, C, G at 120 bpm, a bar each.
        const double start = 5.2;
        const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
        const int bass[4] = {45, 41, 48, 43};
        const int melody[16] = {76, 74, 72, 74, 72, 69, 72, 77, 76, 72, 67, 72, 74, 71, 67, 74};
        for (int bar = 0; bar < 4; ++bar) {
            // A bar is four beats of 0.5 s. The first starts 0.3 s after the last solo ends at 4.9
            // s, and the fourth at 11.2 s.
            const double t = start + 2.0 * bar;
            for (int k : chords[bar]) {
                // Held for 1.9 s of the 2 s bar: keys 57 and 60 are in both of the first two
                // chords, and the gap puts their note-offs before the next note-ons on the same
                // channel.
                n.push_back({1, k, 80, t, 1.9});
                n.push_back({2, k + 12, 70, t, 1.9});
            }
            n.push_back({3, bass[bar], 110, t, 0.9});
            n.push_back({3, bass[bar] + 12, 100, t + 1.0, 0.4});
            n.push_back({3, bass[bar], 100, t + 1.5, 0.4});
            for (int q = 0; q < 4; ++q)
                n.push_back({0, melody[4 * bar + q], 96, t + 0.5 * q, 0.45});
        }
        return n;
    }();
    return notes;
}

const std::vector<DemoSolo>& demoPhraseSolos()
{
    // demoPhraseNotes plays its opening notes from these times, so a solo moved here moves in the
    // phrase too. The last one has to end before 5.2 s, where the other parts join in.
    static const std::vector<DemoSolo> solos = {
        {0, 69, 0.0, 1.0},
        {1, 57, 1.3, 2.3},
        {2, 64, 2.6, 3.6},
        {3, 45, 3.9, 4.9},
    };
    return solos;
}

std::vector<MidiFileEvent> demoPhraseEvents()
{
    std::vector<MidiFileEvent> events;
    const OfflinePart* parts = demoPhraseParts();
    for (const DemoPhraseNote& n : demoPhraseNotes()) {
        const auto channel = static_cast<std::uint8_t>(parts[n.part].channel);
        MidiFileEvent on;
        on.seconds = n.start;
        on.message.status = static_cast<std::uint8_t>(MidiMessage::NoteOn | channel);
        on.message.data1 = static_cast<std::uint8_t>(n.key);
        on.message.data2 = static_cast<std::uint8_t>(n.velocity);
        MidiFileEvent off = on;
        off.seconds = n.start + n.length;
        off.message.status = static_cast<std::uint8_t>(MidiMessage::NoteOff | channel);
        off.message.data2 = 64;
        events.push_back(on);
        events.push_back(off);
    }
    // Each note-off was added right behind its note-on, although other notes start in between. The
    // stable sort keeps events of equal time, such as the note-ons of a chord, in the order they
    // were added.
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.seconds < b.seconds; });
    return events;
}

std::vector<MidiFileEvent> singleNoteEvents(int key, int channel)
{
    MidiFileEvent on;
    // The masks keep the channel within the low four bits of the status byte and the key below
    // 128: channel 16 becomes 0, and so does key 128.
    on.message.status = static_cast<std::uint8_t>(MidiMessage::NoteOn | (channel & 15));
    on.message.data1 = static_cast<std::uint8_t>(key & 127);
    on.message.data2 = kOfflineNoteVelocity;
    MidiFileEvent off = on;
    off.seconds = kOfflineNoteSeconds;
    off.message.status = static_cast<std::uint8_t>(MidiMessage::NoteOff | (channel & 15));
    off.message.data2 = 64;
    return {on, off};
}

std::vector<OfflineEvent> toFrames(const std::vector<MidiFileEvent>& events, double sampleRate)
{
    std::vector<OfflineEvent> out;
    out.reserve(events.size());
    for (const MidiFileEvent& e : events) {
        OfflineEvent f;
        // Rounds to the nearest frame, so 1.3 s at 48000 Hz is frame 62400; a negative time is
        // moved to frame 0.
        f.frame = std::max<std::int64_t>(0, std::llround(e.seconds * sampleRate));
        if (e.sysex.empty()) {
            f.bytes = {e.message.status, e.message.data1, e.message.data2, 0};
        } else {
            f.bytes = e.sysex;
            f.bytes.resize(e.sysex.size() + kSysexPadding, 0);
        }
        out.push_back(std::move(f));
    }
    // Events that share a frame keep their incoming order, so a note-off listed before a note-on
    // of the same key still comes first.
    std::stable_sort(out.begin(), out.end(),
                     [](const OfflineEvent& a, const OfflineEvent& b) { return a.frame < b.frame; });
    return out;
}

std::vector<float> renderOffline(kivPlugin::IDSPInterface& dsp, kzStreamInfo& info,
                                 const std::vector<OfflineEvent>& events, std::int64_t frames,
                                 const OfflineProgress& progress)
{
    // At least 1, because the outer loop advances by block and would never end with 0.
    const int block = std::max(1, info.getMaxBlockSize());
    std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(0, frames)) * 2);
    std::vector<float> left(static_cast<std::size_t>(block));
    std::vector<float> right(static_cast<std::size_t>(block));
    float* channels[2] = {left.data(), right.data()};

    info.setSongPosition(0.0);
    info.setPlaying(true);
    dsp.updateTimeInfo(kivPlugin::IDSPInterface::kTransportStarted | kivPlugin::IDSPInterface::kTempoChanged |
                           kivPlugin::IDSPInterface::kPositionJumped,
                       0.0);
    std::size_t next = 0;
    for (std::int64_t start = 0; start < frames; start += block) {
        const int n = static_cast<int>(std::min<std::int64_t>(block, frames - start));
        int offset = 0;
        while (offset < n) {
            // Hands over everything due by the current offset. Positions stay below frames, so an
            // event at or after frames is never sent; the caller has to ask for enough frames to
            // cover the last one.
            while (next < events.size() && events[next].frame <= start + offset)
                dsp.midiEvent(events[next++].message());
            int until = n;
            // The next event now lies beyond start + offset, so until exceeds offset and the loop
            // moves on. With a block of 512 starting at frame 512, an event at frame 700 splits it
            // into 188 frames at offset 0 and 324 at offset 188.
            if (next < events.size() && events[next].frame < start + n)
                until = static_cast<int>(events[next].frame - start);
            // Set anew for each piece, since process gets its address and could change it.
            std::uint32_t flags = kivPlugin::IDSPInterface::kClearOutputs;
            dsp.process(nullptr, channels, until - offset, &flags, offset);
            offset = until;
        }
        float* to = out.data() + 2 * start;
        for (int i = 0; i < n; ++i) {
            to[2 * i] = left[static_cast<std::size_t>(i)];
            to[2 * i + 1] = right[static_cast<std::size_t>(i)];
        }
        // The song position moves once per block, after all its pieces; n is smaller than block in
        // a last, partial one.
        info.advance(n);
        dsp.idle();
        if (progress)
            progress(start + n, frames);
    }
    return out;
}

} // namespace ormel2test
