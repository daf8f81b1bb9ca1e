/*
 * Checks the texts that parameters show to the user, by asking for the text of a value and
 * comparing strings. Most tests ask a part directly through text(): element 0 stands for the patch
 * itself and higher numbers for its elements. The answer can depend on the value asked for, on
 * stored parameters such as a sync mode, or on both. The last two tests go through gdl_DSP's
 * parameter table instead, whose rows show texts of the part or effect behind them.
 */
#include "PartRig.h"
#include "RootDspRig.h"

#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrata.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "engine/root/gdl_ParameterTable.h"
#include "fx/FX.h"
#include "support/CommaLocale.h"
#include "tools/common/ContentItems.h"
#include "tools/common/ContentWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using parttest::choice;
using parttest::PartRig;
using PP = KZStrataPatchParameters;
using E = KZStrataElement;

// The buffer starts with a recognisable word, so a call that leaves it alone returns "untouched"
// and cannot pass for an empty text.
std::string text(const KZStrata& part, int element, int index, float value)
{
    char out[64];
    std::strcpy(out, "untouched");
    part.getParameterText(element, index, out, sizeof out, value);
    return out;
}

// One row of expectations at the values 0, 0.5 and 1, shared by the parameters listed in it.
struct LawCase {
    std::vector<int> indices;
    const char* at0;
    const char* atHalf;
    const char* at1;
};

// Collects one field of all 16 arpeggiator steps. The steps lie one after another, kStepFieldCount
// parameters apart, so the same field recurs at that distance.
std::vector<int> stepField(int field)
{
    std::vector<int> r;
    for (int k = 0; k < 16; ++k)
        r.push_back(PP::kArpStepFirst + PP::kStepFieldCount * k + field);
    return r;
}

TEST(PatchTexts, EveryPatchParameterAtZeroHalfAndOne)
{
    // No content is added, and no parameter is set: texts that depend on stored state show what a
    // new part holds.
    PartRig rig;
    ASSERT_TRUE(rig.open());
    const KZStrata& part = *rig.part;
    const std::vector<LawCase> cases = {
        {{0}, "-", "-", "MUTE"},
        {{1}, "ECO", "Default", "XXL"},
        {{2, 17, 18, 150}, "OFF", "OFF", "ON"},
        {{3}, "Off", "Default", "On"},
        {{19}, "Up", "Ctrl Seq", " "},
        {{20}, "1", "2", "4"},
        {{21}, "Default", "8", "16"},
        {{22}, "First Note", "", ""},
        {{23}, "8/4", "1/4", "1/64"},
        {{25}, "50.00 %", "66.67 %", "83.33 %"},
        {{26, 27}, " ", " ", " "},
        {{28}, "-24", "+0", "+24"},
        {{29, 30, 151}, "C-2", "E3", "OFF"},
        // The scale root as the arpeggiator reads it: off, then the major keys from C.
        {{33}, "OFF", "F", "B"},
        {{49, 50}, "C-2", "D#3", "G8"},
        {{51, 54}, "0", "31", "127"},
        {{52, 53}, "0", "63", "127"},
        {{55}, "-36", "+0", "+36"},
        {{56}, "-100.0", "+0.0", "+100.0"},
        {{57}, "Poly", "Default", "Mono"},
        {{58}, "1", "32", "64"},
        {{59, 63, 64, 65, 66, 67}, "-oo", "-6.0 dB", "+6.0 dB"},
        {{60}, "L64", "<C>", "R64"},
        {{61}, "OFF", "16", "32"},
        {{62}, "Global", "Global", "Patch"},
        // The part's sustain damping is off: whatever is asked.
        {{69}, "OFF", "OFF", "OFF"},
        {{70}, "- - -", "1 2 -", "1 2 3"},
        {{71}, "-1.50", "+0.50", "+2.50"},
        {{72}, "Model 1", "Model 1", "Model 2"},
        {{73, 74}, "0", "7", "24"},
        {{75}, "Off", "Sustain", "Always"},
        // No tuning bank 0 in the content.
        {{76, 77, 80, 81}, "", "", ""},
        {{78, 82}, "C2", "C3", "C4"},
        {{83}, "-400.0 %", "+0.0 %", "+400.0 %"},
        {{84}, "ECO", "MID", "XXL"},
        {{85, 89}, "OFF", "S+H Alternate", "OFF"},
        {{86, 90}, "Off", "Each Note", "Tempo + Beat"},
        // Both LFOs unsynced; LFO 2 has a wave (Sawtooth).
        {{87, 91}, "30.00 sec", "1.00 Hz", "30.00 Hz"},
        {{88, 92}, "0\xB0", "200\xB0", "Random"},
        {{93, 94}, "100 %", "50 %", "0 %"},
        {{95, 96}, "0 ms", "1.00 s", "32.00 s"},
        {{112, 115, 118, 123, 138, 141}, "(none)", "Filt Dec", "Filt Sus"},
        {{149}, "-", "32", "64"},
        // Arpeggiator steps, the mode not "Elem Seq".
        {stepField(PP::kStepPitch), "-24", "+0", "+24"},
        {stepField(PP::kStepVelocity), "0 %", "100 %", "200 %"},
        {stepField(PP::kStepGate), "0 %", "50 %", "100 %"},
        {stepField(PP::kStepControllerA), "-100", "+0", "+100"},
        {stepField(PP::kStepControllerB), "-100", "+0", "+100"},
    };
    // The pointers refer into cases, which must not change while the map is in use. An index
    // listed twice would silently take its later row.
    std::map<int, const LawCase*> byIndex;
    for (const LawCase& c : cases)
        for (int i : c.indices)
            byIndex[i] = &c;
    // Every other index, 252 to 255 too, is a percentage.
    const LawCase percent{{}, "0 %", "50 %", "100 %"};
    // Walks the whole index range, so a parameter missing from the table is still checked, against
    // the percentage row.
    for (int index = 0; index < 256; ++index) {
        const auto found = byIndex.find(index);
        const LawCase& c = found != byIndex.end() ? *found->second : percent;
        EXPECT_EQ(text(part, 0, index, 0.0f), c.at0) << index;
        EXPECT_EQ(text(part, 0, index, 0.5f), c.atHalf) << index;
        EXPECT_EQ(text(part, 0, index, 1.0f), c.at1) << index;
    }
}

