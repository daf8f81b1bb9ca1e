/*
 * Checks the names and value texts that an element writes for its parameters. Tables list the
 * expected strings at fixed knob values, and expectLaws() compares them on a new element for each
 * value, so no setting carries over. The later tests set several parameters on one element,
 * because a text can depend on the type, on a slot's operator, on the chosen bank or on the part's
 * controls. None of them calls settle(), so bank and item names have to be available before the
 * items are loaded.
 */
#include "ElementRig.h"

#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrataPartControls.h"
#include "fx/FX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace elementtest;
using E = KZStrataElement;

// Put in the buffer before each call, so a call that writes nothing can be told from one that
// writes an empty string. Both results are expected below.
constexpr const char* kUntouched = "untouched";

std::string text(const KZStrataElement& e, int index)
{
    char out[64];
    std::strcpy(out, kUntouched);
    e.getParameterText(index, out, sizeof out);
    return out;
}

std::string name(const KZStrataElement& e, int index)
{
    char out[64];
    std::strcpy(out, kUntouched);
    e.getParameterName(index, out, sizeof out);
    return out;
}

// Both ends are included: range(21, 24) gives four indices.
std::vector<int> range(int first, int last)
{
    std::vector<int> r;
    for (int i = first; i <= last; ++i)
        r.push_back(i);
    return r;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b)
{
    // The first list was taken by value, so appending to it leaves the caller's list as it was.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Parameters that show the same texts at 0, 0.5 and 1.
struct LawCase {
    std::vector<int> indices;
    const char* at0;
    const char* atHalf;
    const char* at1;
};

// Each parameter of a fresh element of the type at 0, 0.5 and 1.
void expectLaws(int type, const std::vector<LawCase>& cases)
{
    Rig rig;
    for (const LawCase& c : cases) {
        for (int index : c.indices) {
            const float values[3] = {0.0f, 0.5f, 1.0f};
            const char* expected[3] = {c.at0, c.atHalf, c.at1};
            for (int k = 0; k < 3; ++k) {
                // A new element each time matters for settings that change how others read.
                // Setting parameter 1, for example, changes the element's type.
                KZStrataElement& e = rig.make(type);
                e.setParameter(index, values[k]);
                EXPECT_EQ(text(e, index), expected[k])
                    << "type " << type << ", parameter " << index << " at " << values[k];
            }
        }
    }
}

// Some of these have no name, such as 102, 121 and 152, yet they still show a percentage.
const std::vector<int> kPercentCommon =
    join({14, 15, 16, 62, 66, 67, 69, 98, 101, 102, 104, 106, 109, 113, 116, 121, 122, 123, 125, 128, 131, 136, 142},
        range(152, 171));

// A list of n choices reads as trunc(v (n - 0.1)), so 0.5 lands just below the middle. Of 128 keys
// it picks trunc(63.95) = 63, five octaves and three semitones above C-2, hence D#3. Times fit 32
// v^5 seconds, which gives 32 / 32 = 1.00 s at 0.5.
TEST(ElementTexts, EveryCommonParameterAtZeroHalfAndOne)
{
    // The Sample type stands in for the other types here. Parameter 67 shows why the type matters:
    // it is a percentage here but a phase on an Analog element, as the next test expects.
    expectLaws(kStrataElementSample,
        {
            {kPercentCommon, "0 %", "50 %", "100 %"},
            {{65, 68, 79, 81, 89, 91, 93, 95, 97, 99, 100, 105, 108, 110, 114, 117, 118, 119, 120, 129, 132, 133, 134,
                 135, 137, 141, 143},
                "-100 %", "+0 %", "+100 %"},
            {{64, 78, 90, 92, 94, 96, 111, 112, 115, 126, 127, 130, 151}, "0 ms", "1.00 s", "32.00 s"},
            {{139}, "-oo", "+0.0 dB", "+12.0 dB"},
            {{2, 147, 149}, "OFF", "OFF", "ON"},
            {{0}, "PLAY", "PLAY", "MUTE"},
            {{1}, "Effect", " ", " "},
            {{4, 5}, "Positive", "Negative", "Switch"},
            // The name of parameter 16 + trunc(235.9 v): 16, 133, 251.
            {{6, 8, 10, 12}, "OFF", "Velocity to Attack", " 16 Depth"},
            {{7, 9, 11, 13}, "-100.0", "+0.0", "+100.0"},
            {{49, 50}, "C-2", "D#3", "G8"},
            {{51, 54}, "0", "31", "127"},
            {{52, 53}, "0", "63", "127"},
            {{55}, "None", "Odd Elem Note", " "},
            {{56}, "None", "Mute Group 3", "Mute Group 11"},
            {{57}, "Off (Poly)", "Highest Note", "Last Note"},
            {{58}, "1", "32", "64"},
            {{59, 77}, "Digital (Restart)", "Digital (Restart)", "Analog (Resume)"},
            {{60}, "OFF", "4 voices", "8 voices"},
            {{61}, "0.0 c", "12.5 c", "100.0 c"},
            {{63}, "Off", "Note Off", " "},
            {{70}, "-4", "+0", "+4"},
            {{71}, "-12", "+0", "+12"},
            {{72}, "-50.0", " 0.0", "+50.0"},
            {{73}, "-100.00", "+100.00", "+300.00"},
            {{74}, "0.000 cents", "0.750 cents", "12.000 cents"},
            {{75}, "Ignore", "Ignore", "Receive"},
            {{76}, "Off", "Bend Only", "On"},
            {{80, 82}, "-36.00 semi", "+0.00 semi", "+36.00 semi"},
            {{83, 84}, "Start New Voice", "Filt+Amp Env", "New Pitch Only"},
            {{85}, "OFF", "S+H Alternate", " "},
            {{86}, "Off", "Each Note", "Tempo + Beat"},
            // The sync of a new element is "Each Note": rates in Hz.
            {{87}, "0.03 Hz", "1.00 Hz", "30.00 Hz"},
            {{88}, "0\xB0", "200\xB0", "Random"},
            {{103}, "Off", "Presence", "(15)"},
            {{107}, "-100 %", "+100 %", "+300 %"},
            {{124}, "0 ms", "250 ms", "1000 ms"},
            {{138}, "Amp Env Only", "Amp Env Only", "On"},
            {{140}, "L64", "<C>", "R64"},
            {{144}, "Low", "Normal", "High"},
            {{145, 146}, "None", "Knob 3", "None"},
            // The applied key: both ends mean that no key is undamped.
            {{148}, "OFF", "E3", "OFF"},
            {{150}, "+100 %", "+50 %", "+0 %"},
        });
}

// Parameters 17 to 48 change their meaning with the type, so each type has its own table. The
// Effect table leaves out 25 to 36, which belong to the chosen effect and have no text until there
// is one.
TEST(ElementTexts, EveryTypeSpecificParameterAtZeroHalfAndOne)
{
    // A new element's selection names bank 0 and its source item bank 0.
    expectLaws(kStrataElementEffect,
        {
            {join({17, 18}, range(37, 48)), "0 %", "50 %", "100 %"},
            {{20}, "Off", "Out +5", "Out +13"},
            {range(21, 24), "-oo", "+0.0 dB", "+12.0 dB"},
        });
    // A bank setting has 129 choices, so 0.5 selects bank trunc(64.45) = 64 and 1 selects bank
    // 128. Neither is in the archive, so both texts are empty. The drawbar levels have nine steps:
    // trunc(0.5 * 8.9) = 4.
    expectLaws(kStrataElementDrawbar,
        {
            {join({17, 34, 35, 36}, range(37, 48)), "0 %", "50 %", "100 %"},
            // A bank is named by its entry after the folder: "000 Organs".
            {{18}, "000 Organs", "", ""},
            {{19}, "Tonewheels", "", ""},
            {{20}, "Normal", "+ Vel", "Poly"},
            {{21}, "Off", "Off", "On"},
            {{22}, "Soft", "Soft", "Loud"},
            {{23}, "Slow", "Slow", "Fast"},
            {{24}, "2nd", "2nd", "3rd"},
            {range(25, 33), "0", "4", "8"},
        });
    // The plus-minus sign is the single byte B1. Its literal is split from the digits after it
    // because a hex escape takes in every hex digit that follows.
    expectLaws(kStrataElementSample,
        {
            {join({17, 21, 25, 26, 27, 28, 29, 30, 31, 32}, range(36, 48)), "0 %", "50 %", "100 %"},
            // Sample bank 0 does not exist.
            {{18, 19}, "", "", ""},
            {{20}, "OFF", "OFF", "ON"},
            // Bank 0 is below 10: a fixed-pitch bank.
            {{22}, "1", "13", "All"},
            {{23}, "-12.0", "+0.0", "+12.0"},
            {{24},
                "\xB1"
                "0.0",
                "\xB1"
                "6.0",
                "\xB1"
                "12.0"},
            {{33}, "-128", "+0", "+128"},
            {{34}, "-100 %", "+100 %", "+300 %"},
            {{35},
                "\xB1"
                "0",
                "\xB1"
                "32",
                "\xB1"
                "64"},
        });
    expectLaws(kStrataElementWavetable,
        {
            {join({20, 24, 25, 26, 27}, range(29, 48)), "0 %", "50 %", "100 %"},
            {{17}, " ", " ", " "},
            {{18}, "000 Waves", "", ""},
            {{19}, "Table", "", ""},
            {{21}, "OFF", "OFF", "ON"},
            {{22}, "-24", "+0", "+24"},
            {{23}, "-50.0", "+0.0", "+50.0"},
            {{28}, "Saw", "Saw+Tri", ""},
        });
    // Parameters 18 and 26 fit 0.5 v^2, which gives 0.5 * 0.25 = 0.1250 in the middle.
    expectLaws(kStrataElementFm,
        {
            {join({19, 20, 21, 27, 28, 29, 36}, range(37, 48)), "0 %", "50 %", "100 %"},
            {{17, 25}, "0.0", "6.0", "32.0"},
            {{18, 26}, "0.0000", "0.1250", "0.5000"},
            {{22, 24, 30, 32}, "-100 %", "0 %", "100 %"},
            {{23, 31}, "C-2", "D#3", "G8"},
            {{33}, "0 ms", "1.00 s", "32.00 s"},
            {{34}, "To 0 %", "To 100 %", "From 0 %"},
            // 50 v^4 = 3.125 exactly: printf rounds the tie to even.
            {{35}, "OFF", "3.12 Hz", "50.00 Hz"},
        });
    // An empty text at 0.5 or 1 is a choice without a name. The element still writes it, so it
    // differs from an untouched buffer.
    expectLaws(kStrataElementAnalog,
        {
            {join({20, 21, 29, 30, 31, 32, 33, 35, 36}, range(38, 48)), "0 %", "50 %", "100 %"},
            {{17}, "Digital", "Digital", "Analog"},
            {{18}, "Normal", "Normal", "Inverted"},
            {{19, 27}, "Saw Sync", "Saw Pitch", ""},
            {{22, 25}, "-24", "+0", "+24"},
            {{23, 26}, "-50.0", "+0.0", "+50.0"},
            {{24}, "0.0 %", "5.0 %", "10.0 %"},
            {{28}, "Saw", "", ""},
            {{34}, "Table", "", ""},
            {{37}, "OFF", "OFF", "ON"},
            // The start point of an Analog element is a phase.
            {{67}, "0\xB0", "180\xB0", "360\xB0"},
        });
    // The whole type-specific range reads as plain percentages, also where a parameter has no
    // name, such as 19.
    expectLaws(kStrataElementModel, {{range(17, 48), "0 %", "50 %", "100 %"}});
}

std::vector<int> slotField(int field, bool seventeenth = false)
{
    std::vector<int> r;
    // Slot s starts at 172 + 5 s, so a seventeenth slot would cover 252 to 256. The bound drops an
    // index past the end of the parameters, which here is the depth at 256.
    for (int s = 0; s < (seventeenth ? 17 : 16); ++s)
        if (E::slotParameter(s, field) < E::kParameterCount)
            r.push_back(E::slotParameter(s, field));
    return r;
}

TEST(ElementTexts, EverySlotSettingAtZeroHalfAndOne)
{
    // Indices 252 to 255 read as a seventeenth slot.
    expectLaws(kStrataElementSample,
        {
            {slotField(E::kSlotSource, true), "", "Row 7", ""},
            {slotField(E::kSlotSecond, true), "", "Rect -", ""},
            // A slot without an operator: a percentage.
            {slotField(E::kSlotParameter, true), "-100.0 %", "+0.0 %", "+100.0 %"},
            {slotField(E::kSlotDestination, true), "", "LFO3 Rate", ""},
            {slotField(E::kSlotDepth), "-100.0 %", "+0.0 %", "+100.0 %"},
        });
}

// The value that selects m of a slot's 72 source numbers.
float sourceNumber(int m)
{
    // The number m runs from 0 to 71.
    return choice(m, 72);
}

TEST(ElementTexts, SlotTextsFollowTheSlotsOwnSettings)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementSample);
    // The third slot, away from the ends of the slot range. Its five settings lie next to each
    // other in the order source, second, parameter, destination, depth, so the offsets below hold
    // for any slot.
    const int source = E::slotParameter(2, E::kSlotSource);
    const int second = source + 1;
    const int parameter = source + 2;
    const int destination = source + 3;
    const int depth = source + 4;

    struct Source {
        int m;
        const char* source;
        const char* second;
    };
    // Both fields share the numbers of the controllers, but 29 to 57 mean different things. As a
    // source, 29 to 44 are rows and 45 to 57 are empty; as a second they are operators. The
    // numbers 58 and 62 are nameless in both fields.
    const Source sources[] = {{1, "Constant", "Constant"}, {14, "Knob 1", "Knob 1"}, {28, "Amp Env", "Amp Env"},
        {29, "Row 1", "Add"}, {44, "Row 16", "Drift"}, {45, "", "Sine Amp"}, {57, "", "X-Fade"}, {58, "", ""},
        {59, "!Bend", "!Bend"}, {61, "!Knob 6", "!Knob 6"}, {62, "", ""}};
    for (const Source& s : sources) {
        e.setParameter(source, sourceNumber(s.m));
        e.setParameter(second, sourceNumber(s.m));
        EXPECT_EQ(text(e, source), s.source) << s.m;
        EXPECT_EQ(text(e, second), s.second) << s.m;
    }

    // The parameter's law follows the operator in the second number.
    struct Operator {
        int m;
        float v;
        const char* text;
    };
    // Signed laws first map v to x = 2 v - 1. Operator 47 at 0.25 gives x = -0.5, which fits 32
    // x^5 = -1.00 s, and operator 30 at 0.75 gives x = 0.5, which fits 10 x^3 = +1.250. The exact
    // middle of operator 47 keeps its minus sign: "-0 ms".
    const Operator operators[] = {{29, 1.0f, "+10.000"}, {31, 0.0f, "-10.000"}, {37, 1.0f, "4.00 cyc"}, {41, 0.5f, "9"},
        {42, 1.0f, "32"}, {43, 0.5f, "1.00 s"}, {53, 0.25f, "250 ms"}, {56, 1.0f, "32.00 s"}, {45, 0.5f, "1.00 Hz"},
        {46, 1.0f, "10.00 Hz"}, {47, 0.25f, "-1.00 s"}, {47, 0.5f, "-0 ms"}, {52, 1.0f, "+32.00 s"},
        {30, 0.75f, "+1.250"}, {32, 0.75f, "+50.0 %"}, {57, 0.0f, "-100.0 %"}};
    for (const Operator& o : operators) {
        // The operator comes first, since the parameter's text is made with whatever operator the
        // slot has at that moment.
        e.setParameter(second, sourceNumber(o.m));
        e.setParameter(parameter, o.v);
        EXPECT_EQ(text(e, parameter), o.text) << o.m << " at " << o.v;
    }

    // A pitch destination shows its depth in semitones.
    e.setParameter(destination, choice(1, 16));
    EXPECT_EQ(text(e, destination), "Pitch");
    e.setParameter(depth, 1.0f);
    EXPECT_EQ(text(e, depth), "+12.00");
    // On the signed scale 0.25 is -0.5. The depth fits its square with the sign kept: -0.25 * 12 =
    // -3.00 semitones. The same stored depth reads as -25.0 % once the destination is Amp.
    e.setParameter(depth, 0.25f);
    EXPECT_EQ(text(e, depth), "-3.00");
    e.setParameter(destination, choice(5, 16));
    EXPECT_EQ(text(e, destination), "Amp");
    EXPECT_EQ(text(e, depth), "-25.0 %");

    // Destinations 2 and 9 by element type.
    struct Destination {
        int type;
        const char* wave;
        const char* ninth;
    };
    const Destination destinations[] = {{kStrataElementSample, "Wave", ""},
        {kStrataElementWavetable, "Wave", "Osc1 Pitch"}, {kStrataElementAnalog, "Osc1 Wave", "Osc2 Wave"}};
    for (const Destination& d : destinations) {
        // This replaces the element, so e must not be used from here on. The slot indices stay
        // valid because they are the same for every type.
        KZStrataElement& typed = rig.make(d.type);
        typed.setParameter(destination, choice(2, 16));
        EXPECT_EQ(text(typed, destination), d.wave) << d.type;
        typed.setParameter(destination, choice(9, 16));
        EXPECT_EQ(text(typed, destination), d.ninth) << d.type;
        typed.setParameter(destination, choice(10, 16));
        EXPECT_EQ(text(typed, destination), "LFO3 Depth") << d.type;
    }
}

