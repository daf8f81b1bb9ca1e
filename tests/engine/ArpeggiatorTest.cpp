// The arpeggiator and phrase player, driven as the root DSP's block loop
// drives them: notes and timings at 44.1 kHz.
#include "engine/part/KZStrata.h"
#include "engine/part/KZStrataArp.h"
#include "engine/util/KZStrataLaws.h"
#include "support/StrataPartRig.h"
#include "tools/common/AllocationCounter.h"
#include "tools/common/ContentItems.h"
#include "tools/common/DemoContent.h"
#include "tools/common/PatchRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

using ormel2test::PhraseEvent;

constexpr double kRate = 44100.0;

// The normalised value that selects setting v of a parameter with the given
// maximum (v = trunc((maximum + 0.9) x)).
float select(int v, int maximum)
{
    // The half aims at the middle of a setting, so float rounding cannot tip it into a neighbour.
    // For v = 16 and a maximum of 20, x is 16.5 / 20.9 = 0.789, which times 20.9 is 16.5 and
    // truncates to 16. The top setting gives 20.5 / 20.9 = 0.981 and so stays below 1.
    return (static_cast<float>(v) + 0.5f) / (static_cast<float>(maximum) + 0.9f);
}

std::vector<std::uint8_t> unsignedBytes(const ormel2test::Bytes& b)
{
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

// Indices among the 21 rate settings. A sixteenth step lasts 0.25 beats and an eighth 0.5; index
// 20 is 1/64.
enum Rate : int { kRateEighth = 13, kRateSixteenth = 16 };

struct Event {
    double frame; // where the loop hands it to the part
    int status;
    int data1;
    int data2;
};

// One arpeggiator at 44.1 kHz and a tempo, fed notes and rendered in blocks.
struct ArpRun {
    // Starts with sixteenth steps and a gate of one half, so a plain step lasts 0.25 beats and its
    // note 0.125. The timings expected below build on these settings.
    explicit ArpRun(double tempo = 120.0)
        : tempo(tempo)
    {
        arp.setSampleRate(static_cast<float>(kRate), tempo);
        arp.setTempo(tempo, 0.0, 1);
        arp.setParameter(KZStrataArp::kOn, 1.0f);
        arp.setParameter(KZStrataArp::kRate, select(kRateSixteenth, 20));
        arp.setParameter(KZStrataArp::kGate, 0.5f);
    }

    void set(int index, float x) { arp.setParameter(index, x); }
    void mode(int m) { set(KZStrataArp::kMode, select(m, 15)); }
    // Returns what noteInput() answers: true when the arpeggiator keeps the key to itself, false
    // when the key is to sound as well.
    bool key(int note, int velocity = 100)
    {
        const MidiMessage m{
            MidiMessage::NoteOn, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity), 0};
        return arp.noteInput(&m);
    }
    bool release(int note)
    {
        const MidiMessage m{MidiMessage::NoteOff, static_cast<std::uint8_t>(note), 0, 0};
        return arp.noteInput(&m);
    }

    // The root DSP's loop over frames in blocks of block frames.
    void run(int frames, int block = 512)
    {
        // Positions are counted in beats: at tempo 120 a beat has 22050 frames. Each block's
        // position is worked out from the total frame count instead of being summed up, so the
        // block size adds no drift.
        const double beatsPerSample = tempo / 60.0 / kRate;
        for (int done = 0; done < frames;) {
            const int n = std::min(block, frames - done);
            const double position = frame * beatsPerSample;
            int offset = 0;
            MidiMessage e;
            // processBlock() returns the distance to the next event, and a distance that reaches
            // the end of the block means no event is left in it. It may return 0 repeatedly, as
            // for the notes of a chord. The limit of 256 events keeps a faulty run from hanging
            // the test; the block then ends there.
            for (int events = 0; events < 256; ++events) {
                const int k = arp.processBlock(n - offset, position + offset * beatsPerSample, &e);
                if (k >= n - offset)
                    break;
                offset += k;
                // offset has already been moved forward, so the event is stored with its absolute
                // frame.
                events_.push_back({static_cast<double>(frame + offset), e.status, e.data1, e.data2});
            }
            frame += n;
            done += n;
        }
    }

    // A note-on with velocity 0 means note-off in MIDI and is left out here. lengthOf() and
    // balanced() accept just status 0x80 as the end of a note.
    std::vector<Event> noteOns() const
    {
        std::vector<Event> on;
        for (const Event& e : events_)
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
                on.push_back(e);
        return on;
    }
    std::vector<int> notes() const
    {
        std::vector<int> n;
        for (const Event& e : noteOns())
            n.push_back(e.data1);
        return n;
    }
    // The note-off that ends the note-on at index i of events_.
    double lengthOf(const Event& on) const
    {
        // Takes the first note-off of the same key at or after the note-on. If two notes of one
        // key overlapped, the earlier end would be measured for both. -1 stands for a note that
        // has not ended.
        for (const Event& e : events_)
            if (e.frame >= on.frame && (e.status & 0xF0) == 0x80 && e.data1 == on.data1)
                return e.frame - on.frame;
        return -1.0;
    }
    // Every note-on has its note-off.
    bool balanced() const
    {
        // Counts starts minus ends per key over the whole run. Channels are ignored, and a surplus
        // of note-offs fails as much as a note left open.
        std::map<int, int> open;
        for (const Event& e : events_) {
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
                ++open[e.data1];
            else if ((e.status & 0xF0) == 0x80)
                --open[e.data1];
        }
        for (const auto& [note, count] : open)
            if (count != 0)
                return false;
        return true;
    }

    double tempo;
    KZStrataArp arp;
    std::int64_t frame = 0;
    std::vector<Event> events_;
};

