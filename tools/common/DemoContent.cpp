/*
 * Synthesises demo content in memory and packs it through a ContentWriter, one bank per kind of
 * content plus a patch bank for effect presets. Patches refer to samples, wavetables, tunings,
 * drawbars and phrases by bank and item number, so the order of addItem calls inside a bank must
 * agree with the kDemo constants and the literal numbers in addPatches. addDemoContent fills the
 * writer, demoArchive turns it into bytes and installContentFolder puts those on disk.
 * addCompactContent is a separate small set that exercises format variants such as masked banks,
 * item variants and several sample encodings.
 */
#include "tools/common/DemoContent.h"

#include "engine/part/KZStrataPatchParameters.h"
#include "engine/root/gdl_ContentLists.h"
#include "fx/FX.h"
#include "tools/common/Bytes.h"
#include "tools/common/ContentItems.h"
#include "tools/common/PatchRecord.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace ormel2test {

namespace {

constexpr double kPi = 3.14159265358979323846;
// One cycle is also the loop length; a whole sample is 8 x 256 = 2048 frames.
constexpr int kCycle = 256;
constexpr int kCycles = 8;
// Levels with headroom: a single note at velocity 100 peaks near -12 dBFS,
// four parts of chords stay below full scale.
constexpr double kSamplePeak = 0.6;
constexpr float kPatchLevel = 0.35f;
constexpr float kSinePatchLevel = 0.42f;
constexpr int kPatchLevelParameter = 59;

// Equal temperament with key 69 at 440 Hz; twelve keys double the result, so key 81 gives 880 and
// key 57 gives 220.
double noteFrequency(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// A looped sample of kCycles cycles of kCycle frames whose rate makes one
// cycle sound at the root key; harmonics stop below 20 kHz at highestKey.
struct Cycle {
    Bytes data;
    std::uint32_t frames;
};

Cycle cycleSample(int rootKey, int highestKey, bool saw)
{
    // One cycle must last as long as one period of the root key: for key 69 that is 256 x 440 =
    // 112640 frames a second.
    const double rate = kCycle * noteFrequency(rootKey);
    // Counts harmonics at the zone's top key, where they lie highest. Key 71 (about 494 Hz) allows
    // 40; key 127 (about 12544 Hz) allows one, so the top saw is in fact a sine.
    const int harmonics = saw ? std::max(1, static_cast<int>(20000.0 / noteFrequency(highestKey))) : 1;
    std::vector<float> frames(kCycle * kCycles);
    double peak = 0;
    std::vector<double> cycle(kCycle);
    for (int i = 0; i < kCycle; ++i) {
        double v = 0;
        // A 256-frame cycle can hold harmonics up to 127 only; higher ones would fold back. The
        // cap matters for the low octaves, where 20 kHz would allow over a thousand.
        for (int h = 1; h <= std::min(harmonics, kCycle / 2 - 1); ++h)
            v += (saw ? 1.0 / h : 1.0) * std::sin(2 * kPi * h * i / kCycle);
        cycle[i] = v;
        peak = std::max(peak, std::fabs(v));
    }
    // Scaling waits until the peak of the whole cycle is known, which brings sine and saws to the
    // same peak. The modulo makes all cycles identical, so a loop of one cycle joins without a
    // step.
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(kSamplePeak * cycle[i % kCycle] / peak);
    // Rounding the rate to whole hertz detunes even the lowest saw, near 2960 Hz, by less than a
    // third of a cent.
    return {sample16Item(toPcm16(frames), 1, static_cast<std::uint32_t>(std::lround(rate))),
        static_cast<std::uint32_t>(frames.size())};
}

// frames must be the length of the same sample, as it becomes the zone's limit. Velocity limits
// keep their defaults here; addSamples narrows them for the layered item.
Zone loopedZone(int sample, int rootKey, std::uint32_t frames, int lowKey, int highKey)
{
    Zone z;
    z.sample = static_cast<std::uint32_t>(sample);
    z.rootKey = rootKey;
    z.lowKey = lowKey;
    z.highKey = highKey;
    z.lengthLimit = frames;
    z.loopLength = kCycle;
    return z;
}

// The items are added as Sine, Saw and Sine Saw Layers, and addPatches picks them through
// kDemoSine, kDemoSaw and kDemoSineSawLayers, so a new item belongs at the end.
void addSamples(ContentWriter& content)
{
    BankWriter& bank = content.addBank(2, kDemoSampleBank, "Demo", "Sampled sine and saw");
    const Cycle sine = cycleSample(69, 127, false);
    const int sineSample = bank.addSample(sine.data);
    bank.addItem("Sine", keymapItem({loopedZone(sineSample, 69, sine.frames, 0, 127)}), "One looped sine");

    std::vector<Zone> saws;
    for (int octave = 0; octave < 11; ++octave) {
        const int low = 12 * octave;
        // Eleven octaves would reach key 131, so the last one is cut to 120-127. Its root, 126,
        // still lies inside.
        const int high = octave == 10 ? 127 : low + 11;
        const int root = low + 6;
        const Cycle saw = cycleSample(root, high, true);
        saws.push_back(loopedZone(bank.addSample(saw.data), root, saw.frames, low, high));
    }
    bank.addItem("Saw", keymapItem(saws), "Band-limited saw, one sample per octave");

    // The layers reuse the samples already in the bank and add only zones: one sine zone up to
    // velocity 79 and eleven saw zones from 80, leaving neither gap nor overlap between them.
    Zone soft = loopedZone(sineSample, 69, sine.frames, 0, 127);
    soft.highVelocity = 79;
    std::vector<Zone> layers{soft};
    for (Zone z : saws) {
        z.lowVelocity = 80;
        layers.push_back(z);
    }
    // Here zones share keys and are told apart by velocity, while the two items above have one
    // zone per key and take the default mode.
    bank.addItem("Sine Saw Layers", keymapItem(layers, KeymapMode::Range), "Sine below velocity 80, saw above");
}

void addWavetables(ContentWriter& content)
{
    BankWriter& bank = content.addBank(3, 0, "Demo", "Morphing wavetables");
    // The callback gives the amplitude of harmonic h in a wave. Wave 0 has the fundamental alone
    // and the last has 1/h, a saw; halfway, harmonic 4 gets 0.5 / 4 = 0.125.
    bank.addItem("Sine To Saw", wavetableItem([](int wave, int h) {
        const double morph = wave / double(kWavetableWaves - 1);
        return h == 1 ? 1.0 : morph / h;
    }));
    bank.addItem("Odd Harmonics", wavetableItem([](int wave, int h) {
        const double morph = wave / double(kWavetableWaves - 1);
        // The exponent grows with h, so higher harmonics enter later in the morph: at 0.25,
        // harmonic 3 has reached about 39% of its final level and harmonic 9 about 23%. The last
        // wave has 1/h on odd harmonics, as a square does.
        return h == 1 ? 1.0 : (h % 2 ? std::pow(morph, 0.5 + h / 16.0) / h : 0.0);
    }));
}

void addTunings(ContentWriter& content)
{
    BankWriter& bank = content.addBank(4, 0, "Demo", "Twelve-note tunings");
    // Offsets are in cents for the twelve notes, and zeros leave them equal. "Just C" has to stay
    // item 1, because the Just Sine patch selects it by that number.
    bank.addItem("Equal", tuningItem(std::vector<float>(12, 0.0f)));
    // Five-limit just intonation on C, in cents from equal temperament.
    bank.addItem(
        "Just C", tuningItem({0.0f, 11.7f, 3.9f, 15.6f, -13.7f, -2.0f, -9.8f, 2.0f, 13.7f, -15.6f, 17.6f, -11.7f}));
    bank.addItem(
        "Pythagorean C", tuningItem({0.0f, -9.8f, 3.9f, -5.9f, 7.8f, -2.0f, 11.7f, 2.0f, -7.8f, 5.9f, -3.9f, 9.8f}));
}

// ---- The arpeggiator modes: phrase bank 0, items 0-26 ----

// Settings an arp-mode item carries (patch parameters 17..33 and the step
// sequence), as choices of the arpeggiator's settings.
struct ArpMode {
    const char* name;
    // Choice number out of kArpModeChoices; arpModes() uses 0 to 8 for note orders and sequences
    // and 9 for phrases.
    int mode = 0;
    // Counted from 1 here, but stored as a choice from 0, so the range is 1 to kOctaveChoices.
    int octaves = 1;
    float gate = 0.5f;
    float swing = 0.0f;
    int scaleRoot = -1; // -1: no scale correction
    std::vector<float> pitches; // semitones of the 16 steps, repeated
    std::vector<float> levels; // velocity factors of the steps, repeated
    // Read only when phrase has events; without them arpModeItem writes no phrase record.
    float length = 0.0f; // the phrase, in phrase units
    std::vector<PhraseEvent> phrase;
};

constexpr int kArpModeChoices = 16;
constexpr int kOctaveChoices = 4;
// Twelve roots plus choice 0 for no correction, which is why a root is stored one higher.
constexpr int kScaleRootChoices = 13;

// Command notes on channel 15: each command at its sixteenth, then the note
// it leads to (60 plays the held note at the index), a sixteenth long.
std::vector<PhraseEvent> commandWalk(const std::vector<int>& commands, double step = 0.25)
{
    std::vector<PhraseEvent> events;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const double t = step * static_cast<double>(i);
        const auto c = static_cast<std::uint8_t>(commands[i]);
        // These three commands sound by themselves and give one event. Any other command gives two
        // at the same time, the short command first and then note 60, so that the command is
        // listed before the note it steers.
        const bool plays = c == 74 || c == 62 || c == 64;
        if (!plays)
            events.push_back(PhraseEvent{t, 0.1, 0x9E, c, 64, 0});
        events.push_back(PhraseEvent{t, 0.8 * step, 0x9E, plays ? c : std::uint8_t{60}, 100, 0});
    }
    return events;
}

// Notes of one source (status) at data 1 values, one per beat.
std::vector<PhraseEvent> noteLine(std::uint8_t status, const std::vector<int>& notes, double step, double length)
{
    std::vector<PhraseEvent> events;
    // Event i starts at i times step, so eight notes at step 0.5 fill a phrase of 4.0.
    for (std::size_t i = 0; i < notes.size(); ++i)
        events.push_back(
            PhraseEvent{step * static_cast<double>(i), length, status, static_cast<std::uint8_t>(notes[i]), 96, 0});
    return events;
}

// The position in this list is the item index in phrase bank 0: 18 orders and sequences at 0-17,
// then nine phrases at 18-26. Inserting an entry shifts those after it, including "Chord Walk",
// which addPatches finds through kDemoChordWalk.
std::vector<ArpMode> arpModes()
{
    std::vector<ArpMode> m;
    auto order = [&m](const char* name, int mode, int octaves = 1) {
        ArpMode a;
        a.name = name;
        a.mode = mode;
        a.octaves = octaves;
        m.push_back(a);
        // The pointer is good only until the next push_back, which may move the elements; the
        // callers below finish with it before adding another mode.
        return &m.back();
    };
    order("Up", 0);
    order("Down", 1);
    order("Up & Down", 2);
    order("As Played", 3);
    order("Random", 4);
    order("Up 2 Oct", 0, 2);
    order("Down 2 Oct", 1, 2);
    order("Up & Down 2 Oct", 2, 2);
    order("Up 3 Oct", 0, 3);
    order("Up Swing", 0)->swing = 0.6f;
    order("Up Legato", 0)->gate = 1.0f;
    order("Up Staccato", 0)->gate = 0.2f;
    order("Up Major Scale", 0, 2)->scaleRoot = 0;
    order("Step Seq Octaves", 5)->pitches = {0, 12, 0, 7, 0, 12, 5, 7};
    ArpMode* accents = order("Step Seq Accents", 5);
    // Four factors repeat over the 16 steps, which accents every fourth step.
    accents->levels = {1.3f, 0.6f, 0.8f, 0.6f};
    order("Rand Seq", 6)->pitches = {0, 3, 5, 7, 10, 12, -5, 0};
    order("Ctrl Seq", 7);
    order("Elem Seq", 8)->pitches = {0, 4, 7, 12};

    auto phrase = [&m](const char* name, float length, std::vector<PhraseEvent> events) {
        ArpMode a;
        a.name = name;
        a.mode = 9;
        a.length = length;
        a.phrase = std::move(events);
        m.push_back(a);
    };
    // The walk the older demo played: up the held chord, then all of it.
    std::vector<PhraseEvent> walk;
    // Command and note alternate on a grid of 0.5 here, whereas commandWalk puts both at the same
    // time, hence the separate loop. Eight events at 0.5 fill the length of 4.0.
    const std::uint8_t commands[] = {36, 60, 40, 60, 40, 60, 74, 74};
    for (int k = 0; k < 8; ++k)
        walk.push_back(PhraseEvent{0.5 * k, 0.45, 0x9E, commands[k], 100, 0});
    phrase("Chord Walk", 4.0f, walk);
    phrase("Pattern Walk", 4.0f, commandWalk({48, 48, 49, 49, 50, 50, 51, 51, 48, 49, 50, 51, 50, 50, 49, 49}));
    phrase("Bounce", 4.0f, commandWalk({36, 58, 58, 58, 58, 58, 58, 58, 58, 58, 58, 58, 58, 58, 58, 58}));
    std::vector<PhraseEvent> doubles = commandWalk({36, 40, 40, 40, 36, 40, 40, 40, 36, 40, 40, 40, 36, 40, 40, 40});
    // Inserted at the front so that command 56 precedes the 36 that also starts at time 0.
    doubles.insert(doubles.begin(), PhraseEvent{0.0, 0.1, 0x9E, 56, 76, 0});
    phrase("Octave Doubles", 4.0f, doubles);
    // Step count times step fills the phrase: 8 x 0.5 = 4.0 here, 16 x 0.25 = 4.0 for the
    // sixteenth walks above and 8 x 0.25 = 2.0 for "Random Chord Tones".
    phrase("Broken Chord", 4.0f, commandWalk({36, 62, 40, 62, 40, 64, 36, 74}, 0.5));
    phrase("Root And Fifth", 4.0f, noteLine(0x9A, {60, 67, 72, 67, 60, 67, 72, 79}, 0.5, 0.4));
    phrase("Transposed Chord", 4.0f, noteLine(0x90, {60, 65, 67, 60}, 1.0, 0.9));
    phrase("Top Note Melody", 4.0f, noteLine(0x9B, {60, 62, 64, 67, 64, 62, 60, 55}, 0.5, 0.45));
    phrase("Random Chord Tones", 2.0f, commandWalk({52, 52, 52, 52, 52, 52, 52, 52}));
    return m;
}

Bytes arpModeItem(const ArpMode& a)
{
    UserBlock block;
    block.hasArpeggiator = true;
    float* v = block.arpeggiator; // patch parameters 17 .. 33
    // v[n] is patch parameter 17 + n, so this is parameter 19, the same one the Phrase Walk patch
    // sets to mode 9.
    v[2] = choiceValue(a.mode, kArpModeChoices);
    v[3] = choiceValue(a.octaves - 1, kOctaveChoices);
    v[6] = 0.8f; // not applied from a block: the rate stays the part's
    v[7] = a.gate;
    v[8] = a.swing;
    v[11] = 0.5f; // no transpose
    v[12] = 0.415f;
    v[13] = 1.0f;
    // The shift by one keeps choice 0 free for no correction: root 0 becomes choice 1 of 13.
    v[16] = a.scaleRoot < 0 ? 0.0f : choiceValue(a.scaleRoot + 1, kScaleRootChoices);
    for (int k = 0; k < 16; ++k) {
        float* step = block.steps + 5 * k;
        // Short lists repeat over the 16 steps and an empty one means no shift, which also avoids
        // a modulo by zero. An octave up becomes (24 + 12) / 48 = 0.75 below; 0 to 1 spans -24 to
        // +24 semitones.
        const float semitones = a.pitches.empty() ? 0.0f : a.pitches[static_cast<std::size_t>(k) % a.pitches.size()];
        // Step pitch p plays the held note + trunc(48 p + 0.5) - 24.
        step[0] = (24.0f + semitones) / 48.0f;
        // Stored as half the factor, so 0.5 leaves the velocity alone and 1.3 is written as 0.65.
        // Factors above 2 would leave the 0 to 1 range.
        step[1] = (a.levels.empty() ? 1.0f : a.levels[static_cast<std::size_t>(k) % a.levels.size()]) / 2.0f;
        step[2] = 0.5f;
        step[3] = static_cast<float>(k) / 15.0f; // controller A rises over the steps
        step[4] = 0.5f;
    }
    if (!a.phrase.empty())
        block.phrase = phraseRecord(a.length, a.phrase);
    return userBlock(block);
}

void addPhrases(ContentWriter& content)
{
    BankWriter& bank = content.addBank(6, 0, "Demo", "Arpeggiator modes and phrases");
    for (const ArpMode& a : arpModes())
        bank.addItem(a.name, arpModeItem(a));
}

// Writes the four envelope values and a starting value for parameter 139. The reference it returns
// lets callers chain further settings, and several patches replace 139 that way, so their own
// value must come after this call.
ElementRecord& envelope(ElementRecord& e, float attack, float decay, float sustain, float release)
{
    return e.set(126, attack).set(127, decay).set(128, sustain).set(130, release).set(139, 0.7071f);
}

// An effect element at the end of the patch's insert chain, at the effect's
// defaults.
void addInsert(PatchRecord& patch, int type)
{
    const FX_TypeInfo* info = FX::findType(type);
    // A type without a table row leaves the patch as it was, with no half-filled element.
    if (!info)
        return;
    ElementRecord& insert = patch.addElement(info->displayName, kElementEffect);
    insert.choice(kEffectTypeParameter, type, kNumberChoices);
    for (int p = 0; p < FX::kParameterCount; ++p)
        insert.set(kFirstEffectParameter + p, info->defaults[p]);
}

// Send levels (the part's FX1 and FX2 sends, stored squared as gains).
void setSends(PatchRecord& patch, DemoSends sends, float fx1, float fx2)
{
    // A send switched off is written as 0 rather than skipped.
    patch.set(KZStrataPatchParameters::kSend1, sends.fx1 ? fx1 : 0.0f);
    patch.set(KZStrataPatchParameters::kSend3, sends.fx2 ? fx2 : 0.0f);
}

void addPatches(ContentWriter& content, DemoSends sends)
{
    BankWriter& bank = content.addBank(1, 0, "Demo", "Demo patches");
    // push_back stores a copy, so each patch must be complete before it is added; later changes to
    // the local record or its elements would be lost. The order of the push_back calls becomes the
    // item order in the bank.
    std::vector<PatchRecord> patches;

    PatchRecord strings("Saw Strings");
    envelope(strings.addElement("Saw", kElementSample).item(kDemoSampleBank, kDemoSaw), 0.35f, 0.5f, 0.9f, 0.45f)
        .choice(103, 2, 16) // low 12
        .set(106, 0.7f);
    strings.setEffectSlot(65, 1, "Reverb").choice(19, 0, kNumberChoices); // the part's own reverb
    addInsert(strings, kFxTypeEnsemble);
    setSends(strings, sends, 0.5f, 0.3f);
    patches.push_back(strings);

    PatchRecord sineKeys("Sine Keys");
    envelope(sineKeys.addElement("Sine", kElementSample).item(kDemoSampleBank, kDemoSine), 0.05f, 0.5f, 0.6f, 0.35f);
    patches.push_back(sineKeys);

    PatchRecord pad("Wave Pad");
    // Item 0 of wavetable bank 0 is "Sine To Saw", so the 0.3 set below is a position in that
    // morph.
    envelope(pad.addElement("Wavetable", kElementWavetable).item(0, 0), 0.4f, 0.5f, 0.9f, 0.55f)
        .set(98, 0.3f) // a third of the way from sine to saw
        .set(22, 0.5f) // the table at the note's pitch
        .set(23, 0.5f)
        .choice(28, 0, 8) // a saw beside it
        .set(29, 0.25f)
        .set(139, 0.66f); // its share of the headroom
    patches.push_back(pad);

    PatchRecord organ("Tonewheel Organ");
    ElementRecord& drawbars = envelope(organ.addElement("Organ", kElementDrawbar).item(0, 0), 0.0f, 0.5f, 1.0f, 0.1f);
    // Drawbars 16', 5 1/3', 8' fully out, the rest in; second-harmonic percussion.
    const int levels[9] = {8, 8, 8, 0, 0, 0, 0, 0, 0};
    // Parameters 25 to 33 take one drawbar each, with nine positions from 0 (in) to 8 (fully out).
    for (int d = 0; d < 9; ++d)
        drawbars.choice(25 + d, levels[d], 9);
    drawbars.set(21, 1.0f).set(34, 0.3f).set(139, 0.66f); // a light key click
    patches.push_back(organ);

    PatchRecord bass("Analog Bass");
    envelope(bass.addElement("Bass", kElementAnalog), 0.0f, 0.4f, 0.7f, 0.2f)
        .set(17, 1.0f) // analog filter model
        .choice(19, 3, 8) // saw
        .set(98, 0.5f) // at the note's pitch
        .set(21, 0.9f) // oscillator 1 level
        .set(22, 0.5f)
        .set(23, 0.5f)
        .set(33, 0.0f) // no oscillator 2
        .choice(28, 1, 8) // oscillator 3: a square with the octave below
        .set(29, 0.4f)
        .set(30, 0.4f)
        .choice(103, 1, 16) // low 24
        .set(106, 0.45f)
        .set(104, 0.3f)
        .set(110, 0.75f)
        .set(112, 0.3f)
        .set(139, 0.74f);
    // Set on the patch, not on the element as in the chain above; choices count from 0, so choice
    // 0 of 64 means one voice.
    bass.choice(58, 0, 64); // one voice
    patches.push_back(bass);

    PatchRecord bell("FM Bell");
    // The ratios aim at the middle of one of 24 steps (2.5 lies in step 2, 7.5 in step 7), so
    // float rounding cannot tip them into a neighbour. The loop below writes parameters 21-24 and
    // 29-32 and leaves the values set here alone.
    ElementRecord& fm = envelope(bell.addElement("Bell", kElementFm), 0.0f, 0.6f, 0.0f, 0.5f)
                            .set(17, 2.5f / 24.0f) // operator 1 ratio 1
                            .set(25, 7.5f / 24.0f) // operator 2 ratio 3.5
                            .set(28, 0.5f)
                            .set(19, 0.3f)
                            .set(33, 0.4f)
                            .set(34, 0.1f)
                            .set(98, 1.0f) // the full modulation index
                            .set(139, 0.93f); // a struck bell dies away: it starts louder
    // Both operators follow velocity halfway and keep their level across
    // the keys (breakpoint at middle C, no scaling either side).
    for (int op : {17, 25})
        fm.set(op + 4, 0.5f).set(op + 5, 0.75f).set(op + 6, 60.0f / 127.9f).set(op + 7, 1.0f - std::sqrt(0.5f));
    patches.push_back(bell);

    PatchRecord just("Just Sine");
    envelope(just.addElement("Sine", kElementSample).item(kDemoSampleBank, kDemoSine), 0.05f, 0.5f, 0.6f, 0.35f);
    just.choice(76, 0, kNumberChoices).choice(77, 1, kNumberChoices); // tuning A: "Just C"
    addInsert(just, kFxTypePhaser);
    setSends(just, sends, 0.35f, 0.45f);
    patches.push_back(just);

    PatchRecord phrase("Phrase Walk");
    envelope(
        phrase.addElement("Layers", kElementSample).item(kDemoSampleBank, kDemoSineSawLayers), 0.0f, 0.4f, 0.5f, 0.3f);
    // Mode 9 is the one arpModes() gives its phrase entries. Parameters 26 and 27 then name the
    // phrase by bank 0 and item kDemoChordWalk.
    phrase
        .set(17, 1.0f) // arpeggiator on
        .choice(19, 9, 16) // mode "Phrase"
        .choice(26, 0, kNumberChoices)
        .choice(27, kDemoChordWalk, kNumberChoices);
    patches.push_back(phrase);

    // The demo's arpeggio: a plucked sine, up the held chord in sixteenths.
    PatchRecord arp("Arp Keys");
    envelope(arp.addElement("Sine", kElementSample).item(kDemoSampleBank, kDemoSine), 0.0f, 0.35f, 0.3f, 0.2f);
    arp.set(KZStrataPatchParameters::kArpOn, 1.0f)
        .choice(KZStrataPatchParameters::kArpMode, 0, kArpModeChoices) // "Up"
        .set(KZStrataPatchParameters::kArpRate, 0.8f) // 1/16
        .set(KZStrataPatchParameters::kArpGate, 0.5f);
    // Short notes: more of them goes to the reverb, which joins them up.
    setSends(arp, sends, 0.7f, 0.6f);
    patches.push_back(arp);

    // The level is set on the stored copies before bytes() serialises them. The louder level is
    // chosen by name, so renaming "Sine Keys" means changing the comparison too.
    for (PatchRecord& patch : patches) {
        // A lone sine has the lowest crest factor of these: it takes a little more.
        patch.set(kPatchLevelParameter, patch.name() == "Sine Keys" ? kSinePatchLevel : kPatchLevel);
        bank.addItem(patch.name(), patch.bytes());
    }
}

} // namespace

