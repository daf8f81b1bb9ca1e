// The names of the element parameters and the display texts of their stored
// values. Every text is Windows-1252 (0xB0 degree, 0xB1 plus-minus) and
// formatted under the C locale into the caller's bounded buffer.

#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataCurves.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataValueDisplay.h"
#include "engine/voice/KZStrataModSlot.h"
#include "fx/FX.h"
#include "kiv/Text.h"

#include <array>
#include <cmath>
#include <initializer_list>

using strata::centredSquare;
using strata::truncate;

namespace {

using P = KZStrataElementParameters;
// Equals the first slot parameter's number, so it sizes both the common name table and the common
// law table. The entries 17..48 exist in both tables but are not read, because the type-specific
// branch takes those numbers first.
constexpr int kCommonCount = P::kFirstSlotParameter; // 0..171, with 17..48 by type
// Bounds the first index of kTypeNames. getParameterName tests the element type against it before
// indexing, so a type without a table gets an empty name.
constexpr int kTypeCount = 6; // Effect .. Analog have names; Model and above none

// A sparse entry: a parameter number and its name. The rows are spread into directly indexed
// arrays at compile time, so their order in a table does not matter.
struct NameRow {
    int index;
    const char* name;
};

// The common names; the numbers not listed are empty.
constexpr NameRow kCommonNameRows[] = {{0, "Mute"}, {1, "Element Type"}, {2, "Receive CC/EE"}, {3, "ECO Mode"},
    {4, "Mode"}, {5, "Mode"}, {6, "Dest 1"}, {7, "Depth 1"}, {8, "Dest 2"}, {9, "Depth 2"}, {10, "Dest 1"},
    {11, "Depth 1"}, {12, "Dest 2"}, {13, "Depth 2"}, {14, "Knob (test only)"}, {15, "Knob (test only)"}, {16, "OFF"},
    {49, "Keyrange Low"}, {50, "Keyrange High"}, {51, "Keyrange X-fade"}, {52, "Velocity Low"}, {53, "Velocity High"},
    {54, "Velocity X-fade"}, {55, "Trigger Condition"}, {56, "Mute Condition"}, {57, "Mono Mode"}, {58, "Max Voices"},
    {59, "Envelope Mode"}, {60, "Mono Unison Voices"}, {61, "Unison Voice Detune"}, {62, "Unison Voice Pan"},
    {63, "Note Delay"}, {64, "Delay Time"}, {65, "Velocity to Delay"}, {66, "Random Delay"}, {67, "Sample Startpoint"},
    {68, "Velocity to Startpoint"}, {69, "Random Startpoint"}, {70, "Octave"}, {71, "Semitones"}, {72, "Cents"},
    {73, "Pitch Keytrack"}, {74, "Random Pitch"}, {75, "Patch Pitch Bend"}, {76, "Glide Mode"}, {77, "Glide Type"},
    {78, "Glide Time"}, {79, "Velocity to Glide Time"}, {80, "Attack Bend"}, {81, "Velocity to Bend"},
    {82, "Release Bend"}, {83, "Mono Legato Retrig"}, {84, "Mono Release Retrig"}, {85, "(Poly) LFO3 Wave"},
    {86, "Sync"}, {87, "Rate"}, {88, "Phase"}, {89, "Level 1"}, {90, "Time 1"}, {91, "Level 2"}, {92, "Time 2"},
    {93, "Level 3"}, {94, "Time 3"}, {95, "Sustain Level"}, {96, "Release Time"}, {97, "Level 5"}, {98, "Wave"},
    {99, "Key to Waveform"}, {100, "Vel to Waveform"}, {101, "Random Waveform"}, {103, "Mode"}, {104, "Resonance"},
    {105, "Vel to Resonance"}, {106, "Cutoff"}, {107, "Key"}, {108, "Velocity"}, {109, "Random Cutoff"}, {110, "Env2"},
    {111, "F. Attack"}, {112, "F. Decay"}, {113, "F. Sustain"}, {114, "F. Fade Up/Down"}, {115, "F. Release"},
    {116, "F. Decay Curve"}, {117, "F. Velocity to Level"}, {118, "F. Velocity to Attack"},
    {119, "F. Velocity to Decay"}, {120, "F. Dec/Rel Keytrack"}, {123, "Tempo to Env Rates"},
    {124, "Voice Mute Fadeout"}, {125, "Note-on Click"}, {126, "Attack"}, {127, "Decay"}, {128, "Sustain"},
    {129, "Fade Up/Down"}, {130, "Release"}, {131, "Decay Curve"}, {132, "Velocity to Level"},
    {133, "Velocity to Attack"}, {134, "Velocity to Decay"}, {135, "Decay Keytrack"}, {137, "Release Keytrack"},
    {138, "Receive Velocity"}, {139, "Output Level"}, {140, "Output Pan"}, {141, "Pan Keytrack"}, {142, "Random Pan"},
    {143, "Alternating Pan"}, {144, "Priority"}, {145, "1.  Source"}, {146, "2.  Source"}, {147, "Receive AT"},
    {148, "Undamped >"}, {149, "Receive MW"}, {150, "LFO3 Depth"}, {151, "LFO3 Delay"}};

// The type-specific names by type; the effect's own names at 25 to 36 come
// from the effect.
constexpr NameRow kEffectNames[] = {
    {19, "FX"}, {20, "Aux Out"}, {21, "FX Send 1"}, {22, "FX Send 2"}, {23, "FX Send 3"}, {24, "FX Send 4"}};
// The footage names are padded with spaces, which are part of the text and reach the caller
// unchanged.
constexpr NameRow kDrawbarNames[] = {{20, "Perc Trig"}, {21, "Percussion"}, {22, "Perc Level"}, {23, "Perc Decay"},
    {24, "Perc Harm"}, {25, "16    "}, {26, "5 1/3"}, {27, "8     "}, {28, "4     "}, {29, "2 2/3"}, {30, "2     "},
    {31, "1 3/5"}, {32, "1 1/3"}, {33, "1     "}, {34, "Key Click"}, {35, "Click Length"}, {36, "Off Click"}};
constexpr NameRow kSampleNames[] = {{18, "Bank"}, {19, "Wave"}, {20, "Force Mono"}, {22, "Formant"}, {23, "Velocity"},
    {24, "Random"}, {28, "Leg>Start"}, {29, "Leg>Attack"}, {30, "Leg>F.Attack"}, {33, "Vel Offs"}, {34, "Vel Scale"},
    {35, "Vel Rnd"}};
constexpr NameRow kWavetableNames[] = {{18, "Bank"}, {19, "Wave"}, {21, "Sync"}, {22, "Semi"}, {23, "Cent"},
    {24, "Wavetable Aliasing"}, {28, "Osc2 Wave"}, {29, "Osc2 Mix"}};
constexpr NameRow kFmNames[] = {{17, "Coarse"}, {18, "Fine"}, {19, "Thru Mix"}, {20, "Depth"}, {21, "Vel Sens"},
    {22, "Lo Scale"}, {23, "Breakpoint"}, {24, "Hi Scale"}, {25, "Coarse"}, {26, "Fine"}, {27, "Keytrack"},
    {28, "Depth"}, {29, "Vel Sens"}, {30, "Lo Scale"}, {31, "Breakpoint"}, {32, "Hi Scale"}, {33, "Env Rate"},
    {34, "Env Level"}, {35, "LF Carrier"}, {36, "Vel->Decay"}};
constexpr NameRow kAnalogNames[] = {{17, "Filter"}, {18, "Osc1 Phase"}, {19, "Wave"}, {20, "Highpass Filter"},
    {21, "Osc1 Mix"}, {22, "Semi"}, {23, "Cent"}, {24, "Minimum Pulse Width"}, {25, "Osc2 Semi"}, {26, "Osc2 Cent"},
    {27, "Osc2 Wave"}, {28, "Osc3 Wave"}, {29, "Osc3 Mix"}, {30, "Sub Osc"}, {31, "Noise"}, {32, "Osc3 Filter Mod"},
    {33, "Osc2 Mix"}, {34, "Wavetable"}, {35, "Filt Dist"}, {36, "Wavetable Aliasing"}, {37, "Osc3 Mute"}};

using CommonNames = std::array<const char*, kCommonCount>;
using TypeNames = std::array<std::array<const char*, P::kLastTypeParameter + 1>, kTypeCount>;

// Writes each name at its own index and leaves the other entries alone. A later row with the same
// index would replace an earlier one. Since the results are constexpr, an index outside the array
// stops the build instead of writing past the end.
template <std::size_t N> constexpr void fillNames(std::array<const char*, N>& names, const NameRow* rows, int count)
{
    for (int i = 0; i < count; ++i)
        names[static_cast<std::size_t>(rows[i].index)] = rows[i].name;
}

// Takes the count from the array's type, so a row can be added to a table without a number to keep
// in step.
template <std::size_t N> constexpr int rowCount(const NameRow (&)[N])
{
    return static_cast<int>(N);
}

constexpr CommonNames makeCommonNames()
{
    // The empty braces set each entry to null. Numbers without a row keep that null, and
    // getParameterName turns it into an empty text before copying.
    CommonNames names{};
    fillNames(names, kCommonNameRows, rowCount(kCommonNameRows));
    return names;
}

constexpr TypeNames makeTypeNames()
{
    // The element type constants serve directly as the first index, so each of them has to stay
    // below kTypeCount. Names that a type does not list remain null here too.
    TypeNames names{};
    fillNames(names[kStrataElementEffect], kEffectNames, rowCount(kEffectNames));
    fillNames(names[kStrataElementDrawbar], kDrawbarNames, rowCount(kDrawbarNames));
    fillNames(names[kStrataElementSample], kSampleNames, rowCount(kSampleNames));
    fillNames(names[kStrataElementWavetable], kWavetableNames, rowCount(kWavetableNames));
    fillNames(names[kStrataElementFm], kFmNames, rowCount(kFmNames));
    fillNames(names[kStrataElementAnalog], kAnalogNames, rowCount(kAnalogNames));
    return names;
}

// Being constexpr, both tables are finished before the program runs, so a name can be asked for
// during static initialisation without depending on the order of source files.
constexpr CommonNames kCommonNames = makeCommonNames();
constexpr TypeNames kTypeNames = makeTypeNames();

// ---- Texts ----

// What a law reads: the element, the parameter and its stored value (held to
// 0..1, NaN as 0, so that no selection leaves its list).
struct Text {
    // Laws go back to the element when a text depends on more than its own value, such as a
    // neighbouring setting, the element type or the applied values. The reference lasts just for
    // the one call that builds the Text.
    const KZStrataElement& e;
    int index;
    float v;
    char* out;
    // At least 1 by the time a law runs, since getParameterText returns early for a size of 0.
    std::size_t size;
};
using Law = void (*)(const Text& t);

// Turns a scaled value into a choice number. The scales end in .9 so that a stored 1.0 gives the
// highest choice and not one beyond it: 7.9 gives 0..7, while 8.0 would give 8 at the very top.
int n(float x)
{
    return truncate(x);
}

void put(const Text& t, const char* text)
{
    kiv::copyText(t.out, t.size, text);
}

// Entry trunc(scale v) of names, or past when it lies outside.
void pick(const Text& t, float scale, std::initializer_list<const char*> names, const char* past = " ")
{
    // A list may be shorter than its scale allows. With 15.9 and the seven element types, 0.25
    // gives 3.975, so entry 3, \"Wavetable\"; 0.5 gives 7.95, so 7, which lies outside the list
    // and shows past.
    const int w = n(scale * t.v);
    put(t, w >= 0 && w < static_cast<int>(names.size()) ? names.begin()[w] : past);
}

// The comparison is strict, so a stored value of exactly 0.5 counts as off.
void onOff(const Text& t, const char* on, const char* off)
{
    put(t, t.v > 0.5f ? on : off);
}

// The default text: both the common table and findLaw fall back to it for a parameter without a
// law of its own. A stored 0.25 reads \"25 %\".
void lawPercent(const Text& t)
{
    kiv::formatText(t.out, t.size, "%.0f %%", static_cast<double>(100.0f * t.v));
}

// Puts zero at the middle of the range: 0.25 reads \"-50 %\", 0.5 reads \"+0 %\" and 1.0 reads
// \"+100 %\".
void lawBipolar(const Text& t)
{
    kiv::formatText(t.out, t.size, "%+.0f %%", static_cast<double>(200.0f * t.v - 100.0f));
}

void lawTime(const Text& t)
{
    formatTime(t.out, t.size, t.v);
}

// The gain is 4 v squared, so 0.5 is unity and reads \"+0.0 dB\", and 1.0 is a gain of 4 and reads
// \"+12.0 dB\".
void lawLevel(const Text& t)
{
    // Zero has no logarithm, so the lowest hundredth of the range is written as minus infinity. At
    // 0.01 itself the gain is 0.0004, which reads about -68 dB.
    if (t.v < 0.01f)
        kiv::formatText(t.out, t.size, "-%s", "oo");
    else
        kiv::formatText(t.out, t.size, "%+.1f dB", 20.0 * std::log10(static_cast<double>(4.0f * t.v * t.v)));
}

void lawSwitch(const Text& t)
{
    onOff(t, "ON", "OFF");
}

// Gives key numbers 0..127. The middle, 0.5, gives 63.95 and so key 63.
void lawKey(const Text& t)
{
    formatNoteName(t.out, t.size, n(127.9f * t.v));
}

void lawSemitones48(const Text& t)
{
    // Adding 0.5 before truncating rounds to the nearest of 49 steps, and subtracting 24 centres
    // them: 0 gives -24, 0.5 gives 24.5, so 24 and then \"+0\", and 1.0 gives \"+24\".
    kiv::formatText(t.out, t.size, "%+ld", static_cast<long>(n(48.0f * t.v + 0.5f) - 24));
}

void lawCents(const Text& t)
{
    kiv::formatText(t.out, t.size, "%+.1f", static_cast<double>(200.0f * centredSquare(t.v)));
}

// Widens the number to long, so the format must hold exactly one long conversion such as %ld or
// %+ld. A plain %d would not match the argument.
void formatLong(const Text& t, const char* format, int value)
{
    kiv::formatText(t.out, t.size, format, static_cast<long>(value));
}

// The name of bank (0..127) of type, or an empty text.
void bankName(const Text& t, int type, int bank)
{
    // Clears the buffer first, so that a missing content, a bank number out of range or a bank
    // that is not found leaves an empty text.
    put(t, "");
    const KZStrataContent* content = t.e.content();
    // Callers scale by 128.9, so the very top of the range yields 128. That number fails the test
    // and shows an empty text instead of reaching getBank.
    const KZStrataBank* b = content && bank >= 0 && bank < 128 ? content->getBank(bank, type) : nullptr;
    if (b)
        b->getItemName(-1, t.out, t.size);
}

// The name of item of bank (0..127) of type, or an empty text.
void itemName(const Text& t, int type, int bank, int item)
{
    // Cleared first for the same reason as in bankName: the content is asked only when it exists
    // and the bank number is in range.
    put(t, "");
    const KZStrataContent* content = t.e.content();
    if (content && bank >= 0 && bank < 128)
        content->getItemName(type, bank, item, t.out, t.size);
}

int idBank(int id)
{
    // The bank sits in bits 8 to 15 of an item id: 0x0305 gives bank 3. The result can be as high
    // as 255, and itemName leaves the text empty from 128 on.
    return (id >> 8) & 0xFF;
}

// Reads another parameter of the same element as a choice, held to 0..1 like Text::v. The scale
// has to be the one used by that parameter's own law, or the two texts would disagree about which
// choice is set.
int storedChoice(const KZStrataElement& e, int index, float scale)
{
    return n(scale * strata::clamp01(e.getParameter(index)));
}

// The common parameters with laws of their own.
struct LawRow {
    // Pairs a parameter number with its law. The lambdas in the tables capture nothing, which is
    // what lets them convert to the plain function pointer Law; whatever they need comes through
    // Text.
    int index;
    Law law;
};

// These rows are laid over the default and the group laws in commonLaws, so a parameter listed
// here uses its row even if a group also names it.
const LawRow kCommonLaws[] = {
    {P::kMute, [](const Text& t) { onOff(t, "MUTE", "PLAY"); }},
    {P::kType,
        [](const Text& t) {
            pick(t, 15.9f, {"Effect", "Drawbar", "Sample", "Wavetable", "FM", "Analog", "Model"});
        }},
    {P::kEcoMode,
        [](const Text& t) {
            // Brackets mark a setting that differs from what variantInUse reports. With the value
            // above 0.5, \"XXL\" means the setting holds and \"(XXL)\" that the variant is in use
            // all the same; below, \"ECO\" and \"(ECO)\" work the other way round.
            const bool reduced = t.e.variantInUse();
            if (t.v > 0.5f)
                put(t, reduced ? "(XXL)" : "XXL");
            else
                put(t, reduced ? "ECO" : "(ECO)");
        }},
    {P::kKnobAMode,
        [](const Text& t) {
            pick(t, 3.9f, {"Positive", "Negative", "Bipolar", "Switch"});
        }},
    {P::kKnobBMode,
        [](const Text& t) {
            pick(t, 3.9f, {"Positive", "Negative", "Bipolar", "Switch"});
        }},
    {P::kKeyLow, lawKey},
    {P::kKeyHigh, lawKey},
    {P::kKeyFade, [](const Text& t) { formatLong(t, "%ld", n(127.9f * t.v * t.v)); }},
    {P::kVelocityLow, [](const Text& t) { formatLong(t, "%ld", n(127.9f * t.v)); }},
    {P::kVelocityHigh, [](const Text& t) { formatLong(t, "%ld", n(127.9f * t.v)); }},
    {P::kVelocityFade, [](const Text& t) { formatLong(t, "%ld", n(127.9f * t.v * t.v)); }},
    {P::kTriggerCondition,
        [](const Text& t) {
            // Ten names on a scale of sixteen choices: 10 to 15, from a stored value of about 0.63
            // up, show a blank.
            pick(t, 15.9f,
                {"None", "Mod Wheel Up", "Mod Wheel Down", "Sustain Up", "Sustain Down", "Odd Patch Note",
                    "Even Patch Note", "Odd Elem Note", "Even Elem Note", "No Arp"});
        }},
    {P::kMuteCondition,
        [](const Text& t) {
            // Choices 0 to 4 have names and 5 to 15 become Mute Group 1 to 11. A stored 0.5 gives
            // 7 and reads \"Mute Group 3\".
            const int w = n(15.9f * t.v);
            if (w >= 5)
                formatLong(t, "Mute Group %ld", w - 4);
            else
                pick(t, 15.9f, {"None", "Mute Same Note", "Mute Other Elems", "Mute Whole Patch", "None"});
        }},
    {P::kMonoMode,
        [](const Text& t) {
            pick(t, 4.9f, {"Off (Poly)", "Lowest Note", "Highest Note", "First Note", "Last Note"});
        }},
    {P::kMaxVoices, [](const Text& t) { formatLong(t, "%ld", 1 + n(63.9f * t.v)); }},
    {P::kEnvelopeMode, [](const Text& t) { onOff(t, "Analog (Resume)", "Digital (Restart)"); }},
    {P::kGlideType, [](const Text& t) { onOff(t, "Analog (Resume)", "Digital (Restart)"); }},
    {P::kUnisonVoices,
        [](const Text& t) {
            // Choice 0 is off, and the others count one more than their number, so 1 reads \"2
            // voices\" and 7 reads \"8 voices\". One voice is never shown, as that is the same as
            // off.
            const int u = n(7.9f * t.v);
            if (u == 0)
                put(t, "OFF");
            else
                formatLong(t, "%ld voices", u + 1);
        }},
    {P::kUnisonDetune,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%.1f c", static_cast<double>(100.0f * t.v * t.v * t.v)); }},
    {P::kRandomPitch,
        [](const Text& t) {
            // The fourth power gives fine steps near zero: 0.5 reads \"0.750 cents\" and 1.0 reads
            // \"12.000 cents\".
            const float v2 = t.v * t.v;
            kiv::formatText(t.out, t.size, "%.3f cents", static_cast<double>(12.0f * v2 * v2));
        }},
    {P::kNoteDelay,
        [](const Text& t) {
            pick(t, 7.9f, {"Off", "Time", "Tempo", "Note Off"});
        }},
    {P::kDelayTime,
        [](const Text& t) {
            // Choice 2 of the note delay is \"Tempo\", which turns the time into a note division.
            // The value is mirrored for it, unlike the LFO3 rate, which passes its value as it is.
            if (storedChoice(t.e, P::kNoteDelay, 7.9f) == 2)
                formatSyncDivision(t.out, t.size, 1.0f - t.v);
            else
                formatTime(t.out, t.size, t.v);
        }},
    {P::kStartPoint,
        [](const Text& t) {
            // On an analog element this parameter reads as a phase, 0.25 being 90 degrees; the
            // other types show it as a share in percent.
            if (t.e.type() == kStrataElementAnalog)
                kiv::formatText(t.out, t.size, "%.0f\xB0", static_cast<double>(360.0f * t.v));
            else
                lawPercent(t);
        }},
    {P::kOctave, [](const Text& t) { formatLong(t, "%+ld", n(8.0f * t.v + 0.5f) - 4); }},
    {P::kSemitones, [](const Text& t) { formatLong(t, "%+ld", n(24.0f * t.v + 0.5f) - 12); }},
    {P::kCents,
        [](const Text& t) {
            // After the factor of 200, a value below 0.00025 lies under 0.05 and would round to
            // zero with a sign. The fixed text avoids \"+0.0\" and \"-0.0\" and keeps the column
            // width with a leading space.
            const float c = centredSquare(t.v);
            if (std::fabs(c) < 0.00025f)
                put(t, " 0.0");
            else
                kiv::formatText(t.out, t.size, "%+.1f", static_cast<double>(200.0f * c));
        }},
    {P::kPitchKeytrack,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%+.2f", static_cast<double>(400.0f * t.v - 100.0f)); }},
    {P::kPatchPitchBend, [](const Text& t) { onOff(t, "Receive", "Ignore"); }},
    {P::kGlideMode,
        [](const Text& t) {
            pick(t, 3.9f, {"Off", "Bend Only", "Fingered", "On"});
        }},
    {P::kAttackBend,
        [](const Text& t) {
            kiv::formatText(t.out, t.size, "%+.2f semi", static_cast<double>(144.0f * centredSquare(t.v)));
        }},
    {P::kReleaseBend,
        [](const Text& t) {
            kiv::formatText(t.out, t.size, "%+.2f semi", static_cast<double>(144.0f * centredSquare(t.v)));
        }},
    {P::kLegatoRetrigger,
        [](const Text& t) {
            pick(t, 4.9f, {"Start New Voice", "All Modulation", "Filt+Amp Env", "Filt Env", "New Pitch Only"});
        }},
    {P::kReleaseRetrigger,
        [](const Text& t) {
            pick(t, 4.9f, {"Start New Voice", "All Modulation", "Filt+Amp Env", "Filt Env", "New Pitch Only"});
        }},
    {P::kLfo3Wave,
        [](const Text& t) {
            // Choices 10 to 15 of this scale have no name and show a blank.
            pick(t, 15.9f,
                {"OFF", "Constant", "Sine", "Triangle", "Sawtooth", "Square", "S+H Random", "S+H Alternate",
                    "Random Drift", "Slow Drift"});
        }},
    {P::kLfo3Sync,
        [](const Text& t) {
            pick(t, 4.9f, {"Off", "First Note", "Each Note", "Tempo + Note", "Tempo + Beat"});
        }},
    {P::kLfo3Rate,
        [](const Text& t) {
            // Choices 3 and 4 are the two tempo modes, which show a note division. Otherwise the
            // rate is exponential, so equal steps multiply it by equal factors: 0 gives 0.03 Hz,
            // 0.5 gives 1.00 Hz and 1.0 gives 30.00 Hz.
            if (storedChoice(t.e, P::kLfo3Sync, 4.9f) > 2)
                formatSyncDivision(t.out, t.size, t.v);
            else
                kiv::formatText(t.out, t.size, "%.2f Hz", std::exp(6.8024 * static_cast<double>(t.v) - 3.4012));
        }},
    {P::kLfo3Phase,
        [](const Text& t) {
            // The scale of 400 reaches 360 degrees at 0.9, and the remaining tenth of the range
            // stands for a random phase. A stored 0.45 reads 180 degrees.
            if (t.v > 0.9f)
                put(t, "Random");
            else
                kiv::formatText(t.out, t.size, "%.0f\xB0", static_cast<double>(400.0f * t.v));
        }},
    {P::kFilterMode,
        [](const Text& t) {
            // Nine modes have names, 0 to 8. Higher choices show their bare number in brackets, so
            // 12 reads \"(12)\".
            const int w = n(15.9f * t.v);
            if (w >= 9)
                formatLong(t, "(%ld)", w);
            else
                pick(t, 15.9f,
                    {"Off", "Low 24", "Low 12", "Band 18", "Band 12", "High 12", "Peak EQ", "Presence", "Damper"});
        }},
    {P::kKeyToCutoff,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%+.0f %%", static_cast<double>(400.0f * t.v - 100.0f)); }},
    {P::kMuteFadeTime,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%.0f ms", static_cast<double>(1000.0f * t.v * t.v)); }},
    {P::kReceiveVelocity, [](const Text& t) { onOff(t, "On", "Amp Env Only"); }},
    {P::kOutputPan, [](const Text& t) { formatPan(t.out, t.size, t.v); }},
    {P::kPriority,
        [](const Text& t) {
            pick(t, 2.9f, {"Low", "Normal", "High"});
        }},
    {P::kKnobASource,
        [](const Text& t) {
            // Both ends of the range mean no knob, which leaves 1 to 6 for the knobs. A stored 0.5
            // gives 3.95 and reads \"Knob 3\".
            const int k = n(7.9f * t.v);
            if (k == 0 || k == 7)
                put(t, "None");
            else
                formatLong(t, "Knob %ld", k);
        }},
    {P::kKnobBSource,
        [](const Text& t) {
            // Uses the same split as the first knob source: 0 and 7 for none, 1 to 6 for a knob.
            const int k = n(7.9f * t.v);
            if (k == 0 || k == 7)
                put(t, "None");
            else
                formatLong(t, "Knob %ld", k);
        }},
    // The applied key: 0 and 1.0 both mean that no key is undamped.
    {P::kUndampedKey, [](const Text& t) { formatNoteName(t.out, t.size, t.e.values().undampedKey); }},
    {P::kLfo3Depth,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%+.0f %%", static_cast<double>(100.0f * (1.0f - t.v))); }},
};

// The numbers here and in the following lists are parameter numbers, as in kCommonNameRows. They
// index the law array directly, so each must stay below kCommonCount.
constexpr int kBipolarLaw[] = {65, 68, 79, 81, 89, 91, 93, 95, 97, 99, 100, 105, 108, 110, 114, 117, 118, 119, 120, 129,
    132, 133, 134, 135, 137, 141, 143};
constexpr int kTimeLaw[] = {78, 90, 92, 94, 96, 111, 112, 115, 126, 127, 130, 151};
constexpr int kLevelLaw[] = {139};
constexpr int kSwitchLaw[] = {2, 147, 149};
constexpr int kKnobDepths[] = {7, 9, 11, 13};
// Each destination is directly followed by its depth: 6 with 7, 8 with 9, 10 with 11, and 12 with
// 13.
constexpr int kKnobDestinations[] = {6, 8, 10, 12};

// Covers the same -100 to +100 as lawBipolar, but with one decimal and no percent sign: 0.75 reads
// \"+50.0\".
void knobDepth(const Text& t)
{
    kiv::formatText(t.out, t.size, "%+.1f", static_cast<double>(200.0f * t.v - 100.0f));
}

void knobDestination(const Text& t)
{
    // getParameterName can return without writing, for instance for a number past the last slot
    // parameter, so the text is emptied beforehand.
    put(t, "");
    // The choice, 0..235, is an offset from kNoDestination, and the sum is taken as a parameter
    // number. The text is therefore the target's own name, which can change with the element type
    // or the chosen effect.
    t.e.getParameterName(P::kNoDestination + n(235.9f * t.v), t.out, t.size);
}

using CommonLaws = std::array<Law, kCommonCount>;

const CommonLaws& commonLaws()
{
    // Built on the first call and shared by all elements afterwards; the language guarantees that
    // this initialisation runs once even if several threads arrive together.
    static const CommonLaws laws = [] {
        CommonLaws l;
        // Must come first: it gives each entry a valid function, so getParameterText can call
        // through the table without a null test, and the later steps replace entries.
        l.fill(lawPercent);
        for (int i : kBipolarLaw)
            l[static_cast<std::size_t>(i)] = lawBipolar;
        for (int i : kTimeLaw)
            l[static_cast<std::size_t>(i)] = lawTime;
        for (int i : kLevelLaw)
            l[static_cast<std::size_t>(i)] = lawLevel;
        for (int i : kSwitchLaw)
            l[static_cast<std::size_t>(i)] = lawSwitch;
        for (int i : kKnobDepths)
            l[static_cast<std::size_t>(i)] = knobDepth;
        for (int i : kKnobDestinations)
            l[static_cast<std::size_t>(i)] = knobDestination;
        // Must come last, so that a parameter's own law wins over the law of its group.
        for (const LawRow& row : kCommonLaws)
            l[static_cast<std::size_t>(row.index)] = row.law;
        return l;
    }();
    return laws;
}

// ---- Type-specific texts ----

void effectAuxOut(const Text& t)
{
    // Choice 0 is off and 1 is split; from 2 on the text counts from zero, so 2 reads \"Out +0\"
    // and 15 reads \"Out +13\".
    const int w = n(15.9f * t.v);
    if (w >= 2)
        formatLong(t, "Out +%ld", w - 2);
    else
        put(t, w == 1 ? "Split" : "Off");
}

// The item row takes its bank from the id of the current source item and just the item number from
// the stored value. The drawbars themselves are not here, since getParameterText formats them
// before searching this table.
const LawRow kDrawbarLaws[] = {
    {P::kDrawbarBank, [](const Text& t) { bankName(t, kStrataDrawbarBank, n(128.9f * t.v)); }},
    {P::kDrawbarItem,
        [](const Text& t) { itemName(t, kStrataDrawbarBank, idBank(t.e.sourceItemId()), n(128.9f * t.v)); }},
    {P::kPercussionTrigger,
        [](const Text& t) {
            pick(t, 3.9f, {"Normal", "+ Vel", "Mono", "Poly"});
        }},
    {P::kPercussion, [](const Text& t) { onOff(t, "On", "Off"); }},
    {P::kPercussionLevel, [](const Text& t) { onOff(t, "Loud", "Soft"); }},
    {P::kPercussionDecay, [](const Text& t) { onOff(t, "Fast", "Slow"); }},
    {P::kPercussionHarmonic, [](const Text& t) { onOff(t, "3rd", "2nd"); }},
};

// Bank and wave both use the bank type from the applied values, so the two names come from the
// same kind of bank. In the plus-minus texts the percent sign ends the hex escape; a hex digit
// right after 0xB1 would be read as part of it.
const LawRow kSampleLaws[] = {
    {P::kSampleBank, [](const Text& t) { bankName(t, t.e.values().sampleBankType, n(128.9f * t.v)); }},
    {P::kSampleWave,
        [](const Text& t) { itemName(t, t.e.values().sampleBankType, idBank(t.e.sampleItemId()), n(128.9f * t.v)); }},
    {P::kForceMono, lawSwitch},
    {P::kFormant,
        [](const Text& t) {
            // Rounds to 0..24 and reads it in two ways. Normally it is a shift of -12 to +12, so
            // 0.5 gives 12 and reads \"+0\". With a fixed pitch it is a number from 1 to 24, so
            // 0.5 reads \"13\", and the top step reads \"All\".
            const int s = n(24.0f * t.v + 0.5f);
            if (!t.e.fixedPitch())
                formatLong(t, "%+ld", s - 12);
            else if (s == 24)
                put(t, "All");
            else
                formatLong(t, "%ld", s + 1);
        }},
    {P::kVelocityToFormant,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%+.1f", static_cast<double>(24.0f * t.v - 12.0f)); }},
    {P::kRandomFormant,
        [](const Text& t) { kiv::formatText(t.out, t.size, "\xB1%.1f", static_cast<double>(12.0f * t.v)); }},
    {P::kVelocityOffset,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%+.0f", static_cast<double>(256.0f * t.v - 128.0f)); }},
    {P::kVelocityScale,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%+.0f %%", static_cast<double>(400.0f * t.v - 100.0f)); }},
    {P::kVelocityRandom,
        [](const Text& t) { kiv::formatText(t.out, t.size, "\xB1%.0f", static_cast<double>(64.0f * t.v)); }},
};

// The first row gives parameter 17 a blank, as it would otherwise show a percentage from the
// fallback in findLaw.
const LawRow kWavetableLaws[] = {
    {17, [](const Text& t) { put(t, " "); }},
    {P::kWavetableBank, [](const Text& t) { bankName(t, kStrataWavetableBank, n(128.9f * t.v)); }},
    {P::kWavetableWave,
        [](const Text& t) { itemName(t, kStrataWavetableBank, idBank(t.e.sourceItemId()), n(128.9f * t.v)); }},
    {P::kSync, lawSwitch},
    {P::kOscSemitones, lawSemitones48},
    {P::kOscCents, lawCents},
    {P::kSecondWave,
        [](const Text& t) {
            // Seven names for eight choices: the last choice, from about 0.89 up, shows an empty
            // text, not the usual single space.
            pick(t, 7.9f, {"Saw", "Square", "Tri", "Saw+Tri", "Noise", "Tab x Nse", "Tab x Tri"}, "");
        }},
};

void fmCoarse(const Text& t)
{
    kiv::formatText(t.out, t.size, "%.1f", static_cast<double>(valueCurve(t.v)));
}

// Squared for finer steps near zero and ending at one half: 0.5 reads \"0.1250\" and 1.0 reads
// \"0.5000\".
void fmFine(const Text& t)
{
    kiv::formatText(t.out, t.size, "%.4f", static_cast<double>(t.v * t.v / 2.0f));
}

// Runs from -100 to 100 around the middle. Unlike lawBipolar it writes no plus sign, so 0.75 reads
// \"50 %\".
void fmScale(const Text& t)
{
    kiv::formatText(t.out, t.size, "%.0f %%", static_cast<double>(200.0f * (t.v - 0.5f)));
}

// Both operators use the same offsets from their own base number, so a law added for one usually
// needs its twin for the other. Operator settings without a row show a percentage.
const LawRow kFmLaws[] = {
    {P::kFmOperator1 + P::kFmCoarse, fmCoarse},
    {P::kFmOperator1 + P::kFmFine, fmFine},
    {P::kFmOperator1 + P::kFmLowScale, fmScale},
    {P::kFmOperator1 + P::kFmBreakpoint, lawKey},
    {P::kFmOperator1 + P::kFmHighScale, fmScale},
    {P::kFmOperator2 + P::kFmCoarse, fmCoarse},
    {P::kFmOperator2 + P::kFmFine, fmFine},
    {P::kFmOperator2 + P::kFmLowScale, fmScale},
    {P::kFmOperator2 + P::kFmBreakpoint, lawKey},
    {P::kFmOperator2 + P::kFmHighScale, fmScale},
    {P::kFmEnvRate, lawTime},
    {P::kFmEnvLevel,
        [](const Text& t) {
            // The two halves meet at 100 %: going up, the lower half reads \"To 0 %\" to \"To 100
            // %\", and the upper half falls back towards \"From 0 %\". So 0.25 reads \"To 50 %\"
            // and 0.75 reads \"From 50 %\".
            if (t.v <= 0.5f)
                kiv::formatText(t.out, t.size, "To %.0f %%", static_cast<double>(200.0f * t.v));
            else
                kiv::formatText(t.out, t.size, "From %.0f %%", static_cast<double>(200.0f * (1.0f - t.v)));
        }},
    {P::kFmLfCarrier,
        [](const Text& t) {
            // The fourth power spreads the low rates over most of the range and reaches 50.00 Hz
            // at 1.0. Values up to 0.05 count as off.
            const float v2 = t.v * t.v;
            if (t.v <= 0.05f)
                put(t, "OFF");
            else
                kiv::formatText(t.out, t.size, "%.2f Hz", static_cast<double>(50.0f * v2 * v2));
        }},
};

// Shared by the first and second oscillator so that both show the same list. The eighth choice has
// no name and gives an empty text.
void analogWave(const Text& t)
{
    pick(t, 7.9f, {"Saw Sync", "Sqr Sync", "Sqr PWM", "Saw Pitch", "Sqr Pitch", "Saw Unison", "Wavetable"}, "");
}

const LawRow kAnalogLaws[] = {
    {P::kAnalogFilter, [](const Text& t) { onOff(t, "Analog", "Digital"); }},
    {P::kOsc1Phase, [](const Text& t) { onOff(t, "Inverted", "Normal"); }},
    {P::kAnalogWave, analogWave},
    {P::kOscSemitones, lawSemitones48},
    {P::kOscCents, lawCents},
    {P::kPulseWidth,
        [](const Text& t) { kiv::formatText(t.out, t.size, "%.1f %%", static_cast<double>(10.0f * t.v)); }},
    {P::kOsc2Semitones, lawSemitones48},
    {P::kOsc2Cents, lawCents},
    {P::kOsc2Wave, analogWave},
    {P::kSecondWave,
        [](const Text& t) {
            // Three of eight choices have names; from about 0.38 up the text is empty. The
            // wavetable element uses the same parameter constant with a longer list.
            pick(t, 7.9f, {"Saw", "Square", "Tri"}, "");
        }},
    {P::kAnalogWavetable, [](const Text& t) { itemName(t, kStrataWavetableBank, 0, n(128.9f * t.v)); }},
    {P::kOsc3Mute, lawSwitch},
};

// A linear search that returns the first match. It never returns null, because a number without a
// row gets the percentage, so callers invoke the result at once.
Law findLaw(const LawRow* rows, std::size_t count, int index)
{
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].index == index)
            return rows[i].law;
    return lawPercent;
}

template <std::size_t N> Law findLaw(const LawRow (&rows)[N], int index)
{
    return findLaw(rows, N, index);
}

// ---- Slot settings ----

const char* const kSourceNames[29] = {"", "Constant", "Random", "Velocity", "Key", "Pitch", "Mod Wheel", "Aftertouch",
    "Pitch Bend", "Breath Ctl", "Wheel3", "Foot Ctl", "SusPed", "SoftPed", "Knob 1", "Knob 2", "Knob 3", "Knob 4",
    "Knob 5", "Knob 6", "Scale2", "Seq 1", "Seq 2", "LFO 1", "LFO 2", "LFO 3", "Mod Env", "Filt Env", "Amp Env"};
// The operators 29 to 57 of a slot's second number.
constexpr int kFirstOperator = 29;
// Entry i belongs to the second number 29 + i, so the order must follow the operator constants.
// The array is sized by the last operator's number, which works because the operators count from
// 1.
const char* const kOperatorNames[kModOpCrossfade] = {"Add", "Multiply", "Drive", "Clip +", "Clip -", "Rect +", "Rect -",
    "Curve", "Sine", "Exp", "Log", "Switch", "Quant 1", "Quant 2", "S+H", "Drift", "Sine Amp", "Sine Freq", "Lin Ramp",
    "Delay Ramp", "Exp Ramp", "Log Ramp", "Tri Env", "Gate Env", "Log Lag", "Lin Lag", "Peak Hold", "Diff Hold",
    "X-Fade"};
// Source numbers 59 to 61: the inverted sources captured at note start.
const char* const kInvertedNames[3] = {"!Bend", "!Mod Wheel", "!Knob 6"};
constexpr int kSourceChoices = 72;
constexpr int kRowSources = 16; // 29 .. 44: the rows
// A second number of 29 and above is operator number - 28.
constexpr int kOperatorOffset = kFirstOperator - kModOpAdd;

// One number range serves both source settings of a slot, but 29 and above differ: 30 reads \"Row
// 2\" as the first source and \"Multiply\" as the second. The numbers below 29 and the three
// inverted sources read the same in both.
void slotSource(const Text& t, bool second)
{
    const int m = n(71.9f * t.v);
    // Numbers that match no branch, such as 58, or 45 to 57 as a first source, keep this empty
    // text.
    put(t, "");
    if (m >= 0 && m < kFirstOperator)
        put(t, kSourceNames[m]);
    else if (m >= kModSourceNoteBend && m < kModSourceNoteBend + 3)
        put(t, kInvertedNames[m - kModSourceNoteBend]);
    else if (second && m >= kFirstOperator && m < kFirstOperator + kModOpCrossfade)
        put(t, kOperatorNames[m - kFirstOperator]);
    else if (!second && m >= kModSourceRow1 && m < kModSourceRow1 + kRowSources)
        formatLong(t, "Row %ld", m - kModSourceRow1 + 1);
}

void slotParameterText(const Text& t)
{
    // The setting just before this one is the slot's second number. The scale works out to the
    // same 71.9 that slotSource uses, so the parameter is shown for the very operator that is
    // named.
    const int m = storedChoice(t.e, t.index - 1, static_cast<float>(kSourceChoices) - 0.1f);
    // An ordinary source as second number is not an operator and counts as the standard case,
    // which ends in the percentage at the bottom.
    const int op = m >= kFirstOperator && m < kFirstOperator + kModOpCrossfade ? m - kOperatorOffset : kModOpStandard;
    const float x = t.v - 0.5f;
    const float ramp = 2.0f * t.v - 1.0f;
    // The cube gives fine control around the middle and reaches 10 at the ends: 0.5 reads
    // \"+0.000\", 0.75 reads \"+1.250\" and 1.0 reads \"+10.000\". The range tests here and below
    // rely on the order of the operator constants.
    if (op >= kModOpAdd && op <= kModOpDrive) {
        kiv::formatText(t.out, t.size, "%+.3f", static_cast<double>(80.0f * x * x * x));
    } else if (op == kModOpSine) {
        // Runs from -4.00 to 4.00 cycles, with 0 at the middle.
        kiv::formatText(t.out, t.size, "%.2f cyc", static_cast<double>(8.0f * x));
    } else if (op == kModOpQuant1 || op == kModOpQuant2) {
        // Gives 2 to 32 steps, closer together at the low end: 0.5 gives 7.725, so 7, and reads
        // \"9\".
        formatLong(t, "%ld", 2 + n(30.9f * t.v * t.v));
    } else if (op == kModOpSampleHold || op == kModOpDrift || (op >= kModOpLogLag && op <= kModOpDiffHold)) {
        formatTime(t.out, t.size, t.v);
    } else if (op == kModOpSineAmp || op == kModOpSineFreq) {
        // Exponential over two decades: 0 reads \"0.10 Hz\", 0.5 reads \"1.00 Hz\" and 1.0 reads
        // \"10.00 Hz\".
        kiv::formatText(t.out, t.size, "%.2f Hz", std::pow(10.0, 2.0 * static_cast<double>(t.v) - 1.0));
    } else if (op >= kModOpLinRamp && op <= kModOpGateEnv) {
        // The sign, then the time: a minus whenever 2 v - 1 is not above 0.
        put(t, ramp > 0.0f ? "+" : "-");
        // The time is written directly behind the sign. With a buffer of one byte there is no sign
        // to step over, so the offset stays 0 and the size passed on never drops to 0. For 0.25
        // the text is a minus followed by the time for 0.5.
        const std::size_t used = t.size > 1 ? 1 : 0;
        formatTime(t.out + used, t.size - used, std::fabs(ramp));
    } else {
        kiv::formatText(t.out, t.size, "%+.1f %%", static_cast<double>(200.0f * t.v - 100.0f));
    }
}

void slotDestination(const Text& t)
{
    const int type = t.e.type();
    // Entry 9 of the destination list means something different per type and is empty for types
    // that have no such target.
    const char* ninth = type == kStrataElementWavetable ? "Osc1 Pitch"
        : type == kStrataElementAnalog                  ? "Osc2 Wave"
                                                        : "";
    const char* wave = type == kStrataElementAnalog ? "Osc1 Wave" : "Wave";
    // Eleven entries on a scale of sixteen: choice 0 and the choices from 11 up both give an empty
    // text.
    pick(
        t, 15.9f, {"", "Pitch", wave, "Cutoff", "Reso", "Amp", "Pan", "LFO3 Rate", "Mod Env", ninth, "LFO3 Depth"}, "");
}

void slotDepth(const Text& t)
{
    const float c = centredSquare(t.v);
    // The setting before the depth is the slot's destination, read with the 15.9 of
    // slotDestination. Pitch shows a plain number with two decimals; any other destination shows a
    // percentage.
    if (storedChoice(t.e, t.index - 1, 15.9f) == kModDestinationPitch)
        kiv::formatText(t.out, t.size, "%+.2f", static_cast<double>(48.0f * c));
    else
        kiv::formatText(t.out, t.size, "%+.1f %%", static_cast<double>(400.0f * c));
}

} // namespace

void KZStrataElement::getParameterName(int index, char* out, std::size_t size) const
{
    // A number at or past the end of the slot parameters leaves the buffer as it was, while a
    // negative one empties it. A caller that may pass such a number has to set the buffer
    // beforehand.
    if (!out || size == 0 || index >= kSlotParameterEnd)
        return;
    if (index < 0) {
        kiv::copyText(out, size, "");
        return;
    }
    if (index >= kFirstSlotParameter) {
        // The order is that of the settings within a slot and has to match the cases in
        // getParameterText.
        static const char* const formats[kSlotSettingCount] = {
            " %ld Src", " %ld Mod", " %ld Param", " %ld Dest", " %ld Depth"};
        // 167 is one slot's worth below the first slot parameter, 172, so slots count from 1.
        // Parameter 178 gives 11 / 5, so slot 2, and the next line gives 178 - 172 - 5, so field
        // 1: \" 2 Mod\".
        const int slot = (index - 167) / kSlotSettingCount;
        const int field = index - kFirstSlotParameter - kSlotSettingCount * (slot - 1);
        kiv::formatText(out, size, formats[field], static_cast<long>(slot));
        return;
    }
    if (index < kFirstTypeParameter || index > kLastTypeParameter) {
        const char* name = kCommonNames[static_cast<std::size_t>(index)];
        kiv::copyText(out, size, name ? name : "");
        return;
    }
    const int type = m_type;
    // These names belong to the chosen effect, so the effect instance kept for texts is asked,
    // with the number counted from its own first parameter.
    if (type == kStrataElementEffect && index >= kFxParameter1 && index < kFxParameter1 + FX::kParameterCount) {
        if (const FX* fx = textEffect())
            fx->getParameterName(index - kFxParameter1, out, size);
        return;
    }
    // The type is checked on both sides before it is used as an index; a type without a table gets
    // an empty name.
    const char* name = type >= 0 && type < kTypeCount
        ? kTypeNames[static_cast<std::size_t>(type)][static_cast<std::size_t>(index)]
        : "";
    kiv::copyText(out, size, name ? name : "");
}

// Splits the number three ways: slot settings by their place within the slot, common parameters
// through the law table, and the type's own parameters through a switch on the element type.
// Nothing stored is changed, since the laws work on a clamped copy.
void KZStrataElement::getParameterText(int index, char* out, std::size_t size) const
{
    if (!out || size == 0)
        return;
    if (index < 0 || index >= kParameterCount) {
        kiv::copyText(out, size, "");
        return;
    }
    // Clamping here is what allows the laws to index their lists without checking for negative or
    // oversized values themselves.
    const Text t{*this, index, strata::clamp01(m_parameters[index]), out, size};
    if (index >= kFirstSlotParameter) {
        // The remainder gives the setting within its slot. For 178 that is 6 % 5, so 1, the second
        // source.
        switch ((index - kFirstSlotParameter) % kSlotSettingCount) {
        case kSlotSource:
            slotSource(t, false);
            break;
        case kSlotSecond:
            slotSource(t, true);
            break;
        case kSlotParameter:
            slotParameterText(t);
            break;
        case kSlotDestination:
            slotDestination(t);
            break;
        // Depth is the one setting left of the five.
        default:
            slotDepth(t);
            break;
        }
        return;
    }
    if (index < kFirstTypeParameter || index > kLastTypeParameter) {
        commonLaws()[static_cast<std::size_t>(index)](t);
        return;
    }
    switch (m_type) {
    case kStrataElementEffect:
        if (index == kFxType) {
            // The index -1 asks the effect for its own name, which serves as the text of the type
            // parameter.
            if (const FX* fx = textEffect())
                fx->getParameterName(-1, out, size);
        } else if (index >= kFxParameter1 && index < kFxParameter1 + FX::kParameterCount) {
            if (const FX* fx = textEffect())
                fx->getParameterText(index - kFxParameter1, out, size);
        } else if (index == kFxAuxOut) {
            effectAuxOut(t);
        } else if (index >= kFxSend1 && index < kFxSend1 + 4) {
            // The four sends are levels, so they read in decibels like the output level.
            lawLevel(t);
        } else {
            lawPercent(t);
        }
        break;
    case kStrataElementDrawbar:
        // The drawbars show their position as a whole number from 0 to 8; 0.5 gives 4.45 and reads
        // \"4\".
        if (index >= kDrawbarFirst && index <= kDrawbarLast)
            formatLong(t, "%ld", n(8.9f * t.v));
        else
            findLaw(kDrawbarLaws, index)(t);
        break;
    case kStrataElementSample:
        findLaw(kSampleLaws, index)(t);
        break;
    case kStrataElementWavetable:
        findLaw(kWavetableLaws, index)(t);
        break;
    case kStrataElementFm:
        findLaw(kFmLaws, index)(t);
        break;
    case kStrataElementAnalog:
        findLaw(kAnalogLaws, index)(t);
        break;
    default:
        // Types without names of their own still get a text for the stored value.
        lawPercent(t);
        break;
    }
}

// Keeps one effect instance for names and texts apart from the one returned by effect(), and
// brings it up to date on each call. Although const, it changes the cached members. The returned
// pointer stays owned by the element and is good until a call after a change of effect type
// replaces it.
const FX* KZStrataElement::textEffect() const
{
    const int type = m_effectType;
    // Without a chosen effect, or while the element holds none, there is nothing to describe;
    // callers test for null.
    if (type >= kNoEffect || !effect())
        return nullptr;
    // Creating an effect is needed only when there is none yet or the type has changed, so
    // repeated texts reuse the instance.
    if (!m_textEffect || m_textEffectType != type) {
        m_textEffect.reset(FX::create(type));
        m_textEffectType = type;
        // Forgets the prepared rate, so that the comparison below prepares the new instance even
        // at an unchanged sample rate.
        m_textEffectRate = 0.0f;
        // If creation failed, the pointer stays null and the next call tries again, whatever type
        // was noted.
        if (!m_textEffect)
            return nullptr;
        // Done once per instance, right after creation and before it is prepared.
        if (m_controls.get(kControlKeyInputSwitch) < 0.5f)
            m_textEffect->setControlInput(m_textKeyInput);
    }
    FX& fx = *m_textEffect;
    // Set on each call, since the tempo can change between texts and an effect's texts may depend
    // on it.
    fx.setTempo(m_controls.get(kControlTempo), m_controls.get(kControlBeatsPerSample));
    // Prepares again only when the sample rate differs from the last one used, not for each text.
    if (m_textEffectRate != m_sampleRate) {
        fx.prepare(m_sampleRate);
        m_textEffectRate = m_sampleRate;
    }
    // Copies the full set and not just the parameter asked for, so a text that depends on another
    // parameter of the effect sees its current value. It follows prepare, so the values are in
    // place when the instance is handed out.
    for (int i = 0; i < FX::kParameterCount; ++i)
        fx.setParameter(i, m_parameters[kFxParameter1 + i]);
    return &fx;
}