// Index 16 is named "OFF" because it is the destination that stands for none; knob destinations
// show the name of the parameter they point at. An index of -1 and the unknown type 9 give an
// empty name.
TEST(ElementTexts, NamesByTypeAndSlot)
{
    struct Case {
        int type;
        int index;
        const char* name;
    };
    const Case cases[] = {
        {kStrataElementSample, 0, "Mute"},
        {kStrataElementSample, 2, "Receive CC/EE"},
        {kStrataElementSample, 14, "Knob (test only)"},
        {kStrataElementSample, 16, "OFF"},
        {kStrataElementSample, 49, "Keyrange Low"},
        {kStrataElementSample, 85, "(Poly) LFO3 Wave"},
        {kStrataElementSample, 102, ""},
        {kStrataElementSample, 120, "F. Dec/Rel Keytrack"},
        {kStrataElementSample, 121, ""},
        {kStrataElementSample, 136, ""},
        {kStrataElementSample, 145, "1.  Source"},
        {kStrataElementSample, 148, "Undamped >"},
        {kStrataElementSample, 151, "LFO3 Delay"},
        {kStrataElementSample, 152, ""},
        {kStrataElementSample, 171, ""},
        {kStrataElementSample, 172, " 1 Src"},
        {kStrataElementSample, 173, " 1 Mod"},
        {kStrataElementSample, 174, " 1 Param"},
        {kStrataElementSample, 175, " 1 Dest"},
        {kStrataElementSample, 176, " 1 Depth"},
        {kStrataElementSample, 177, " 2 Src"},
        {kStrataElementSample, 251, " 16 Depth"},
        {kStrataElementSample, -1, ""},
        {kStrataElementSample, 17, ""},
        {kStrataElementSample, 18, "Bank"},
        {kStrataElementSample, 35, "Vel Rnd"},
        {kStrataElementSample, 36, ""},
        {kStrataElementEffect, 19, "FX"},
        {kStrataElementEffect, 24, "FX Send 4"},
        {kStrataElementEffect, 37, ""},
        {kStrataElementDrawbar, 25, "16    "},
        {kStrataElementDrawbar, 26, "5 1/3"},
        {kStrataElementDrawbar, 33, "1     "},
        {kStrataElementDrawbar, 36, "Off Click"},
        {kStrataElementWavetable, 24, "Wavetable Aliasing"},
        {kStrataElementWavetable, 29, "Osc2 Mix"},
        {kStrataElementFm, 17, "Coarse"},
        {kStrataElementFm, 27, "Keytrack"},
        {kStrataElementFm, 36, "Vel->Decay"},
        {kStrataElementAnalog, 24, "Minimum Pulse Width"},
        {kStrataElementAnalog, 37, "Osc3 Mute"},
        {kStrataElementAnalog, 38, ""},
        {kStrataElementModel, 19, ""},
        {9, 22, ""},
    };
    // Names do not depend on content, so no archive is opened.
    Rig rig(false);
    for (const Case& c : cases) {
        const KZStrataElement& e = rig.make(c.type);
        EXPECT_EQ(name(e, c.index), c.name) << "type " << c.type << ", parameter " << c.index;
    }
    // Past the slots nothing is written, as for the effect's names without an effect.
    const KZStrataElement& e = rig.make(kStrataElementEffect);
    // Names and texts differ here: getParameterName() leaves the buffer alone for 256, while
    // getParameterText() is expected to write an empty string for it.
    for (int index : {252, 255, 256, 1000})
        EXPECT_EQ(name(e, index), kUntouched) << index;
    for (int index : range(25, 36))
        EXPECT_EQ(name(e, index), kUntouched) << index;
}