namespace {

// The factory rows that get a preset, in preset order.
std::vector<const FX_TypeInfo*> presetTypes()
{
    std::vector<const FX_TypeInfo*> rows;
    const FX_TypeInfo* types = FX::types();
    for (int i = 0; i < FX::kTypeCount && static_cast<int>(rows.size()) < kMaxEffectPresets; ++i) {
        // An instance is made only to learn whether the factory supports the type, and is freed at
        // once. Unsupported rows are skipped, so a preset number can be lower than its row: if
        // only row 3 is skipped, row 4 becomes preset 3.
        if (std::unique_ptr<FX>(FX::create(types[i].type)))
            rows.push_back(&types[i]);
    }
    return rows;
}

} // namespace

// Searches the same list that addEffectPresets writes, so both agree on the numbering. Answers -1
// for a type that the factory cannot make or that falls beyond kMaxEffectPresets. Each call builds
// the list anew, creating the effects again.
int effectPresetNumber(int type)
{
    const std::vector<const FX_TypeInfo*> rows = presetTypes();
    for (std::size_t n = 0; n < rows.size(); ++n) {
        if (rows[n]->type == type)
            return static_cast<int>(n);
    }
    return -1;
}

int addEffectPresets(ContentWriter& content)
{
    BankWriter& bank = content.addBank(1, gdl_ContentLists::kFxPresetBank, "Effect Presets");
    // Empty items fill the places before kFxPresetItem, so that the preset patch lands on exactly
    // that index.
    for (int i = 0; i < gdl_ContentLists::kFxPresetItem; ++i)
        bank.addEmptyItem("");
    PatchRecord presets("Effect Presets");
    const std::vector<const FX_TypeInfo*> rows = presetTypes();
    for (const FX_TypeInfo* info : rows) {
        // All presets share one patch, one element each, so an element's position is the number
        // effectPresetNumber() answers.
        ElementRecord& preset = presets.addElement(info->displayName, kElementEffect);
        preset.choice(kEffectTypeParameter, info->type, kNumberChoices);
        for (int p = 0; p < FX::kParameterCount; ++p)
            preset.set(kFirstEffectParameter + p, info->defaults[p]);
    }
    bank.addItem("Effect Presets", presets.bytes(), "One preset per effect type at its defaults");
    return static_cast<int>(rows.size());
}

