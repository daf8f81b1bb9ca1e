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
        {0, kDemoJustSine, 2},
        {0, kDemoSawStrings, 3},
    };
    return parts;
}

OfflineEffects demoPhraseEffects()
{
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
    std::stable_sort(events.begin(), events.end(),
        [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.seconds < b.seconds; });
    return events;
}

std::vector<MidiFileEvent> singleNoteEvents(int key, int channel)
{
    MidiFileEvent on;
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
        f.frame = std::max<std::int64_t>(0, std::llround(e.seconds * sampleRate));
        if (e.sysex.empty()) {
            f.bytes = {e.message.status, e.message.data1, e.message.data2, 0};
        } else {
            f.bytes = e.sysex;
            f.bytes.resize(e.sysex.size() + kSysexPadding, 0);
        }
        out.push_back(std::move(f));
    }
    std::stable_sort(
        out.begin(), out.end(), [](const OfflineEvent& a, const OfflineEvent& b) { return a.frame < b.frame; });
    return out;
}

} // namespace ormel2test