TEST(ElementTexts, TextsThatReadOtherSettingsOfTheElement)
{
    Rig rig;
    // The delay time of a tempo note delay is a division.
    KZStrataElement& e = rig.make(kStrataElementSample);
    e.setParameter(E::kNoteDelay, choice(2, 8));
    EXPECT_EQ(text(e, E::kNoteDelay), "Tempo");
    // Only the first entry spells out the pair type; the type of the whole list is deduced from
    // it.
    for (auto [v, division] : {std::pair<float, const char*>{1.0f, "8/4"}, {0.0f, "1/64"}, {0.5f, "1/4"}}) {
        e.setParameter(E::kDelayTime, v);
        EXPECT_EQ(text(e, E::kDelayTime), division) << v;
    }
    // A synced LFO 3 shows its rate as a division.
    e.setParameter(E::kLfo3Sync, choice(3, 5));
    e.setParameter(E::kLfo3Rate, 0.3f);
    EXPECT_EQ(text(e, E::kLfo3Rate), "4/4T");
    // The stored rate stays at 0.3. Only the sync changes, and with it the unit in which the same
    // value is shown.
    e.setParameter(E::kLfo3Sync, choice(2, 5));
    // exp(6.8024 * 0.3 - 3.4012) = 0.2567 Hz.
    EXPECT_EQ(text(e, E::kLfo3Rate), "0.26 Hz");

    // Parameter 1 at 0.33 is an Analog element.
    e.setParameter(E::kType, 0.33f);
    // With 16 types, 0.33 * 15.9 = 5.2 selects choice 5.
    EXPECT_EQ(text(e, E::kType), "Analog");

    // The formant of a bank that is not fixed-pitch is a shift.
    KZStrataElement& sample = rig.make(kStrataElementSample);
    sample.setParameter(E::kSampleBank, choice(kSampleBank, 129));
    EXPECT_EQ(text(sample, E::kSampleBank), "012 Keys");
    // Both readings of the formant fit 25 choices. The middle, trunc(0.5 * 24.9) = 12, is 12 - 12
    // = +0 as a shift, and "13" for a fixed-pitch bank, which counts from 1.
    for (auto [v, formant] : {std::pair<float, const char*>{0.0f, "-12"}, {0.5f, "+0"}, {1.0f, "+12"}}) {
        sample.setParameter(E::kFormant, v);
        EXPECT_EQ(text(sample, E::kFormant), formant) << v;
    }
    sample.setParameter(E::kSampleWave, choice(kChromatic, 129));
    EXPECT_EQ(text(sample, E::kSampleWave), "Chromatic");
    sample.setParameter(E::kSampleWave, choice(kLayerTwo, 129));
    EXPECT_EQ(text(sample, E::kSampleWave), "Layer 2");
    // No bank: no name.
    sample.setParameter(E::kSampleBank, 1.0f);
    EXPECT_EQ(text(sample, E::kSampleBank), "");
    EXPECT_EQ(text(sample, E::kSampleWave), "");

    // The drawbar item of the bank its source item names.
    KZStrataElement& organ = rig.make(kStrataElementDrawbar);
    organ.setParameter(E::kDrawbarBank, choice(kSampleBank, 129));
    EXPECT_EQ(text(organ, E::kDrawbarBank), "012 More Organs");
    organ.setParameter(E::kDrawbarItem, 0.0f);
    EXPECT_EQ(text(organ, E::kDrawbarItem), "Tonewheels");
    // The item setting is not touched here; its text turns empty because the bank it is looked up
    // in is gone.
    organ.setParameter(E::kDrawbarBank, 1.0f);
    EXPECT_EQ(text(organ, E::kDrawbarItem), "");
}

