/*
 * Checks how parameter types turn a normalised value from 0 to 1 into text, a plain value or an
 * index, and back again. The constant type objects below are shared by two tables, one for writing
 * text and one for reading it. Both tables run in the default locale and again in one with a
 * decimal comma. The other tests cover units, buffer limits, stepping, string lists and the zero
 * sign helper. The tables use the type objects while being built, so the objects must stay defined
 * above them.
 */
#include "parameters/kzParameterType.h"

#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Objects shaped like the instrument's own table rows.
const kzParameterTypeBiPercent offset("%+.0f", "%", -100.0f, 100.0f);
const kzParameterTypeFloat cents("%+.0f", "cent", -100.0f, 100.0f);
const kzParameterTypedB levelDb("%+.1f", "dB", -100.0f, 6.0f);
const kzParameterTypePercent percent("%.0f", "%", 0.0f, 100.0f);
// The plain range is 0 to 200 with the centre at 100, and the text shows the distance from the
// centre: 0.25 is plain 50, written "L 50".
const kzParameterTypePan pan("LCR", nullptr, 200.0f);
const kzParameterTypeOnOff onOff;
// The arguments after the unit are the lowest value, the number of steps and the coarse step. So
// -36 with 72 steps ends at +36, not at 72.
const kzParameterTypeInt transpose("%+d", "semi", -36, 72, 12);
const kzParameterTypeInt polyphony("%d", nullptr, 1, 63, 10);
const kzParameterTypeNote note("%s%d", nullptr, 0, 127, 10);
// The distance from the centre is squared and keeps its sign: 0.75 is halfway up, 0.5 squared is
// 0.25, which gives +25.
const kzParameterTypeBiSquared depth("%+.0f", "%", -100.0f, 100.0f);
const kzParameterTypeBiSquared semitoneDepth("%+.2f", "semi", -12.0f, 12.0f);
// Two entries make one step, so the entries sit at 0.0 and 1.0.
const kzParameterTypeString voiceMode("Poly|Mono");
const kzParameterTypeString monoMode("Last|First|High|Low");
const kzParameterTypeString single("Only");
// The first entry begins with the whole of the second, which tests exact against partial matches.
// The bar at the end adds no third entry.
const kzParameterTypeString longer("Mono Legato|Mono");

// Gives the normalised position of a note number, for example 60/127 for C3.
float noteValue(int n)
{
    return note.indexToNormalised(n);
}

std::string text(const kzParameterType& type, float v)
{
    char buffer[64];
    // Leaves no zero byte in the buffer, so the end of the returned string has to come from
    // valueToText() itself.
    std::memset(buffer, 'x', sizeof buffer);
    type.valueToText(buffer, sizeof buffer, v);
    return buffer;
}

std::string textWithUnit(const kzParameterType& type, float v)
{
    char buffer[64];
    type.valueToTextWithUnit(buffer, sizeof buffer, v);
    return buffer;
}

struct TextCase {
    const kzParameterType* type;
    float value;
    const char* expected;
};

// Several values sit next to a rounding limit. Pan 0.503 is 0.6 right of the centre and rounds to
// "R 1", while 0.501 is 0.2 away and counts as centre. Level 0.707 is about -0.02 dB and must not
// print as "-0.0". Mode 0.66 of three steps is 1.98, so entry 2.
const TextCase textCases[] = {
    {&offset, 0.5f, "0"},
    {&offset, 0.75f, "+50"},
    {&offset, 0.0f, "-100"},
    {&cents, 0.5f, "0"},
    {&levelDb, 1.0f, "+6.0"},
    {&levelDb, 0.0f, "-Inf"},
    {&levelDb, 0.707f, "0.0"},
    {&levelDb, 0.5f, "-6.0"},
    {&percent, 0.26f, "26"},
    {&pan, 0.25f, "L 50"},
    {&pan, 0.503f, "R 1"},
    {&pan, 0.501f, "<C>"},
    {&pan, 0.5f, "<C>"},
    {&pan, 1.0f, "R 100"},
    {&pan, 0.0f, "L 100"},
    {&onOff, 0.5f, "Off"},
    {&onOff, 0.51f, "On"},
    {&transpose, 0.5f, "0"},
    {&transpose, 1.0f, "+36"},
    {&transpose, 0.0f, "-36"},
    {&polyphony, 0.0f, "1"},
    {&polyphony, 1.0f, "64"},
    {&note, noteValue(60), "C3"},
    {&note, noteValue(61), "C#3"},
    {&note, noteValue(0), "C-2"},
    {&note, noteValue(127), "G8"},
    {&note, noteValue(82), "A#4"},
    {&depth, 0.5f, "0"},
    {&depth, 0.75f, "+25"},
    {&depth, 0.25f, "-25"},
    {&semitoneDepth, 1.0f, "+12.00"},
    {&voiceMode, 0.0f, "Poly"},
    {&voiceMode, 1.0f, "Mono"},
    {&monoMode, 0.66f, "High"},
    {&single, 1.0f, "Only"},
};

