// The display texts of the patch parameters, and the hand-over of element
// parameter texts to the elements. Windows-1252 texts (0xB0 degree sign),
// formatted under the C locale into the caller's bounded buffer.

#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrata.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataValueDisplay.h"
#include "kiv/Text.h"

#include <array>
#include <cmath>
#include <initializer_list>

using strata::truncate;

namespace {

using PP = KZStrataPatchParameters;

// What a law reads: the part, the parameter and x (held to 0..1, NaN as 0).
struct Text {
    // Laws whose text depends on another stored parameter, or on a getter of the part, read it
    // here; the others use x alone.
    const KZStrata& part;
    // Laws shared by several parameters use this to tell them apart, such as the two LFO rates,
    // knob 1 among the knob destinations, or a step's field.
    int index;
    float x;
    char* out;
    std::size_t size;
};
using Law = void (*)(const Text& t);

int n(float x)
{
    return truncate(x);
}

void put(const Text& t, const char* text)
{
    kiv::copyText(t.out, t.size, text);
}

// Entry trunc(scale x) of names, or past when it lies outside.
void pick(const Text& t, float scale, std::initializer_list<const char*> names, const char* past = "")
{
    // Scales are a whole number less 0.1, so that x = 1 still falls on the last code: three names
    // with 2.9 give 0, 1 and 2. A scale may reach beyond the list; those codes show past.
    const int w = n(scale * t.x);
    put(t, w >= 0 && w < static_cast<int>(names.size()) ? names.begin()[w] : past);
}

void formatInt(const Text& t, const char* format, int value)
{
    kiv::formatText(t.out, t.size, format, value);
}

void lawPercent(const Text& t)
{
    kiv::formatText(t.out, t.size, "%.0f %%", static_cast<double>(100.0f * t.x));
}

void lawOnOff(const Text& t)
{
    put(t, t.x > 0.5f ? "ON" : "OFF");
}

void lawKey129(const Text& t)
{
    // 128.9 gives 129 codes, 0 to 128, one more than the 128 keys that lawKey128 covers.
    formatNoteName(t.out, t.size, n(128.9f * t.x));
}

void lawKey128(const Text& t)
{
    formatNoteName(t.out, t.size, n(127.9f * t.x));
}

void lawSquaredCount(const Text& t)
{
    // Squaring gives the low counts more of the knob's travel: x = 0.5 gives 31, where lawCount
    // gives 63.
    formatInt(t, "%d", n(127.9f * t.x * t.x));
}

void lawCount(const Text& t)
{
    formatInt(t, "%d", n(127.9f * t.x));
}

// 20 log10(2 x^2), the product in single precision.
void lawDecibels(const Text& t)
{
    // The floor keeps zero away from the logarithm; below it the text is "-oo". x = 1 gives a gain
    // of 2, "+6.0 dB", and x = 0.5 a gain of 0.5, "-6.0 dB".
    if (t.x >= 0.0001f) {
        const float gain = 2.0f * t.x * t.x;
        kiv::formatText(t.out, t.size, "%+.1f dB", 20.0 * std::log10(static_cast<double>(gain)));
    } else {
        kiv::formatText(t.out, t.size, "-%s", "oo");
    }
}

void lawBendRange(const Text& t)
{
    // Codes 0 to 15. 1 to 12 print as they are through the default case, while the top three have
    // texts of their own, so x = 1 reads "24" and not "15".
    const int w = n(15.9f * t.x);
    switch (w) {
    case 0:
        put(t, "0");
        break;
    case 13:
        put(t, "12 Q");
        break;
    case 14:
        put(t, "Harm");
        break;
    case 15:
        put(t, "24");
        break;
    default:
        formatInt(t, "%d", w);
        break;
    }
}

// Reads the value stored in the part, not the one being formatted, so a text asked for a trial
// value still follows the stored companion settings. The scale must match the one the companion's
// own law uses.
int storedChoice(const KZStrata& part, int index, float scale)
{
    return n(scale * strata::clamp01(part.getParameter(0, index)));
}

void lawLfoWave(const Text& t)
{
    const int w = n(15.9f * t.x);
    static const char* const waves[10] = {"OFF", "Constant", "Sine", "Triangle", "Sawtooth", "Square", "S+H Random",
        "S+H Alternate", "Random Drift", "Slow Drift"};
    // 15.9 x reaches 15 but the table ends at 9, so the range test also protects the lookup; codes
    // 10 to 15 show as "OFF".
    put(t, w >= 1 && w <= 9 ? waves[w] : "OFF");
}

void lawLfoSync(const Text& t)
{
    // lawLfoRate relies on this order: codes above 2, the two tempo entries, turn the rate into a
    // division.
    pick(t, 4.9f, {"Off", "First Note", "Each Note", "Tempo + Note", "Tempo + Beat"});
}

// LFO 1 (87) and LFO 2 (91) rates: a tempo division while synced, else Hz
// above 1 Hz and seconds per cycle below.
void lawLfoRate(const Text& t)
{
    const bool second = t.index == PP::kLfo2Rate;
    // Wave codes 0 and 1, "OFF" and "Constant", show no rate. Only LFO 2 has this test; LFO 1
    // shows its rate whatever its wave.
    if (second && storedChoice(t.part, PP::kLfo2Wave, 15.9f) < 2) {
        put(t, "-");
        return;
    }
    if (storedChoice(t.part, second ? PP::kLfo2Sync : PP::kLfo1Sync, 4.9f) > 2) {
        formatSyncDivision(t.out, t.size, t.x);
        return;
    }
    // An exponential law centred on 1 Hz. x = 0.5 gives y = 0, "1.00 Hz"; x = 1 gives e^3.4012,
    // "30.00 Hz"; x = 0 gives the reciprocal as a period, "30.00 sec". Negating y in the second
    // branch is what turns the frequency into seconds.
    const double y = 6.8024 * static_cast<double>(t.x) - 3.4012;
    if (y >= 0.0)
        kiv::formatText(t.out, t.size, "%.2f Hz", std::exp(y));
    else
        kiv::formatText(t.out, t.size, "%.2f sec", std::exp(-y));
}

void lawLfoPhase(const Text& t)
{
    // The top tenth of the travel is "Random"; the rest spans the full circle, since 400 x 0.9 =
    // 360.
    if (t.x > 0.9f)
        put(t, "Random");
    else
        kiv::formatText(t.out, t.size, "%.0f\xB0", static_cast<double>(400.0f * t.x));
}

// A knob's destination: what the part's knob offsets.
void lawKnobDestination(const Text& t)
{
    static const char* const names[15] = {"Wave", "LFO Rate", "Cutoff", "Reso", "Filt Env", "Filt Att", "Filt Dec",
        "Attack", "Decay", "Release", "Start", "Glide", nullptr, "Sustain", "Filt Sus"};
    constexpr int kSpeaker = 12;
    // Code 0 becomes -1 and shows "(none)"; codes 1 to 15 become entries 0 to 14. Entry 12 is a
    // null pointer in the table, so its test must stay ahead of the lookup.
    const int d = n(15.9f * t.x) - 1;
    if (d == kSpeaker)
        put(t, t.index == PP::kKnob1Destination ? "(none)" : "(Rot Spkr)");
    else
        put(t, d >= 0 && d < 15 ? names[d] : "(none)");
}

// Takes the bank from the part's getter and ignores x, so a trial value passed to getParameterText
// does not change this text; tuningItem works the same way. Without content, with a bank outside 0
// to 127 or with no such bank, the text stays empty.
void tuningBank(const Text& t, int bank)
{
    put(t, "");
    const KZStrataContent* content = t.part.content();
    const KZStrataBank* b = content && bank >= 0 && bank < 128 ? content->getBank(bank, kStrataTuningBank) : nullptr;
    if (b)
        b->getItemName(-1, t.out, t.size);
}

void tuningItem(const Text& t, int bank, int item)
{
    put(t, "");
    const KZStrataContent* content = t.part.content();
    if (content && bank >= 0 && bank < 128)
        content->getItemName(kStrataTuningBank, bank, item, t.out, t.size);
}

// The scale root as the arpeggiator reads it: trunc(12.9 x) = 0 is off,
// r + 1 the major scale on pitch class r (0 = C).
void lawScaleRoot(const Text& t)
{
    // Major and minor names alternate from A upwards, so entry 1 + 2 k is the major key k
    // semitones above A. The law only picks these odd entries.
    static const char* const keys[25] = {"OFF", "A", "Am", "A#", "A#m", "B", "Bm", "C", "Cm", "C#", "C#m", "D", "Dm",
        "D#", "D#m", "E", "Em", "F", "Fm", "F#", "F#m", "G", "Gm", "G#", "G#m"};
    constexpr int kA = 9;
    const int v = n(12.9f * t.x);
    if (v < 1 || v > 12) {
        put(t, keys[0]);
        return;
    }
    // Turns a pitch class counted from C into one counted from A; the added 12 keeps the remainder
    // from going negative. v = 1 (C) gives 3 and entry 7, "C"; v = 10 (A) gives 0 and entry 1,
    // "A".
    put(t, keys[1 + 2 * ((v - 1 - kA + 12) % 12)]);
}

// One parameter number and the law that formats it.
struct LawRow {
    int index;
    Law law;
};

// Rows may stand in any order, as patchLaws files them by number; if a number came twice the later
// row would win. A parameter without a row here gets the percent or step law.
const LawRow kLaws[] = {
    {PP::kMute, [](const Text& t) { put(t, t.x > 0.5f ? "MUTE" : "-"); }},
    {PP::kQuality,
        [](const Text& t) {
            pick(t, 2.9f, {"ECO", "Default", "XXL"});
        }},
    {PP::kSwitch, lawOnOff},
    {PP::kGlideMode,
        [](const Text& t) {
            pick(t, 3.9f, {"Off", "Default", "Legato", "On"});
        }},
    {PP::kArpOn, lawOnOff},
    {PP::kArpLatch, lawOnOff},
    {PP::kArpMode,
        [](const Text& t) {
            // The order of these names is the mode code, and lawStep depends on "Elem Seq" being
            // code 8. Codes 10 to 15 show a blank.
            pick(t, 15.9f,
                {"Up", "Down", "Up & Down", "As Played", "Random", "Step Seq", "Rand Seq", "Ctrl Seq", "Elem Seq",
                    "Phrase"},
                " ");
        }},
    {PP::kArpOctaves, [](const Text& t) { formatInt(t, "%d", 1 - n(-3.9f * t.x)); }},
    {PP::kArpSteps,
        [](const Text& t) {
            // Code 0 is "Default"; 1 to 16 print the step count itself.
            const int w = n(16.9f * t.x);
            if (w == 0)
                put(t, "Default");
            else
                formatInt(t, "%d", w);
        }},
    {PP::kArpTrigger,
        [](const Text& t) {
            // The scale reaches code 7 but only three have names; 3 to 7 give an empty text.
            pick(t, 7.9f, {"First Note", "Each Note", "Beat Sync"});
        }},
    {PP::kArpRate, [](const Text& t) { formatSyncDivision(t.out, t.size, t.x); }},
    {PP::kArpSwing,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%.2f %%", static_cast<double>(33.3333f * t.x + 50.0f)); }},
    {PP::kPhraseBank, [](const Text& t) { put(t, " "); }},
    {PP::kPhraseItem, [](const Text& t) { put(t, " "); }},
    {PP::kArpTranspose, [](const Text& t) { formatInt(t, "%+d", n(48.0f * t.x + 0.5f) - 24); }},
    {PP::kArpSplitKey, lawKey129},
    {PP::kArpStored, lawKey129},
    {PP::kArpScaleRoot, lawScaleRoot},
    {PP::kKeyLow, lawKey128},
    {PP::kKeyHigh, lawKey128},
    {PP::kKeyFade, lawSquaredCount},
    {PP::kVelocityLow, lawCount},
    {PP::kVelocityHigh, lawCount},
    {PP::kVelocityFade, lawSquaredCount},
    {PP::kTranspose, [](const Text& t) { formatInt(t, "%+d", n(72.0f * t.x + 0.5f) - 36); }},
    {PP::kFineTune,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%+.1f", static_cast<double>(200.0f * t.x - 100.0f)); }},
    {PP::kVoiceMode,
        [](const Text& t) {
            pick(t, 2.9f, {"Poly", "Default", "Mono"});
        }},
    {PP::kPolyphony, [](const Text& t) { formatInt(t, "%d", 1 - n(-63.9f * t.x)); }},
    {PP::kPatchLevel, lawDecibels},
    {PP::kPan, [](const Text& t) { formatPan(t.out, t.size, t.x); }},
    {PP::kOutputPair,
        [](const Text& t) {
            // Code 0 is "OFF" and 1 to 32 print as they are.
            const int w = n(32.9f * t.x);
            if (w == 0)
                put(t, "OFF");
            else
                formatInt(t, "%d", w);
        }},
    {PP::kEffectMode, [](const Text& t) { put(t, t.x > 0.5f ? "Patch" : "Global"); }},
    {PP::kSend1, lawDecibels},
    {PP::kSend2, lawDecibels},
    {PP::kSend3, lawDecibels},
    {PP::kSend4, lawDecibels},
    {PP::kPartLevel, lawDecibels},
    {PP::kSustainDamping,
        [](const Text& t) {
            // The part's own sustainDamping() decides on "OFF", while the percentage comes from x,
            // so a trial value changes the number but not the "OFF".
            if (t.part.sustainDamping() == 0)
                put(t, "OFF");
            else
                lawPercent(t);
        }},
    {PP::kLfoRateSwitches,
        [](const Text& t) {
            // Each of the three low bits shows its own switch: x = 1 gives 7, "1 2 3", and code 5
            // gives "1 - 3".
            const int w = n(7.9f * t.x);
            kiv::formatText(t.out, t.size, "%c %c %c", (w & 1) ? '1' : '-', (w & 2) ? '2' : '-', (w & 4) ? '3' : '-');
        }},
    {PP::kLayerControl,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%+.2f", static_cast<double>(4.0f * t.x - 1.5f)); }},
    {PP::kModel, [](const Text& t) { put(t, t.x > 0.5f ? "Model 2" : "Model 1"); }},
    {PP::kBendUp, lawBendRange},
    {PP::kBendDown, lawBendRange},
    {PP::kSustainMode,
        [](const Text& t) {
            pick(t, 2.9f, {"Off", "Sustain", "Always"});
        }},
    {PP::kTuningABank, [](const Text& t) { tuningBank(t, t.part.tuningBank(0)); }},
    {PP::kTuningAItem, [](const Text& t) { tuningItem(t, t.part.tuningBank(0), t.part.tuningItem(0)); }},
    {PP::kTuningBBank, [](const Text& t) { tuningBank(t, t.part.tuningBank(1)); }},
    {PP::kTuningBItem, [](const Text& t) { tuningItem(t, t.part.tuningBank(1), t.part.tuningItem(1)); }},
    {PP::kTuningAShift, [](const Text& t) { formatNoteName(t.out, t.size, n(24.0f * t.x + 48.5f)); }},
    {PP::kTuningBShift, [](const Text& t) { formatNoteName(t.out, t.size, n(24.0f * t.x + 48.5f)); }},
    {PP::kTuningBAmount,
        [](const Text& t) {
            // A square that keeps its sign, fine around the centre and coarse at the ends: x =
            // 0.75 gives 0.0625 and "+100.0 %", x = 1 gives "+400.0 %".
            const float c = (t.x - 0.5f) * std::fabs(t.x - 0.5f);
            kiv::formatText(t.out, t.size, "%+.1f %%", static_cast<double>(c * 1600.0f));
        }},
    {PP::kQualityLevel,
        [](const Text& t) {
            pick(t, 2.9f, {"ECO", "MID", "XXL"});
        }},
    {PP::kLfo1Wave, lawLfoWave},
    {PP::kLfo2Wave, lawLfoWave},
    {PP::kLfo1Sync, lawLfoSync},
    {PP::kLfo2Sync, lawLfoSync},
    {PP::kLfo1Rate, lawLfoRate},
    {PP::kLfo2Rate, lawLfoRate},
    {PP::kLfo1Phase, lawLfoPhase},
    {PP::kLfo2Phase, lawLfoPhase},
    {PP::kLfo1Amount,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%.0f %%", static_cast<double>((1.0f - t.x) * 100.0f)); }},
    {PP::kLfo2Amount,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%.0f %%", static_cast<double>((1.0f - t.x) * 100.0f)); }},
    {PP::kLfo1Delay, [](const Text& t) { formatTime(t.out, t.size, t.x); }},
    {PP::kLfo2Delay, [](const Text& t) { formatTime(t.out, t.size, t.x); }},
    {PP::kKnob1Destination, lawKnobDestination},
    {PP::kKnob2Destination, lawKnobDestination},
    {PP::kKnob3Destination, lawKnobDestination},
    {PP::kKnob6Destination, lawKnobDestination},
    {PP::kKnob4Destination, lawKnobDestination},
    {PP::kKnob5Destination, lawKnobDestination},
    {PP::kSpareCount,
        [](const Text& t) {
            // Code 0 shows "-"; 1 to 64 print as they are.
            const int w = n(64.9f * t.x);
            if (w == 0)
                put(t, "-");
            else
                formatInt(t, "%d", w);
        }},
    {PP::kSpareSwitch, lawOnOff},
    {PP::kSpareKey, lawKey129},
};

// An arpeggiator step's five fields.
void lawStep(const Text& t)
{
    // Must stay equal to the position of "Elem Seq" in the mode names above.
    constexpr int kElementSequence = 8; // "Elem Seq": the step's pitch selects an element
    // Parameter 179 is 7 past the first, and 7 % 5 = 2, so it is the gate of step 1, counting from
    // 0.
    switch ((t.index - PP::kArpStepFirst) % PP::kStepFieldCount) {
    case PP::kStepPitch:
        // The same stored pitch reads in two ways. In this mode it is rounded to 0 to 16; in the
        // others it is a transposition of -24 to +24 semitones, with x = 0.5 giving "+0".
        if (storedChoice(t.part, PP::kArpMode, 15.9f) == kElementSequence)
            formatInt(t, "%d", n(16.0f * t.x + 0.5f));
        else
            formatInt(t, "%+d", n(48.0f * t.x + 0.5f) - 24);
        break;
    case PP::kStepVelocity:
        kiv::formatText(t.out, t.size, "%.0f %%", static_cast<double>(200.0f * t.x));
        break;
    case PP::kStepGate:
        lawPercent(t);
        break;
    // Both controller fields are bipolar: x = 0.5 is zero and the ends are -100 and +100.
    default:
        kiv::formatText(t.out, t.size, "%+.0f", static_cast<double>(200.0f * t.x - 100.0f));
        break;
    }
}

using Laws = std::array<Law, KZStrata::kParameterCount>;

// One law per parameter number, so that a text needs no search. The table is built on the first
// call, which C++ makes thread-safe, and is only read afterwards.
const Laws& patchLaws()
{
    static const Laws laws = [] {
        Laws l;
        // The order matters: percent everywhere first, so no entry is left unset, then the step
        // range, then the rows of kLaws, which override what was there.
        l.fill(lawPercent);
        for (int i = PP::kArpStepFirst; i < KZStrata::kParametersInUse; ++i)
            l[static_cast<std::size_t>(i)] = lawStep;
        for (const LawRow& row : kLaws)
            l[static_cast<std::size_t>(row.index)] = row.law;
        return l;
    }();
    return laws;
}

} // namespace

// Element 0 is the patch itself and 1 to kElementCount are the elements; other numbers give an
// empty text. A value of exactly -1 asks for the stored value, and other values are held to 0..1.
// Elements are not given the value.
void KZStrata::getParameterText(int element, int index, char* out, std::size_t size, float value) const
{
    if (!out || size == 0)
        return;
    // Done before the other checks so that each early return leaves a terminated, empty text.
    kiv::copyText(out, size, "");
    if (element >= 1 && element <= kElementCount) {
        // An element's index wraps at 256, whereas an out-of-range index for the patch gives an
        // empty text.
        m_elements[element - 1]->getParameterText(index & 255, out, size);
        return;
    }
    if (element != 0 || index < 0 || index >= kParameterCount)
        return;
    const float x = value == -1.0f ? getParameter(0, index) : value;
    const Text t{*this, index, strata::clamp01(x), out, size};
    patchLaws()[static_cast<std::size_t>(index)](t);
}