// Parentheses mark a choice that is not in effect. With quality 0 the part forces ECO, so an
// element set to XXL shows "(XXL)", while one set to ECO already agrees and shows no parentheses.
TEST(ElementTexts, EcoModeMarksTheChoiceThatThePartsQualityOverrides)
{
    struct Case {
        int quality; // the part's quality control: 0 always ECO, 1 the element's choice, 2 always XXL
        float v;
        const char* text;
    };
    const Case cases[] = {
        {1, 0.0f, "ECO"}, {1, 1.0f, "XXL"}, {0, 1.0f, "(XXL)"}, {0, 0.0f, "ECO"}, {2, 0.0f, "(ECO)"}, {2, 1.0f, "XXL"}};
    Rig rig;
    for (const Case& c : cases) {
        // The control belongs to the rig and outlasts each make(), so every case has to set it
        // again.
        rig.controls.set(kControlQuality, choice(c.quality, 3));
        KZStrataElement& e = rig.make(kStrataElementSample);
        e.setParameter(E::kEcoMode, c.v);
        EXPECT_EQ(text(e, E::kEcoMode), c.text) << c.quality << " " << c.v;
    }
}

TEST(ElementTexts, DamagedValuesAndIndicesStayWithinTheTables)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementAnalog);
    for (int index : {-1, 256, 100000})
        EXPECT_EQ(text(e, index), "") << index;
    // Converting NaN, infinity or 1e30 to an integer is undefined in C++, so a value has to be
    // limited before a table index is computed from it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Stored values outside 0..1 read as the nearest end, NaN as 0.
    e.storeParameter(E::kType, nan);
    EXPECT_EQ(text(e, E::kType), "Effect");
    e.storeParameter(E::kLfo3Wave, 7.0f);
    EXPECT_EQ(text(e, E::kLfo3Wave), " ");
    e.storeParameter(E::kFilterMode, -3.0f);
    EXPECT_EQ(text(e, E::kFilterMode), "Off");
    // Limited to 1, this is the last destination: 16 + 235 = 251, the depth of slot 16.
    e.storeParameter(E::kKnobA1Destination, 1e30f);
    EXPECT_EQ(text(e, E::kKnobA1Destination), " 16 Depth");
    e.storeParameter(E::slotParameter(0, E::kSlotSource), -1e30f);
    EXPECT_EQ(text(e, E::slotParameter(0, E::kSlotSource)), "");
    e.storeParameter(E::kAnalogWave, std::numeric_limits<float>::infinity());
    EXPECT_EQ(text(e, E::kAnalogWave), "");
    // A buffer of one byte holds the terminator only; a slot ramp's sign fits nowhere.
    char tiny[1] = {'x'};
    e.setParameter(E::slotParameter(0, E::kSlotSecond), sourceNumber(47));
    e.getParameterText(E::slotParameter(0, E::kSlotParameter), tiny, sizeof tiny);
    // The buffer started with 'x', so a zero here proves that the terminator was written and not
    // just left over.
    EXPECT_EQ(tiny[0], 0);
    e.getParameterName(E::kOutputLevel, tiny, sizeof tiny);
    EXPECT_EQ(tiny[0], 0);
}