// The current value is what the parameter held before. Several types return it when they can't
// read the text.
struct ParseCase {
    const kzParameterType* type;
    const char* text;
    float current;
    float expected;
};

// Out of range numbers stop at the ends. Unreadable text has no common rule: offset keeps the
// current value, transpose moves it to the nearest index, pan goes to the centre and the switch
// goes off. List entries match by their beginning, ignoring case and extra blanks, but an exact
// match wins: "Mono" finds the second entry of the longer list, "monol" the first.
const ParseCase parseCases[] = {
    {&offset, "50", 0.1f, 0.75f},
    {&offset, "300", 0.1f, 1.0f},
    {&offset, "-300", 0.1f, 0.0f},
    {&offset, "abc", 0.3f, 0.3f},
    {&percent, "12.5", 0.0f, 0.125f},
    {&levelDb, "0", 0.0f, 0.70794576f},
    {&levelDb, "-120", 0.5f, 0.0f},
    {&levelDb, "+20", 0.5f, 1.0f},
    {&levelDb, "6", 0.5f, 1.0f},
    {&pan, "L 50", 0.5f, 0.25f},
    {&pan, "r 50", 0.5f, 0.75f},
    {&pan, "<C>", 0.1f, 0.5f},
    {&pan, "-30", 0.5f, 0.35f},
    {&pan, "R 150", 0.5f, 1.0f},
    {&pan, "", 0.1f, 0.5f},
    {&pan, "   L", 0.1f, 0.5f},
    {&onOff, "On", 0.0f, 1.0f},
    {&onOff, "1", 0.0f, 1.0f},
    {&onOff, "enabled", 0.0f, 1.0f},
    {&onOff, "Off", 1.0f, 0.0f},
    {&onOff, "0", 1.0f, 0.0f},
    {&onOff, "", 1.0f, 0.0f},
    {&onOff, nullptr, 1.0f, 0.0f},
    {&transpose, "+7", 0.0f, 43.0f / 72.0f},
    {&transpose, "-40", 0.5f, 0.0f},
    {&transpose, "99", 0.5f, 1.0f},
    {&transpose, "x", 0.25f, transpose.indexToNormalised(transpose.normalisedToIndex(0.25f))},
    {&note, "C3", 0.0f, noteValue(60)},
    {&note, "c3", 0.0f, noteValue(60)},
    {&note, "60", 0.0f, noteValue(60)},
    {&note, "  C#3", 0.0f, noteValue(61)},
    {&note, "A#4", 0.0f, noteValue(82)},
    {&note, "Bb3", 0.0f, noteValue(70)},
    {&note, "C-2", 0.5f, noteValue(0)},
    {&note, "G8", 0.0f, noteValue(127)},
    {&note, "Cb60", 0.0f, noteValue(60)},
    {&note, "#61", 0.0f, noteValue(61)},
    {&note, "-", 0.5f, 1.0f},
    {&note, "x", 0.4f, 0.4f},
    {&note, "C", 0.4f, 0.4f},
    {&depth, "+25", 0.5f, 0.75f},
    {&depth, "-25", 0.5f, 0.25f},
    {&depth, "400", 0.5f, 1.0f},
    {&voiceMode, "mono", 0.0f, 1.0f},
    {&voiceMode, " MO", 0.0f, 1.0f},
    {&voiceMode, "Mono", 0.0f, 1.0f},
    {&voiceMode, "p", 1.0f, 0.0f},
    {&voiceMode, "xyz", 0.4f, 0.4f},
    {&voiceMode, "", 0.4f, 0.4f},
    {&longer, "Mono", 0.0f, 1.0f},
    {&longer, "monol", 1.0f, 0.0f},
    {&longer, "Mono  Leg", 1.0f, 0.0f},
    {&monoMode, "lo", 0.0f, 1.0f},
};

