/*
 * Holds the demo performance as fixed tables and turns it into MIDI events in seconds, then into
 * messages stamped with render frames. The solo table supplies the opening notes of the phrase,
 * and each note names its part by index, which demoPhraseEvents looks up in the part table to find
 * the channel. The tables are function-local statics, built on first call and shared by later
 * callers. toFrames is the last step and takes the phrase or the single note alike.
 */
#include "tools/common/DemoPhrase.h"

#include "fx/FX.h"
#include "tools/common/DemoContent.h"

#include <algorithm>
#include <cmath>

namespace ormel2test {

namespace {

// The longest message a reader may take: the 2-byte scale tuning form
// (8 header bytes and 24 data bytes) and its end byte.
constexpr std::size_t kSysexPadding = 36;

} // namespace

const OfflinePart* demoPhraseParts()
{
    static const OfflinePart parts[4] = {
        {0, kDemoSineKeys, 0},
        {0, kDemoSawStrings, 1},
        {0, kDemoArpKeys, 2}, // arpeggiates its chords
        {0, kDemoSawStrings, 3},
    };
    return parts;
}

OfflineEffects demoPhraseEffects()
{
    // A type without a preset gives -1, which OfflineEffects reads as the instrument's own choice,
    // so no check is needed here.
    return {effectPresetNumber(kFxTypeHallRev), effectPresetNumber(kFxTypeStereoDel)};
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
            // Bars last 2 s, so bar 3 starts at 11.2 s. Every length below stops short of the next
            // onset in its part, so a repeated key is released before it is struck again.
            const double t = start + 2.0 * bar;
            for (int k : chords[bar]) {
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
    for (const DemoPhraseNote& n : demoPhraseNotes())
        appendNote(events, parts[n.part].channel, n.key, n.velocity, n.start, n.length);
    // Within a bar the bass at t + 1.5 is listed ahead of the melody at t, so the list is not in
    // time order until sorted.
    sortByTime(events);
    return events;
}

std::vector<MidiFileEvent> singleNoteEvents(int key, int channel)
{
    std::vector<MidiFileEvent> events;
    // The mask wraps the key into the MIDI data range: 128 becomes 0.
    appendNote(events, channel, key & 127, kOfflineNoteVelocity, 0.0, kOfflineNoteSeconds);
    return events;
}

std::vector<OfflineEvent> toFrames(const std::vector<MidiFileEvent>& events, double sampleRate)
{
    std::vector<OfflineEvent> out;
    out.reserve(events.size());
    for (const MidiFileEvent& e : events) {
        OfflineEvent f;
        f.frame = std::max<std::int64_t>(0, std::llround(e.seconds * sampleRate));
        if (e.sysex.empty()) {
            f.bytes = {e.message.status, e.message.data1, e.message.data2, 0};
        } else {
            f.bytes = e.sysex;
            // The zeros count towards the vector's size, so bytes.size() is 36 more than the
            // length of the message.
            f.bytes.resize(e.sysex.size() + kSysexPadding, 0);
        }
        out.push_back(std::move(f));
    }
    // Rounding can put events with different times on one frame; a stable sort keeps their
    // incoming order there, so a note's end and the next start do not swap.
    std::stable_sort(
        out.begin(), out.end(), [](const OfflineEvent& a, const OfflineEvent& b) { return a.frame < b.frame; });
    return out;
}

} // namespace ormel2test