std::vector<int> first(const std::vector<int>& v, std::size_t n)
{
    // Limited by the vector's own size, so a run with too few notes fails the comparison instead
    // of reading past the end.
    return std::vector<int>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
}

TEST(Arpeggiator, UpAtASixteenthPlaysEvery5512AndAHalfSamples)
{
    ArpRun r;
    for (int k : {60, 64, 67})
        EXPECT_TRUE(r.key(k));
    // One second is two beats and so eight steps. By the spacing checked below, the last note
    // starts near frame 38610 and ends near 41388, so the run holds a note-off for each of them.
    r.run(44100);
    const std::vector<Event> on = r.noteOns();
    ASSERT_GE(on.size(), 7u);
    EXPECT_EQ(first(r.notes(), 7), (std::vector<int>{60, 64, 67, 60, 64, 67, 60}));
    // 0.25 beats at 22050 samples per beat; notes of 0.125 + 0.001 beats.
    for (std::size_t i = 0; i < on.size(); ++i) {
        EXPECT_NEAR(on[i].frame - on[0].frame, 5512.5 * static_cast<double>(i), 1.0) << i;
        EXPECT_NEAR(r.lengthOf(on[i]), 0.126 * 22050.0, 1.0) << i;
    }
    // The first step falls a thousandth of a beat after the key, about 22 frames.
    EXPECT_NEAR(on[0].frame, 0.001 * 22050.0, 1.0);
}