// Covers values between the three fixed points above and texts that depend on what is stored. The
// order matters: parameters set along the way stay set for the checks that follow.
TEST(PatchTexts, LawSpecificValuesAndStoredState)
{
    PartRig rig;
    std::vector<float> twelve(12, 0.0f);
    // Both tunings must be written before the rig opens its content. They become items 0 and 1 of
    // bank 3.
    ormel2test::BankWriter& tunings = rig.writer().addBank(kStrataTuningBank, 3, "Tunings");
    tunings.addItem("Twelve", ormel2test::tuningItem(twelve));
    tunings.addItem("Wide", ormel2test::tuningItem(twelve));
    ASSERT_TRUE(rig.open());
    KZStrata& part = *rig.part;

    struct Case {
        int index;
        float x;
        const char* text;
    };
    // Fractions such as 13.5 / 15.9 aim at the middle of a choice, here number 13 of 16. For the
    // level, 0.0001 gives a gain of 2 * 0.0001^2 = 2e-8, which is -154.0 dB, while the slightly
    // smaller 0.00009 already shows as none.
    const Case cases[] = {
        // 2 x^2 lies just below 1 at 0.7071; below 0.0001 the gain is none.
        {59, 0.7071f, "-0.0 dB"},
        {59, 0.00009f, "-oo"},
        {64, 0.0001f, "-154.0 dB"},
        {112, 0.82f, "(none)"},
        {115, 0.82f, "(Rot Spkr)"},
        {141, 0.82f, "(Rot Spkr)"},
        {112, 0.07f, "Wave"},
        {73, 13.5f / 15.9f, "12 Q"},
        {74, 14.5f / 15.9f, "Harm"},
        {19, 9.5f / 15.9f, "Phrase"},
        {19, 10.5f / 15.9f, " "},
        {22, 2.5f / 7.9f, "Beat Sync"},
        {23, 0.3f, "4/4T"},
        {55, 0.5f, "+0"},
        {70, 5.5f / 7.9f, "1 - 3"},
        {85, 9.5f / 15.9f, "Slow Drift"},
        {89, 1.5f / 15.9f, "Constant"},
        {33, 1.5f / 12.9f, "C"},
        {33, 10.5f / 12.9f, "A"},
        {33, 2.5f / 12.9f, "C#"},
    };
    // Nothing has been stored yet, so these rows run against a new part's settings.
    for (const Case& c : cases)
        EXPECT_EQ(text(part, 0, c.index, c.x), c.text) << c.index << " at " << c.x;

    // Exactly -1 asks for the stored value.
    EXPECT_EQ(text(part, 0, PP::kPatchLevel, -1.0f), "-0.0 dB");
    // A centred pan is what a new part stores.
    EXPECT_EQ(text(part, 0, PP::kPan, -1.0f), "<C>");
    part.setParameter(0, PP::kTranspose, 1.0f);
    EXPECT_EQ(text(part, 0, PP::kTranspose, -1.0f), "+36");

    // Rates follow the stored sync mode; LFO 2 without a wave shows none.
    part.setParameter(0, PP::kLfo1Sync, choice(3, 5));
    // With this sync mode the rate reads as a note length, the same "4/4T" that the arpeggiator
    // rate shows at 0.3.
    EXPECT_EQ(text(part, 0, PP::kLfo1Rate, 0.3f), "4/4T");
    part.setParameter(0, PP::kLfo2Wave, choice(1, 16));
    // The rate shows "-" although 0.5 is a valid value: the stored wave decides whether a rate is
    // shown.
    EXPECT_EQ(text(part, 0, PP::kLfo2Rate, 0.5f), "-");
    part.setParameter(0, PP::kLfo2Wave, choice(2, 16));
    EXPECT_EQ(text(part, 0, PP::kLfo2Rate, 0.5f), "1.00 Hz");

    // The sustain damping shows as a percentage once the part damps.
    part.setParameter(0, PP::kSustainDamping, 0.5f);
    // The stored 0.5 only switches the display on; the number comes from the 0.25 asked for.
    EXPECT_EQ(text(part, 0, PP::kSustainDamping, 0.25f), "25 %");

    // An "Elem Seq" step's pitch selects an element.
    part.setParameter(0, PP::kArpMode, choice(8, 16));
    // The first and the last step stand for the whole row of 16.
    for (int k : {0, 15}) {
        const int pitch = PP::kArpStepFirst + PP::kStepFieldCount * k;
        EXPECT_EQ(text(part, 0, pitch, 0.0f), "0");
        // The text now counts 17 choices, from 0 to 16: 0.5 * 16.9 = 8.45 truncates to 8, and 1
        // gives 16.
        EXPECT_EQ(text(part, 0, pitch, 0.5f), "8");
        EXPECT_EQ(text(part, 0, pitch, 1.0f), "16");
    }

    // Tunings: the stored bank's and item's names, whatever value is asked.
    part.setParameter(0, PP::kTuningABank, choice(3, 129));
    part.setParameter(0, PP::kTuningAItem, choice(1, 129));
    part.setParameter(0, PP::kTuningBBank, choice(3, 129));
    part.setParameter(0, PP::kTuningBItem, choice(0, 129));
    EXPECT_EQ(text(part, 0, PP::kTuningABank, 0.0f), "003 Tunings");
    EXPECT_EQ(text(part, 0, PP::kTuningAItem, 0.0f), "Wide");
    EXPECT_EQ(text(part, 0, PP::kTuningBBank, 1.0f), "003 Tunings");
    EXPECT_EQ(text(part, 0, PP::kTuningBItem, 1.0f), "Twelve");
    // The bank ends at item 1, so item 2 has no name to show.
    part.setParameter(0, PP::kTuningBItem, choice(2, 129));
    EXPECT_EQ(text(part, 0, PP::kTuningBItem, 0.0f), "");
    // 1.0 selects bank 128, which the content lacks. The item's text goes empty with it, although
    // the stored item number has not changed.
    part.setParameter(0, PP::kTuningABank, 1.0f);
    EXPECT_EQ(text(part, 0, PP::kTuningABank, 0.0f), "");
    EXPECT_EQ(text(part, 0, PP::kTuningAItem, 0.0f), "");
}