// The effect's names and texts come from the element's stored values, not
// from the effect that the audio thread holds.
TEST(ElementTexts, EffectParametersShowTheStoredValuesWithTheEffectsOwnTexts)
{
    // The effects in this test need no content, so the archive stays closed.
    Rig rig(false);
    KZStrataElement& e = rig.make(kStrataElementEffect);
    // A new Effect element has no effect yet, so neither the type nor the effect's parameters
    // write a text.
    EXPECT_EQ(text(e, E::kFxType), kUntouched);
    for (int index : range(25, 36))
        EXPECT_EQ(text(e, index), kUntouched) << index;

    e.setParameter(E::kFxType, choice(kFxTypeDelay, 129));
    // The effect exists as soon as setParameter() returns. The assertion stops the test here,
    // because the expectations that follow are about that effect.
    ASSERT_NE(e.effect(), nullptr);
    EXPECT_EQ(text(e, E::kFxType), "Delay");
    // Element parameter 25 is the effect's parameter 0, and the indices after it follow in order.
    EXPECT_EQ(name(e, 25), "Mix");
    EXPECT_EQ(name(e, 26), "Sync");
    EXPECT_EQ(name(e, 27), "Delay");
    EXPECT_EQ(name(e, 30), "HF Damp");

    // Knob A pushes the mix to 1 for the effect; the text shows what is stored.
    e.setParameter(E::kKnobA1Destination, destination(25));
    e.setParameter(E::kKnobA1Depth, 1.0f);
    e.setParameter(E::kKnobAMode, 0.0f);
    e.setParameter(E::kKnobAInput, 1.0f);
    e.setParameter(25, 0.3f);
    EXPECT_EQ(text(e, 25), "30 %");
    const FX* live = e.audioEffect();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->getParameter(0), 1.0f);
    // Read once more after the live effect was seen holding 1, to show that the pushed value does
    // not reach the stored one.
    EXPECT_EQ(text(e, 25), "30 %");

    // Texts that read other stored values and the tempo: a synced delay of
    // 0.5 is a quarter note.
    e.setParameter(26, 1.0f);
    e.setParameter(27, 0.5f);
    EXPECT_EQ(text(e, 26), "ON");
    EXPECT_EQ(text(e, 27), "1/4");
    // The damping text runs the other way: 100 % - 25 % = 75 %.
    e.setParameter(30, 0.25f);
    EXPECT_EQ(text(e, 30), "75 %");

    // Another effect: its own names; none: the buffer stays as it was.
    e.setParameter(E::kFxType, choice(kFxTypeChorus, 129));
    EXPECT_EQ(text(e, E::kFxType), "Chorus");
    // The last of the 129 choices names no effect, which returns the element to the state it had
    // before the first selection.
    e.setParameter(E::kFxType, 1.0f);
    EXPECT_EQ(text(e, E::kFxType), kUntouched);
    EXPECT_EQ(text(e, 25), kUntouched);
    EXPECT_EQ(name(e, 25), kUntouched);
}

} // namespace