TEST(Arpeggiator, OrdersOfTheHeldNotes)
{
    struct Case {
        const char* name;
        int mode;
        int octaves;
        std::vector<int> played;
        std::vector<int> expected;
    };
    // Up and down plays the top and bottom notes once per turn: 60 64 72 76 72 64, then 60 again.
    // Two octaves repeat the held keys twelve semitones higher before the pattern turns or
    // restarts.
    const Case cases[] = {
        {"up, two octaves", KZStrataArp::kModeUp, 2, {60, 64}, {60, 64, 72, 76, 60, 64}},
        {"up and down, two octaves", KZStrataArp::kModeUpDown, 2, {60, 64}, {60, 64, 72, 76, 72, 64, 60, 64, 72}},
        {"down, two octaves", KZStrataArp::kModeDown, 2, {60, 64}, {76, 72, 64, 60, 76}},
        {"as played", KZStrataArp::kModeAsPlayed, 1, {67, 60, 64}, {67, 60, 64, 67}},
        {"up sorts the keys", KZStrataArp::kModeUp, 1, {67, 60, 64}, {60, 64, 67, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArpRun r;
        r.mode(c.mode);
        // The four settings 0 to 3 stand for one to four octaves, hence the 1 taken off.
        r.set(KZStrataArp::kOctaves, select(c.octaves - 1, 3));
        for (int k : c.played)
            r.key(k);
        // The extra 100 frames can let one more note begin, since the next step is due 22 frames
        // after the counted ones. first() cuts it off.
        r.run(5512 * static_cast<int>(c.expected.size()) + 100);
        EXPECT_EQ(first(r.notes(), c.expected.size()), c.expected);
    }
}

TEST(Arpeggiator, SwingDelaysOddStepsByAThirdOfAStep)
{
    ArpRun r;
    r.set(KZStrataArp::kSwing, 1.0f);
    r.key(60);
    r.key(64);
    r.run(44100);
    const std::vector<Event> on = r.noteOns();
    ASSERT_GE(on.size(), 6u);
    const double step = 5512.5;
    const double gate = 0.125 * 22050.0;
    for (std::size_t i = 0; i < 6; ++i) {
        const bool odd = (i & 1) != 0;
        // Odd steps come 5512.5 / 3 = 1837.5 frames late. An even note then lasts 2756.25 * 4/3
        // plus 29.4, about 3704 frames, and an odd one 2756.25 * 2/3 plus 14.7, about 1852. The
        // small part is the usual thousandth of a beat, stretched by the same factor.
        EXPECT_NEAR(on[i].frame - on[0].frame, step * static_cast<double>(i) + (odd ? step / 3.0 : 0.0), 1.0) << i;
        // Even notes are longer by a third of the gate, odd ones shorter.
        EXPECT_NEAR(
            r.lengthOf(on[i]), gate * (odd ? 2.0 / 3.0 : 4.0 / 3.0) + 22.05 * (odd ? 2.0 / 3.0 : 4.0 / 3.0), 2.0)
            << i;
    }
}

// A key a tenth of a beat in: "First Note" starts at once, "Beat Sync" on
// the next line of the step grid.
TEST(Arpeggiator, TriggerModesPlaceTheFirstStep)
{
    for (int trigger : {KZStrataArp::kFirstNote, KZStrataArp::kBeatSync}) {
        ArpRun r;
        r.set(KZStrataArp::kTrigger, select(trigger, 7));
        r.run(2205); // 0.1 beats
        r.key(60);
        r.run(8000);
        ASSERT_FALSE(r.noteOns().empty());
        // The sixteenth grid has its next line at 0.25 beats, so a synced start comes near frame
        // 5535. An immediate one comes near 2227, a thousandth of a beat after the key at 2205.
        const double expected = trigger == KZStrataArp::kBeatSync ? 0.251 * 22050.0 : 0.101 * 22050.0;
        EXPECT_NEAR(r.noteOns()[0].frame, expected, 1.0) << trigger;
    }
}

// A rate change while running: the steps that follow keep the new length.
TEST(Arpeggiator, ARateChangeWhileRunningMovesToTheNewGrid)
{
    ArpRun r;
    r.key(60);
    r.key(64);
    // Four notes begin before the change, near frames 22, 5535, 11047 and 16560, as the run stops
    // at 16636. The fifth, on[4], is the first on the new rate, so the gaps are checked from
    // on[5].
    r.run(5512 * 3 + 100);
    r.set(KZStrataArp::kRate, select(kRateEighth, 20));
    r.run(44100 * 2);
    const std::vector<Event> on = r.noteOns();
    ASSERT_GE(on.size(), 8u);
    for (std::size_t i = 5; i < on.size(); ++i)
        EXPECT_NEAR(on[i].frame - on[i - 1].frame, 11025.0, 1.0) << i;
}

TEST(Arpeggiator, ScaleRootCRaisesTheNotesOffTheScale)
{
    ArpRun r;
    r.set(KZStrataArp::kScaleRoot, select(1, 12)); // root C
    r.key(61); // C sharp
    r.run(6000);
    ASSERT_FALSE(r.notes().empty());
    // C sharp goes up to D and not down to C.
    EXPECT_EQ(r.notes()[0], 62);
}

TEST(Arpeggiator, SeventeenKeysReleasedLeaveNothingHeldOrSounding)
{
    ArpRun r;
    r.set(KZStrataArp::kGate, 1.0f);
    // The keys are 40, 42 and so on up to 72. The list holds sixteen, so the seventeenth, 72,
    // finds no room.
    for (int k = 0; k < 17; ++k)
        r.key(40 + 2 * k);
    EXPECT_EQ(r.arp.heldCount(), 16);
    r.run(20000);
    // The key that found no room counts nothing when it goes.
    r.release(40 + 2 * 16);
    EXPECT_EQ(r.arp.heldCount(), 16);
    for (int k = 0; k < 16; ++k)
        r.release(40 + 2 * k);
    EXPECT_EQ(r.arp.heldCount(), 0);
    r.run(2048);
    // The gate is fully open, so it is the release of the last key, not the end of a step, that
    // has to silence the notes.
    EXPECT_EQ(r.arp.soundingCount(), 0);
    EXPECT_FALSE(r.arp.running());
    EXPECT_TRUE(r.balanced());
    ASSERT_FALSE(r.events_.empty());
    // The whole status byte is compared, so the controller comes on the first channel. It follows
    // the last note-off, as nothing is sent after it.
    EXPECT_EQ(r.events_.back().status, 0xB0); // the stop's controller 11
    EXPECT_EQ(r.events_.back().data1, 11);
}

TEST(Arpeggiator, LatchKeepsThePatternAndTheNextKeyReplacesIt)
{
    ArpRun r;
    r.set(KZStrataArp::kLatch, 1.0f);
    r.key(60);
    r.key(64);
    // Both keys are up before the first frame is rendered, so the pattern plays from the latch
    // alone.
    r.release(60);
    r.release(64);
    r.run(5512 * 4 + 100);
    EXPECT_EQ(first(r.notes(), 4), (std::vector<int>{60, 64, 60, 64}));
    r.key(67);
    r.run(5512 * 3);
    const std::vector<int> notes = r.notes();
    ASSERT_GE(notes.size(), 6u);
    // Just the last two notes are checked, so the test does not fix the step at which the new key
    // takes over.
    EXPECT_EQ(notes[notes.size() - 1], 67);
    EXPECT_EQ(notes[notes.size() - 2], 67);
}

// No tempo, block size or stored value keeps the loop from finishing, and
// every note that starts also ends.
TEST(Arpeggiator, EveryTempoAndBlockSizeTerminates)
{
    for (int tempo = 1; tempo <= 999; ++tempo) {
        ArpRun r(tempo);
        r.set(KZStrataArp::kRate, select(20, 20)); // 1/64
        for (int k : {60, 64, 67})
            r.key(k);
        // At tempo 1 a beat has 2646000 frames, and the first note, a thousandth of a beat in,
        // starts near frame 2646, still within the 4096. A block of 333 does not divide 4096, so
        // the last block is a short one of 100 frames.
        r.run(4096, 333);
        for (int k : {60, 64, 67})
            r.release(k);
        r.run(1024, 333);
        ASSERT_TRUE(r.balanced()) << tempo;
        ASSERT_EQ(r.arp.soundingCount(), 0) << tempo;
    }
    for (int block = 1; block <= 1536; ++block) {
        ArpRun r(999.0);
        r.set(KZStrataArp::kRate, select(20, 20));
        r.key(60);
        r.key(72);
        r.run(3000, block);
        ASSERT_GE(r.noteOns().size(), 15u) << block; // one step every 165.5 frames
        r.release(60);
        r.release(72);
        // At least one full block passes after the release whatever the block size, plus 400
        // frames for the rest.
        r.run(block + 400, block);
        ASSERT_TRUE(r.balanced()) << block;
    }
    // Tempos the host should never send are ignored; a jump far ahead resumes there.
    ArpRun r;
    r.key(60);
    for (double bad : {0.0, -5.0, std::nan(""), HUGE_VAL})
        r.arp.setTempo(bad, 0.0, 1);
    r.run(6000);
    // At 120 the notes fall near frames 22 and 5535, so exactly two fit into 6000. A tempo taken
    // over from the list would shift that count.
    EXPECT_EQ(r.noteOns().size(), 2u);
    MidiMessage e;
    int calls = 0;
    // A player that caught up on the steps between beat 0 and beat 1e12 would return here
    // endlessly. The limit of 1000 calls ends the loop in that case, and the check below then
    // fails.
    for (int frames = 0; frames < 512 && calls < 1000; ++calls)
        frames += r.arp.processBlock(512 - frames, 1e12 + frames / 22050.0, &e);
    EXPECT_LT(calls, 300);
}

// ---- Phrases ----

struct PhraseRun : ArpRun {
    PhraseRun(float length, const std::vector<PhraseEvent>& events)
        : block(unsignedBytes(ormel2test::userBlock(withPhrase(length, events))))
    {
        start();
    }
    explicit PhraseRun(std::vector<std::uint8_t> bytes)
        : block(std::move(bytes))
    {
        start();
    }
    void start()
    {
        mode(KZStrataArp::kModePhrase);
        // The arpeggiator is given a bare pointer with no size. The bytes therefore stay in the
        // block member, which is filled before start() runs and lives as long as the run.
        arp.setPendingPhrase(block.data());
        // One frame of processing puts the phrase in place, so tests can ask hasPhrase() or press
        // keys straight after construction. Keys pressed next arrive at frame 1, which shifts the
        // expected times by one frame.
        run(1);
    }
    static ormel2test::UserBlock withPhrase(float length, const std::vector<PhraseEvent>& events)
    {
        ormel2test::UserBlock b;
        b.phrase = ormel2test::phraseRecord(length, events);
        return b;
    }
    std::vector<std::uint8_t> block;
};

// Events one phrase unit (a beat at 1/16) apart.
std::vector<PhraseEvent> beats(const std::vector<std::pair<int, int>>& notes, int status = 0x9E)
{
    std::vector<PhraseEvent> events;
    // Fields are start, length, status, two data bytes and a flag. Notes last half a unit, so with
    // this spacing one ends before the next event begins.
    for (std::size_t i = 0; i < notes.size(); ++i)
        events.push_back({static_cast<double>(i), 0.5, static_cast<std::uint8_t>(status),
            static_cast<std::uint8_t>(notes[i].first), static_cast<std::uint8_t>(notes[i].second), 0});
    return events;
}

// 56 doubles, 60 plays, a channel-10 note, 60 again.
std::vector<PhraseEvent> doublingEnded()
{
    std::vector<PhraseEvent> events = beats({{56, 76}, {60, 64}, {50, 64}, {60, 64}});
    // Turns the third event into a 0x99 note, the nibble that ends the doubling without a 57.
    events[2].status = 0x99;
    return events;
}

TEST(PhrasePlayer, NoteSourcesAndCommands)
{
    struct Case {
        const char* name;
        std::vector<int> held;
        std::vector<PhraseEvent> events;
        std::vector<int> expected;
    };
    const std::vector<int> cMajor{60, 64, 67};
    // With 60 as the lowest held key, data 1 acts as a distance from 60: under 0x9A a 67 gives 60
    // + 7 = 67, and under 0x90 a 62 moves the held keys up by 2 to 62, 66 and 69. Under 0x9E a 60
    // sounds the current chord note, while values such as 48, 50, 54 or 58 choose or shift that
    // note and are silent, so eight events of command and note pairs give four notes.
    const Case cases[] = {
        {"0x9A plays the lowest key transposed", cMajor, beats({{67, 64}}, 0x9A), {67}},
        {"0x99 plays data 1 itself", cMajor, beats({{50, 64}}, 0x99), {50}},
        {"0x90 moves every held key", cMajor, beats({{62, 64}}, 0x90), {62, 66, 69}},
        {"command 48 over three keys walks 0 0 0 0", cMajor,
            beats({{48, 64}, {60, 64}, {48, 64}, {60, 64}, {48, 64}, {60, 64}, {48, 64}, {60, 64}}), {60, 60, 60, 60}},
        {"command 50 over four keys walks 1 2 1 2", {60, 64, 67, 71},
            beats({{50, 64}, {60, 64}, {50, 64}, {60, 64}, {50, 64}, {60, 64}, {50, 64}, {60, 64}}), {64, 67, 64, 67}},
        {"56 with 76 doubles an octave up until 57", cMajor,
            beats({{56, 76}, {60, 64}, {40, 64}, {60, 64}, {57, 64}, {60, 64}}), {60, 72, 64, 76, 64}},
        {"a note event of another nibble ends the doubling", cMajor, doublingEnded(), {60, 72, 50, 60}},
        {"74 plays the whole chord", cMajor, beats({{74, 64}}), {60, 64, 67}},
        {"bounce walks up and back", cMajor,
            beats({{60, 64}, {58, 64}, {60, 64}, {58, 64}, {60, 64}, {58, 64}, {60, 64}, {58, 64}, {60, 64}}),
            {60, 64, 67, 64, 60}},
        {"octave up shifts the chord notes", cMajor, beats({{54, 64}, {60, 64}}), {72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The phrase plays once: a loop as long as its events.
        PhraseRun r(static_cast<float>(c.events.size()), c.events);
        for (int k : c.held)
            r.key(k);
        // The 0x9E events count in both orders of the note-on list.
        r.run(static_cast<int>(22050 * c.events.size()) - 1000);
        std::vector<int> notes = r.notes();
        EXPECT_EQ(notes, c.expected);
    }
}

// The whole chord of sixteen keys, doubled, every quarter unit for four
// units: the sounding list is bounded and every note-on still gets its
// note-off.
TEST(PhrasePlayer, OverlappingNotesNeverLoseANoteOff)
{
    // Switches the doubling on first, so each of the fifteen chords asks for 32 notes. Chords
    // start every quarter unit but last four units, far more than the sounding list can hold at
    // once.
    std::vector<PhraseEvent> events{{0.0, 0.1, 0x9E, 56, 76, 0}};
    for (int k = 1; k < 16; ++k)
        events.push_back({0.25 * k, 4.0, 0x9E, 74, 64, 0});
    PhraseRun r(4.0f, events);
    // Keys three semitones apart, doubled by twelve, fall on the note numbers of other held keys:
    // 40 + 12 is 52, which is also 40 + 3 * 4. The counts in balanced() therefore have to work out
    // for shared notes too.
    for (int k = 0; k < 16; ++k)
        r.key(40 + 3 * k);
    // 176400 frames are eight beats, two passes of the phrase, in blocks whose size does not line
    // up with the events.
    r.run(44100 * 4, 97);
    EXPECT_EQ(r.arp.soundingCount(), KZStrataArp::kSoundingCapacity);
    for (int k = 0; k < 16; ++k)
        r.release(40 + 3 * k);
    r.run(4000, 97);
    EXPECT_GT(r.noteOns().size(), 32u * 15u);
    EXPECT_EQ(r.arp.soundingCount(), 0);
    EXPECT_TRUE(r.balanced());
}

TEST(PhrasePlayer, RateEighthPlaysAtHalfSpeed)
{
    for (int rate : {kRateSixteenth, kRateEighth}) {
        PhraseRun r(2.0f, beats({{60, 64}, {60, 64}}));
        r.set(KZStrataArp::kRate, select(rate, 20));
        r.key(60);
        r.run(44100 * 4);
        const std::vector<Event> on = r.noteOns();
        ASSERT_GE(on.size(), 3u);
        // A phrase unit is one beat at a sixteenth and two beats at an eighth. Note lengths
        // stretch with it, and on[2] is already the first event of the second pass, so the loop
        // point keeps the same spacing.
        const double unit = rate == kRateSixteenth ? 22050.0 : 44100.0;
        EXPECT_NEAR(on[1].frame - on[0].frame, unit, 1.0) << rate;
        EXPECT_NEAR(on[2].frame - on[1].frame, unit, 1.0) << rate;
        EXPECT_NEAR(r.lengthOf(on[0]), 0.5 * unit, 1.0) << rate;
    }
}

TEST(PhrasePlayer, PassThroughFlagLetsThePlayedKeysSound)
{
    std::vector<PhraseEvent> events = beats({{60, 64}});
    PhraseRun plain(1.0f, events);
    EXPECT_TRUE(plain.arp.hasPhrase());
    EXPECT_EQ(plain.arp.phraseEventCount(), 1);
    EXPECT_TRUE(plain.key(60));

    // The flag sits on an event, but it decides for the whole phrase whether keys are kept back.
    events[0].flag = 1;
    PhraseRun through(1.0f, events);
    EXPECT_FALSE(through.key(60));
}

// Records that do not fit or make no sense: nothing hangs, nothing is read
// past the block (which ends where the record says, for the sanitizers),
// nothing is written into it.
TEST(PhrasePlayer, BadRecordsNeitherHangNorOverReadNorAreWritten)
{
    // Builds a well-formed block with the given number of real events, then overwrites the count
    // stored four bytes into the phrase record. The claimed and the actual count can differ this
    // way while the block keeps its true size.
    auto record = [](float length, std::int32_t count, int events, double start) {
        std::vector<PhraseEvent> list;
        for (int k = 0; k < events; ++k)
            list.push_back({start * k, 0.5, 0x9E, 60, 64, 0});
        ormel2test::UserBlock b;
        b.phrase = ormel2test::phraseRecord(length, list);
        std::vector<std::uint8_t> bytes = unsignedBytes(ormel2test::userBlock(b));
        std::memcpy(bytes.data() + KZStrataArp::kPhraseOffset + 4, &count, sizeof count);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool plays;
    };
    // A length that is not positive or not a number rejects the record, as do a negative count and
    // one over 1000. A count of 40 over two real events still plays what is there. With a start of
    // 1e300 the first event stays at 0, since it is multiplied by k = 0, and so can play.
    const Case cases[] = {
        {"length 0", record(0.0f, 2, 2, 0.5), false},
        {"negative length", record(-4.0f, 2, 2, 0.5), false},
        {"length not a number", record(std::nanf(""), 2, 2, 0.5), false},
        {"count past the item", record(4.0f, 40, 2, 1.0), true},
        {"count over 1000", record(4.0f, 5000, 2, 1.0), false},
        {"negative count", record(4.0f, -3, 2, 1.0), false},
        {"events at non-numbers", record(4.0f, 2, 2, std::nan("")), true},
        {"events far beyond the length", record(1.0f, 3, 3, 1e300), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> before = c.bytes;
        // The run works on its own copy of the bytes, and that copy is what is compared with
        // before.
        PhraseRun r(c.bytes);
        r.key(60);
        r.key(64);
        r.run(44100 * 3, 256);
        r.release(60);
        r.release(64);
        r.run(4096, 256);
        EXPECT_EQ(r.block, before);
        EXPECT_EQ(!r.noteOns().empty(), c.plays);
        // Three seconds are six beats, so even the one-unit phrase passes just six times; a
        // hundred notes would mean a runaway loop.
        EXPECT_LT(r.noteOns().size(), 100u);
        EXPECT_TRUE(r.balanced());
    }
}

// A phrase handed over while running goes on at the same place in the new
// one and lets go of the old notes at its first note event.
TEST(PhrasePlayer, ANewPhraseWhileRunningContinuesInPlace)
{
    PhraseRun r(4.0f, {{0.0, 4.0, 0x9A, 60, 64, 0}});
    r.key(60);
    // The handover falls between the events at beats 1 and 2 of the new phrase. The two that
    // already lie behind, both 72, must not be played later.
    r.run(33075); // 1.5 beats
    ASSERT_EQ(r.notes(), std::vector<int>{60});
    // Kept in a local until the end of the test, because the arpeggiator gets just a pointer to
    // it.
    const std::vector<std::uint8_t> next = unsignedBytes(ormel2test::userBlock(PhraseRun::withPhrase(4.0f,
        {{0.0, 0.5, 0x9A, 72, 64, 0}, {1.0, 0.5, 0x9A, 72, 64, 0}, {2.0, 0.5, 0x9A, 79, 64, 0},
            {3.0, 0.5, 0x9A, 84, 64, 0}})));
    r.arp.setPendingPhrase(next.data());
    r.run(50000);
    const std::vector<Event> on = r.noteOns();
    ASSERT_GE(on.size(), 3u);
    EXPECT_EQ(on[1].data1, 79); // the event at beat 2 of the new phrase
    // The phrase began at frame 1, after the single frame rendered in start(). Beat 2 and the
    // usual thousandth therefore come at 44122 + 1 = 44123.
    EXPECT_NEAR(on[1].frame, 2.001 * 22050.0 + 1.0, 1.0);
    // The old note was written four beats long but ends where the new phrase plays its first note.
    EXPECT_NEAR(r.lengthOf(on[0]), on[1].frame - on[0].frame, 0.5);
    EXPECT_EQ(on[2].data1, 84);
}

TEST(PhrasePlayer, ADroppedPhraseStopsTheRun)
{
    PhraseRun r(1.0f, beats({{60, 64}}));
    r.key(60);
    r.run(30000);
    EXPECT_TRUE(r.arp.running());
    r.arp.dropPhrase();
    // Some frames have to be processed after the drop, because the stop and its note-offs come out
    // of processBlock().
    r.run(512);
    EXPECT_FALSE(r.arp.running());
    EXPECT_FALSE(r.arp.hasPhrase());
    EXPECT_TRUE(r.balanced());
}

} // namespace

namespace {

// Through a part: the patch's step sequence and arpeggiator settings reach
// the arpeggiator, and its notes reach the voices.
TEST(ArpeggiatorInPart, StepSequenceFromThePatchAndNothingLeftAfterRelease)
{
    ormel2test::StrataPartRig rig(44100.0f);
    const int item =
        rig.add(ormel2test::sample16Item(ormel2test::toPcm16(ormel2test::sineFrames(440.0, 44100.0, 4410)), 1, 44100),
            ormel2test::fullZone(1, 69, 4410));
    ASSERT_TRUE(rig.open());
    rig.sampleElement(1, item);
    rig.set(0, KZStrataPatchParameters::kPolyphony, 1.0f);
    rig.set(0, KZStrataPatchParameters::kArpOn, 1.0f);
    rig.set(0, KZStrataPatchParameters::kArpMode, select(KZStrataArp::kModeStepSequence, 15));
    // Step parameters lie five apart. A value of 0.5 is no shift and the whole range spans 48
    // semitones, so 0.5 + 12/48 = 0.75 raises key 60 to 72 on each step.
    for (int k = 0; k < KZStrataArp::kStepCount; ++k)
        rig.set(0, KZStrataPatchParameters::kArpStepFirst + 5 * k, 0.5f + 12.0f / 48.0f); // an octave up
    rig.noteOn(60);
    rig.render(2000);
    // The loop below would pass without a single voice, so this flag proves that at least one was
    // examined.
    bool sawOctave = false;
    for (int i = 0; i < rig.part->activeVoiceCount(); ++i) {
        EXPECT_EQ(rig.part->activeEntry(i).key, 72);
        sawOctave = true;
    }
    EXPECT_TRUE(sawOctave);
    rig.noteOff(60);

    rig.set(0, KZStrataPatchParameters::kArpMode, select(KZStrataArp::kModeUp, 15));
    // One key more than the arpeggiator can hold, played through the part this time. The part's
    // own key count must come back to zero along with the arpeggiator's.
    for (int k = 0; k < 17; ++k)
        rig.noteOn(40 + 2 * k);
    rig.render(30000);
    for (int k = 0; k < 17; ++k)
        rig.noteOff(40 + 2 * k);
    rig.render(2000);
    EXPECT_EQ(rig.part->arpeggiator().heldCount(), 0);
    EXPECT_EQ(rig.part->arpeggiator().soundingCount(), 0);
    EXPECT_EQ(rig.part->heldKeyCount(), 0);
    // Voices may still be fading out, so their number is not checked, just that none of them is
    // held.
    for (int i = 0; i < rig.part->activeVoiceCount(); ++i)
        EXPECT_EQ(rig.part->activeEntry(i).held, 0) << i;
}

} // namespace

namespace {

// The demo's arp-mode items, chosen as the part's phrase item: each sets
// the arpeggiator as its name says, and a phrase item plays its phrase.
TEST(ArpeggiatorInPart, DemoArpModeItemsSetTheModeTheyName)
{
    struct Case {
        const char* name;
        int item;
        int mode;
        int octaves;
        bool phrase;
    };
    const Case cases[] = {
        {"Down", 1, KZStrataArp::kModeDown, 1, false},
        {"Up & Down", ormel2test::kDemoArpUpDown, KZStrataArp::kModeUpDown, 1, false},
        {"Up 2 Oct", 5, KZStrataArp::kModeUp, 2, false},
        {"Step Seq Octaves", 13, KZStrataArp::kModeStepSequence, 1, false},
        {"Chord Walk", ormel2test::kDemoChordWalk, KZStrataArp::kModePhrase, 1, true},
        {"Random Chord Tones", ormel2test::kDemoArpModeCount - 1, KZStrataArp::kModePhrase, 1, true},
    };
    ormel2test::StrataPartRig rig(44100.0f);
    ASSERT_TRUE(rig.open(ormel2test::demoArchive()));
    // One part serves all the cases in turn, so an item also has to undo what the one before it
    // set. After "Up 2 Oct" the step sequence must be back at one octave.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZStrata& part = *rig.part;
        part.setParameter(0, KZStrataPatchParameters::kArpOn, 1.0f);
        part.setParameter(0, KZStrataPatchParameters::kPhraseBank, 0.0f);
        part.setParameter(0, KZStrataPatchParameters::kPhraseItem, ormel2test::choiceValue(c.item, 129));
        // Checked before anything is rendered: choosing the item sets the mode at once, while the
        // phrase is looked for after a second of sound.
        EXPECT_EQ(part.arpeggiator().mode(), c.mode);
        // The four settings count from 0, so 1 is added to get the number of octaves.
        EXPECT_EQ(strata::choice(part.getParameter(0, KZStrataPatchParameters::kArpOctaves), 4) + 1, c.octaves);
        for (int k : {60, 64, 67})
            rig.noteOn(k);
        rig.render(44100);
        EXPECT_EQ(part.arpeggiator().hasPhrase(), c.phrase);
        EXPECT_GT(part.arpeggiator().running() ? 1 : 0, 0);
        for (int k : {60, 64, 67})
            rig.noteOff(k);
        rig.render(4096);
        EXPECT_EQ(part.arpeggiator().soundingCount(), 0);
    }
}

} // namespace

namespace {

TEST(Arpeggiator, PlayingAllocatesNothing)
{
    // Without a counting operator new the count would stay at 0 and the test would pass without
    // proving anything.
    if (!ormel2test::allocationCountingInstalled())
        GTEST_SKIP() << "no counting operator new in this build";
    std::vector<PhraseEvent> events{{0.0, 0.1, 0x9E, 56, 76, 0}};
    // Odd events play the whole chord, doubled by the first event. Even ones are the commands 50
    // and 48 in turn, since k % 4 is 2 or 0 there.
    for (int k = 1; k < 16; ++k)
        events.push_back({0.25 * k, 2.0, 0x9E, static_cast<std::uint8_t>(k % 2 ? 74 : 48 + k % 4), 64, 0});
    PhraseRun phrase(4.0f, events);
    ArpRun steps;
    steps.mode(KZStrataArp::kModeStepSequence);
    // run() appends to this vector itself. Growing it inside the counted stretch would be charged
    // to the arpeggiator.
    phrase.events_.reserve(100000);
    steps.events_.reserve(100000);
    // Counting begins after the phrase, both runs and their buffers have been set up.
    ormel2test::AllocationScope scope;
    // The cast gives both list elements the same pointer type, which the loop needs to deduce the
    // list.
    for (ArpRun* r : {static_cast<ArpRun*>(&phrase), &steps}) {
        for (int k = 0; k < 16; ++k)
            r->key(40 + 3 * k);
        r->run(44100, 100);
        // The rate changes while notes are sounding, so the move to a new step grid is covered by
        // the count as well.
        r->set(KZStrataArp::kRate, select(kRateEighth, 20));
        r->run(10000, 100);
        for (int k = 0; k < 16; ++k)
            r->release(40 + 3 * k);
        r->run(1000, 100);
    }
    // Read before noteOns() is called, because that builds a vector and would add allocations of
    // its own.
    EXPECT_EQ(scope.count(), 0);
    EXPECT_GT(phrase.noteOns().size(), 16u);
    EXPECT_GT(steps.noteOns().size(), 16u);
}

} // namespace