void expectTextTable()
{
    // All rows share one source line, so the message names the value to tell a failing row from
    // the others.
    for (const TextCase& c : textCases)
        EXPECT_EQ(text(*c.type, c.value), c.expected) << "value " << c.value;
}

// Compares with a tolerance because the expected fractions are rounded floats. The message
// replaces a null text, which could not be streamed.
void expectParseTable()
{
    for (const ParseCase& c : parseCases)
        EXPECT_NEAR(c.type->textToValue(c.text, c.current), c.expected, 1e-5)
            << "text \"" << (c.text ? c.text : "(null)") << '"';
}

TEST(ParameterType, TextsFollowEachLaw)
{
    expectTextTable();
}

TEST(ParameterType, ParsingFollowsEachLaw)
{
    expectParseTable();
}

TEST(ParameterType, TextsAndParsingIgnoreACommaDecimalLocale)
{
    const ormel2test::CommaDecimalLocale commaLocale;
    // Stops here if the locale is missing. Otherwise the tables would pass again in the old locale
    // and prove nothing.
    ASSERT_TRUE(commaLocale.active()) << "the de_DE.UTF-8 locale must be installed (locale-gen)";
    char probe[16];
    // Confirms that the C library itself now writes a comma, which is what the types have to
    // withstand.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the process did not switch to a comma locale";
    expectTextTable();
    expectParseTable();
    // Needs a text with decimals to show the separator: halfway up squared is 0.25, times 12 is
    // 3.00.
    EXPECT_EQ(text(semitoneDepth, 0.75f), "+3.00");
    // A reader that expected a comma would stop at the point and return 0.12.
    EXPECT_NEAR(percent.textToValue("12.5", 0.0f), 0.125f, 1e-6);
}

TEST(ParameterType, TextWithUnitAlwaysHasTheSpace)
{
    EXPECT_EQ(textWithUnit(offset, 0.5f), "0 %");
    EXPECT_EQ(textWithUnit(levelDb, 1.0f), "+6.0 dB");
    // The space is written even when the type has no unit to follow it.
    EXPECT_EQ(textWithUnit(onOff, 1.0f), "On ");
    EXPECT_EQ(textWithUnit(pan, 0.5f), "<C> ");
}

TEST(ParameterType, TextIsBoundedByTheCallersBuffer)
{
    // The full text "+6.0 dB" needs eight bytes. Five hold four characters and the terminator, so
    // the unit is cut off.
    char small[5];
    std::memset(small, 'x', sizeof small);
    levelDb.valueToTextWithUnit(small, sizeof small, 1.0f);
    EXPECT_STREQ(small, "+6.0");
    // The size passed in counts, not that of the array: three bytes leave room for "La".
    monoMode.valueToText(small, 3, 0.0f);
    EXPECT_STREQ(small, "La");
    // One byte is just enough for the terminator.
    note.valueToText(small, 1, 0.5f);
    EXPECT_STREQ(small, "");
}