TEST(PatchTexts, ElementsShowTheirStoredValuesAndDamagedRequestsAnswerEmpty)
{
    PartRig rig;
    ASSERT_TRUE(rig.open());
    KZStrata& part = *rig.part;
    // A new part's element 1 is an Analog element; the value is not used.
    EXPECT_EQ(text(part, 1, E::kType, 0.0f), "Analog");
    // For an element, an index raised by 256 still reaches the same parameter, whereas index 256
    // on element 0 is answered with an empty text below.
    EXPECT_EQ(text(part, 1, 256 + E::kType, 0.0f), "Analog");
    part.setParameter(2, E::slotParameter(0, E::kSlotDestination), choice(1, 16));
    EXPECT_EQ(text(part, 2, E::slotParameter(0, E::kSlotDestination), 0.9f), "Pitch");
    // Without an effect an effect element writes nothing: the text is empty.
    EXPECT_EQ(text(part, KZStrata::kFirstEffectSlot, E::kFxParameter1, 0.5f), "");

    for (int element : {-1, 69, 1000})
        EXPECT_EQ(text(part, element, 0, 0.5f), "") << element;
    for (int index : {-1, 256, 1 << 20})
        EXPECT_EQ(text(part, 0, index, 0.5f), "") << index;
    // Values outside 0 to 1 are drawn to a valid text: NaN, -5 and -1e30 show what 0 shows, and 7
    // shows what 1 shows. Being other than exactly -1, the negative ones do not ask for the stored
    // value.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(text(part, 0, PP::kQuality, nan), "ECO");
    EXPECT_EQ(text(part, 0, PP::kArpMode, 7.0f), " ");
    EXPECT_EQ(text(part, 0, PP::kKnob2Destination, -5.0f), "(none)");
    EXPECT_EQ(text(part, 0, PP::kLfo1Wave, std::numeric_limits<float>::infinity()), "OFF");
    EXPECT_EQ(text(part, 0, PP::kPatchLevel, -1e30f), "-oo");
    // Room for one character and the terminator, so the full text "8/4" is cut to "8".
    char tiny[2] = {'x', 'x'};
    part.getParameterText(0, PP::kArpRate, tiny, sizeof tiny, 0.0f);
    EXPECT_STREQ(tiny, "8");
}