void addDemoContent(ContentWriter& content, DemoSends sends)
{
    addPatches(content, sends);
    addSamples(content);
    addWavetables(content);
    addTunings(content);
    // Item 0 of drawbar bank 0, which the Tonewheel Organ patch refers to as item(0, 0).
    content.addBank(5, 0, "Demo", "Drawbar organs").addItem("Tonewheels", drawbarItem());
    addPhrases(content);
    addEffectPresets(content);
}

void addCompactContent(ContentWriter& content)
{
    PatchRecord patch("Compact");
    // Points at sample bank 1, item 0, which is the "Sorted" keymap added below.
    patch.addElement("Sine", kElementSample).item(1, 0);
    patch.setUserBlock(0, phraseItem(1.0f, {{0, 0.5, 0x90, 60, 100, 0}}));
    BankWriter& patches = content.addBank(1, 0, "Compact", "patches");
    patches.addItem("Patch", patch.bytes(), "one sample element");
    patches.addEmptyItem("Empty");

    std::vector<float> cycle(4096);
    // A sine of 32 frames a cycle, so the 64 frames taken as start hold two whole cycles.
    for (std::size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = static_cast<float>(0.5 * std::sin(2 * kPi * double(i) / 32.0));
    BankWriter& samples = content.addBank(2, 1, "Formats");
    // Equals BankWriter::kMaskedVersion, so this bank covers masked offsets and sizes while the
    // others stay at version 1.
    samples.setVersion(13);
    auto add = [&samples](Bytes data) { return static_cast<std::uint32_t>(samples.addSample(std::move(data))); };
    const std::vector<float> start(cycle.begin(), cycle.begin() + 64);
    Zone z;
    z.highKey = 40;
    z.sample = add(sample16Item(toPcm16(start), 1, 44100));
    // f and d start as copies of z and change only keys and sample; together the three cover the
    // keys up to 40, 41-80 and 81-127 without overlap.
    Zone f = z;
    f.lowKey = 41;
    f.highKey = 80;
    f.sample = add(sampleFloatItem({0.1f, 0.2f, 0.3f, 0.4f}, 2, 22050));
    Zone d = z;
    d.lowKey = 81;
    d.highKey = 127;
    d.sample = add(sampleDelta8Item(cycle, 1, 6000, 4000));
    Zone headed = z;
    headed.lowKey = 0;
    headed.highKey = 127;
    headed.lowVelocity = 100;
    headed.loopMode = 1;
    headed.sample = add(sampleHeaded16Item({1, 2, 3, 4, 5, 6, 7, 8}, 8, 0x4000, 1, 2));
    samples.addItem("Sorted", keymapItem({z, f, d}), "three formats");
    // Belongs to item 0, "Sorted", which must already exist; the variant keeps just the top zone.
    samples.setVariant(0, keymapItem({d}));
    // headed spans all keys from velocity 100, so it overlaps z on the low keys, unlike the zones
    // of "Sorted".
    samples.addItem("Range", keymapItem({headed, z}, KeymapMode::Range));

    BankWriter& users = content.addBank(7, 2, "User");
    users.addItem("User", keymapItem({Zone{}}));
    users.addSample(sample16Item({0, 100, 200, 100}, 1, 44100));

    content.addBank(3, 0, "Small").addItem("Sine", wavetableItem([](int, int h) { return h == 1 ? 1.0 : 0.0; }, 8));
    // Three offsets instead of the twelve used in the demo tunings.
    content.addBank(4, 0, "Tunings").addItem("Stretch", tuningItem({0.0f, 1.0f, 2.0f}));
    BankWriter& drawbars = content.addBank(5, 0, "Organ");
    drawbars.addItem("Tonewheels", drawbarItem(1000.0));
    // The first byte selects global-table slot 2; the other three are the contents.
    drawbars.setGlobalTable(Bytes{2, 1, 2, 3});
    content.addBank(6, 0, "Phrases")
        .addItem("Up", phraseItem(2.0f, {{0, 0.5, 0x9E, 36, 64, 0}, {1, 0.5, 0x9E, 40, 64, 0}}));
}

Bytes demoArchive(DemoSends sends)
{
    ContentWriter content;
    addDemoContent(content, sends);
    return content.archive();
}

std::string installContentFolder(const std::string& programFiles, bool withDemo)
{
    // Changes the environment of the whole process, replacing an earlier value, and the setting
    // outlasts this call.
    setenv("ProgramFiles", programFiles.c_str(), 1);
    const std::string folder = programFiles + "/Kivvora/Ormel!2";
    // Creates missing parents as well and accepts a folder that already exists; a failure throws.
    std::filesystem::create_directories(folder);
    // Without the demo the folder is left as found, so an archive from an earlier call stays
    // there.
    if (withDemo)
        writeFile(folder + "/Ormel2.big", demoArchive());
    return folder;
}

} // namespace ormel2test