TEST(ParameterType, PlainValues)
{
    EXPECT_FLOAT_EQ(offset.normalisedToPlain(0.25f), -50.0f);
    EXPECT_FLOAT_EQ(depth.normalisedToPlain(0.75f), 25.0f);
    EXPECT_FLOAT_EQ(depth.normalisedToPlain(0.25f), -25.0f);
    // Zero has no finite logarithm, so the plain value is a fixed -200, below the type's own
    // minimum of -100. The text for it is "-Inf".
    EXPECT_FLOAT_EQ(levelDb.normalisedToPlain(0.0f), -200.0f);
    EXPECT_NEAR(levelDb.normalisedToPlain(0.5f), 40.0 * std::log10(0.5) + 6.0, 1e-5);
    EXPECT_NEAR(levelDb.plainToNormalised(0.0f), 0.70794576f, 1e-6);
    // Anything below the minimum of -100 ends at 0.
    EXPECT_FLOAT_EQ(levelDb.plainToNormalised(-101.0f), 0.0f);
    EXPECT_FLOAT_EQ(transpose.normalisedToPlain(1.0f), 36.0f);
    EXPECT_FLOAT_EQ(pan.normalisedToPlain(0.5f), 100.0f);
}

TEST(ParameterType, IndexConversions)
{
    // Values outside 0 to 1 stop at the first or last index, infinities included, and NaN gives
    // the first index. With one step, the switch to index 1 happens at exactly 0.5.
    struct Case {
        const kzParameterType* type;
        float value;
        int index;
    } cases[] = {
        {&transpose, 0.5f, 0},
        {&transpose, 0.0f, -36},
        {&transpose, 1.0f, 36},
        {&transpose, 2.0f, 36},
        {&transpose, -1.0f, -36},
        {&transpose, NAN, -36},
        {&transpose, INFINITY, 36},
        {&transpose, -INFINITY, -36},
        {&polyphony, 0.0f, 1},
        {&voiceMode, 0.49f, 0},
        {&voiceMode, 0.5f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type->normalisedToIndex(c.value), c.index) << "value " << c.value;

    EXPECT_FLOAT_EQ(transpose.indexToNormalised(-40), 0.0f);
    EXPECT_FLOAT_EQ(transpose.indexToNormalised(-36), 0.0f);
    EXPECT_FLOAT_EQ(transpose.indexToNormalised(36), 1.0f);
    EXPECT_FLOAT_EQ(transpose.indexToNormalised(0), 0.5f);
    // A single entry has zero steps, so dividing the index by the step count would be 0/0. The
    // result must be 0.
    EXPECT_FLOAT_EQ(single.indexToNormalised(0), 0.0f);
    EXPECT_EQ(single.getNumSteps(), 0);
    EXPECT_EQ(voiceMode.getNumSteps(), 1);
    EXPECT_EQ(levelDb.getNumSteps(), 0);
}

// Stepped types move by whole indices: a coarse step takes transpose from 0 to 12, which is 48/72.
// Continuous types move by 0.05 coarse or 0.005 fine. Results stay within 0 to 1, even for the
// largest int as step count, whose product with the coarse step would not fit an int. NaN steps to
// 0.
TEST(ParameterType, Steps)
{
    struct Case {
        const kzParameterType* type;
        float value;
        int steps;
        int mode;
        float expected;
    } cases[] = {
        {&transpose, 0.5f, 1, kzParameterType::kCoarseStep, 48.0f / 72.0f},
        {&transpose, 0.99f, 1, kzParameterType::kCoarseStep, 1.0f},
        {&transpose, 0.5f, -1, kzParameterType::kFineStep, 35.0f / 72.0f},
        {&transpose, 0.0f, -100, kzParameterType::kCoarseStep, 0.0f},
        {&transpose, 0.5f, 2147483647, kzParameterType::kCoarseStep, 1.0f},
        {&onOff, 0.0f, 1, kzParameterType::kFineStep, 1.0f},
        {&note, noteValue(60), 1, kzParameterType::kCoarseStep, noteValue(70)},
        {&levelDb, 0.5f, 1, kzParameterType::kCoarseStep, 0.55f},
        {&levelDb, 0.5f, -1, kzParameterType::kFineStep, 0.495f},
        {&offset, 0.99f, 1, kzParameterType::kCoarseStep, 1.0f},
        {&offset, 0.01f, -1, kzParameterType::kCoarseStep, 0.0f},
        {&offset, NAN, 1, kzParameterType::kFineStep, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.type->stepValue(c.value, c.steps, c.mode), c.expected, 1e-6)
            << "value " << c.value << " steps " << c.steps;
}

TEST(ParameterType, StringListAndOptionFlag)
{
    // Starts at a value no list can have, so the check shows that the call wrote the count.
    int count = -1;
    const char* const* list = monoMode.getStringList(&count);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(list[0], "Last");
    EXPECT_STREQ(list[3], "Low");
    EXPECT_EQ(levelDb.getStringList(&count), nullptr);
    // The count is reset when there is no list, rather than keeping the 4 from the call before.
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(levelDb.getOptionFlag());
    EXPECT_TRUE(offset.getOptionFlag());
    EXPECT_FLOAT_EQ(offset.getMaximumNormalised(), 1.0f);
    EXPECT_FLOAT_EQ(offset.getMinimumNormalised(), 0.0f);
}

TEST(ParameterType, ReplacedStringListAndForcedSteps)
{
    kzParameterTypeString categories("Ormel!.dat file not found|2|3|4");
    EXPECT_EQ(categories.getNumSteps(), 3);
    categories.setList("Bass|Keys");
    // Fixes the number of steps apart from the list, so only the first two indices have an entry
    // and the rest give an empty text.
    categories.setStepCount(128);
    EXPECT_EQ(categories.count(), 2);
    EXPECT_EQ(text(categories, categories.indexToNormalised(1)), "Keys");
    EXPECT_EQ(text(categories, categories.indexToNormalised(100)), "");

    // The empty text of the indices past the list reads back as the first of
    // them; a blank text still finds a blank entry.
    kzParameterTypeString phrases("Up|Down| ");
    // Entries fill the indices 0 to 2, the last one being a blank, so 3 is the first index without
    // an entry.
    phrases.setStepCount(27);
    EXPECT_FLOAT_EQ(phrases.textToValue("", 0.0f), 3.0f / 27.0f);
    EXPECT_FLOAT_EQ(phrases.textToValue(" ", 0.0f), 2.0f / 27.0f);
    EXPECT_FLOAT_EQ(phrases.textToValue("do", 0.0f), 1.0f / 27.0f);
    EXPECT_FLOAT_EQ(monoMode.textToValue("", 0.25f), 0.25f); // no such index: unchanged

    // The copy has its own entries and step count, so replacing the original's list must not reach
    // it.
    kzParameterTypeString copy(categories);
    categories.setList("Gone");
    EXPECT_EQ(copy.getNumSteps(), 128);
    EXPECT_EQ(text(copy, copy.indexToNormalised(1)), "Keys");
}

TEST(ParameterType, LiveTextIgnoresTheValue)
{
    kzParameterTypeLiveText live;
    EXPECT_EQ(text(live, 0.3f), "");
    live.setText("1/16 T and a text far longer than thirty-two characters");
    // The type keeps 31 characters. The helper's buffer has 64 bytes, so the cut comes from the
    // type and not from the caller.
    EXPECT_EQ(text(live, 0.9f), std::string("1/16 T and a text far longer than thirty-two characters").substr(0, 31));
}

TEST(ParameterType, TidyZeroSign)
{
    // The sign goes only when every digit is zero: "-0.05" and "+10" keep theirs. A lone "-" has
    // no digit and stays as it is.
    const char* cases[][2] = {
        {"-0.0", "0.0"},
        {"+0", "0"},
        {"-0.05", "-0.05"},
        {"+10", "+10"},
        {"-0", "0"},
        {"0.0", "0.0"},
        {"-", "-"},
        {"", ""},
        {"+0.000", "0.000"},
    };
    for (const auto& c : cases) {
        // The function edits its argument in place, so each literal is copied into a writable
        // buffer first.
        char buffer[16];
        std::strcpy(buffer, c[0]);
        tidyZeroSign(buffer);
        EXPECT_STREQ(buffer, c[1]) << c[0];
    }
}

} // namespace