TEST(PatchTexts, NumbersKeepTheirPointInACommaDecimalLocale)
{
    // Declared first, so the locale stays in force until the rig has been destroyed.
    const ormel2test::CommaDecimalLocale commaLocale;
    // Without a comma locale in effect, the decimal points below would prove nothing.
    ASSERT_TRUE(commaLocale.active());
    PartRig rig;
    ASSERT_TRUE(rig.open());
    const KZStrata& part = *rig.part;
    EXPECT_EQ(text(part, 0, PP::kLfo1Rate, 0.5f), "1.00 Hz");
    EXPECT_EQ(text(part, 0, PP::kPatchLevel, 0.5f), "-6.0 dB");
    EXPECT_EQ(text(part, 0, PP::kArpSwing, 0.5f), "66.67 %");
    // Element 1's stored pitch keytrack and unison detune (both 0.5).
    EXPECT_EQ(text(part, 1, E::kPitchKeytrack, 0.0f), "+100.00");
    EXPECT_EQ(text(part, 1, E::kUnisonDetune, 0.0f), "12.5 c");
}

// The master table's live rows show the engines' texts.
using roottest::DspPtr;
using Table = gdl_ParameterTable;

// Fetches a row's text the way a table reader does, through its descriptor. A missing row gives a
// text that matches no expectation, so the test fails without dereferencing null.
std::string rowText(gdl_DSP& dsp, int row)
{
    const kzParameterDescriptor* descriptor = dsp.getParameterInfo(row);
    if (!descriptor || !descriptor->type)
        return "(no row)";
    // Zeroed, so a row that writes nothing reads as an empty string.
    char out[64] = {};
    // A live text ignores the value it is asked for.
    descriptor->type->valueToText(out, sizeof out, 0.123f);
    return out;
}

TEST(PatchTexts, TheMasterTablesModWheelRateRowsShowThePartsLfo2Rate)
{
    const auto info = roottest::streamInfo(48000.0f, 256);
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    for (int part = 0; part < 4; ++part) {
        const int row = Table::playRow(part, Table::kMwRate);
        // Pins the row numbers to 23, 48, 73 and 98 for the four parts, so a reordered table is
        // noticed here.
        ASSERT_EQ(row, 23 + 25 * part);
        // The rate runs exponentially from 1/30 Hz to 30 Hz, a factor of 900. At 0.25 it is
        // 900^0.25 / 30 = 0.183 Hz, shown as its period of 5.48 sec; at 0.5 it is exactly 1 Hz.
        for (auto [v, expected] : {std::pair<float, const char*>{0.0f, "30.00 sec"}, {0.5f, "1.00 Hz"},
                 {1.0f, "30.00 Hz"}, {0.25f, "5.48 sec"}}) {
            // Set through the table and read back as text, although the text function is handed
            // 0.123: the answer must come from the stored rate.
            dsp->setParameter(row, v);
            EXPECT_EQ(rowText(*dsp, row), expected) << part << " at " << v;
        }
    }
}

TEST(PatchTexts, TheMasterTablesEffectKnobRowsShowTheirParametersTexts)
{
    const auto info = roottest::streamInfo(48000.0f, 256);
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    KZStrata& master = dsp->master();
    // Destinations are counted from kNoDestination, so that parameter itself would be choice 0 of
    // the 236.
    const auto destination = [](int parameter) { return choice(parameter - E::kNoDestination, 236); };
    struct Bus {
        int element;
        int knob1;
        int knob2;
    };
    // The two buses go through identical checks, which shows that each knob row follows its own
    // bus.
    const Bus buses[2] = {{gdl_laws::kFx1Bus, Table::kFx1Knob1, Table::kFx1Knob2},
        {gdl_laws::kFx2Bus, Table::kFx2Knob1, Table::kFx2Knob2}};
    ASSERT_EQ(Table::kFx1Knob1, 108);
    ASSERT_EQ(Table::kFx2Knob2, 112);
    for (const Bus& bus : buses) {
        // Knob 1 on the delay's mix, knob 2 on its time, synced.
        master.setParameter(bus.element, E::kFxType, choice(kFxTypeDelay, 129));
        master.setParameter(bus.element, E::kKnobA1Destination, destination(E::kFxParameter1));
        master.setParameter(bus.element, E::kKnobB1Destination, destination(E::kFxParameter1 + 2));
        master.setParameter(bus.element, E::kFxParameter1, 0.3f);
        // Switches the delay to synced time, which is why its time at 0.5 reads "1/4" and not a
        // duration.
        master.setParameter(bus.element, E::kFxParameter1 + 1, 1.0f);
        master.setParameter(bus.element, E::kFxParameter1 + 2, 0.5f);
        // Turning the knobs leaves the texts alone: a row shows the value stored in the parameter
        // its knob leads to, 0.3 for the mix.
        for (float v : {0.0f, 0.5f, 1.0f}) {
            dsp->setParameter(bus.knob1, v);
            dsp->setParameter(bus.knob2, v);
            EXPECT_EQ(rowText(*dsp, bus.knob1), "30 %") << bus.element << " at " << v;
            EXPECT_EQ(rowText(*dsp, bus.knob2), "1/4") << bus.element << " at " << v;
        }
        // A knob on a plain element parameter shows that parameter's text.
        master.setParameter(bus.element, E::kKnobA1Destination, destination(E::kOutputPan));
        // Changing the stored pan is enough to change the row; the knob itself is not moved again.
        master.setParameter(bus.element, E::kOutputPan, 0.0f);
        EXPECT_EQ(rowText(*dsp, bus.knob1), "L64") << bus.element;
    }
}

} // namespace
