// The value text format of the knob's layer texts.
#include "support/CommaLocale.h"

#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Answers "<" + the text it was asked for + ">", and records the calls.
class EchoRequester : public ValueStringRequester {
public:
    QString requestValueString(QString text, double value) override
    {
        // The text is stored exactly as received, including any sign, and the angle brackets in
        // the answer show where it was inserted.
        asked.push_back(text);
        values.push_back(value);
        return QLatin1Char('<') + text + QLatin1Char('>');
    }
    std::vector<QString> asked;
    std::vector<double> values;
};

struct Case {
    const char* format;
    double value;
    const char* text;
};

TEST(ValueText, DirectivesGiveTheirNumbersAndBadOnesStayAsWritten)
{
    // Linear rows give low + value x (high - low), times the scale: 10 + 0.3 x 10 = 13. The f rows
    // follow 20 x 1000^value, so 0.5 gives 632.46, and the d rows 20 x log10(value), so 0.5 gives
    // -6.02, with results above 0 held at 0. In the last row -12 + 0.5 x 24 = 0.0 and 0.5 x 100 =
    // 50.
    const Case cases[] = {
        {"no directive", 0.5, "no directive"},
        {"%.1l", 0.5, "0.5"},
        {"%.0>10<20l", 0.3, "13"},
        // The .0 belongs to the number 20.0: the precision stays 2.
        {"%>10<20.0l", 0.25, "12.50"},
        {"%.1*2l", 0.5, "1.0"},
        // The scale reads 2.1: the point belongs to the number.
        {"%*2.1l", 0.5, "1.05"},
        {"%f", 0.0, "20.00"},
        {"%f", 1.0, "20000.00"},
        {"%f", 0.5, "632.46"},
        {"%>0<1f", 0.5, "0.00"},
        {"%d", 1.0, "0.00"},
        {"%d", 0.5, "-6.02"},
        {"%d", 2.0, "0.00"},
        {"%d", 0.0, "-inf"},
        {"%+.0l", 0.7, "+1"},
        {"%+.0>-1l", 0.0, "-1"},
        {"100%%", 0.0, "100%"},
        {"%s", 0.5, "%s"},
        {"abc %x def %.1l", 1.0, "abc %x def 1.0"},
        {"%.l", 0.5, "%.l"},
        {"%>l", 0.5, "%>l"},
        {"50%", 0.5, "50%"},
        {"cut %>5", 0.5, "cut %>5"},
        {"%v", 0.5, "%v"},
        {"%+v", 0.5, "+%v"},
        {"Gain %.1>-12<12l dB and %.0*100l %%", 0.5, "Gain 0.0 dB and 50 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValueText(QString::fromLatin1(c.format), c.value, nullptr), QString::fromLatin1(c.text))
            << c.format << " at " << c.value;
}

TEST(ValueText, CustomDirectivesAskTheRequesterWithTheirSign)
{
    EchoRequester requester;
    // The plus sign travels inside the text put to the requester, so it appears within the
    // brackets and is not added a second time outside them.
    EXPECT_EQ(formatValueText("Cut %v %+N %n%t%u", 0.25, &requester), "Cut <%v> <+%N> <%n><%t><%u>");
    const std::vector<QString> asked = {"%v", "+%N", "%n", "%t", "%u"};
    EXPECT_EQ(requester.asked, asked);
    for (const double v : requester.values)
        EXPECT_EQ(v, 0.25);
    // Numbers are not the requester's.
    requester.asked.clear();
    EXPECT_EQ(formatValueText("%.1l", 0.5, &requester), "0.5");
    EXPECT_TRUE(requester.asked.empty());
}

TEST(ValueText, NumbersIgnoreTheProcessLocale)
{
    ormel2test::CommaDecimalLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale installed";
    // The format holds decimal points as well, so this covers reading and printing: 0.5 + 0.5 x
    // (1.5 - 0.5) = 1.0. A reader that followed the locale would stop at the point.
    EXPECT_EQ(formatValueText("%.1>0.5<1.5l", 0.5, nullptr), "1.0");
    EXPECT_EQ(formatValueText("%.3l", 0.25, nullptr), "0.250");
}

TEST(ValueText, HugePrecisionsAndOddValuesStayBounded)
{
    // The precision has more digits than a 32-bit int can hold. The text is cut at 64 decimals,
    // which together with the leading "0." makes 2 + 64 characters.
    EXPECT_EQ(formatValueText("%.99999999999l", 0.5, nullptr).size(), 2 + 64);
    EXPECT_EQ(formatValueText("%.2l", std::numeric_limits<double>::quiet_NaN(), nullptr), "nan");
    // The logarithm of a negative number is not a number, and it must print as "nan" without a
    // sign.
    EXPECT_EQ(formatValueText("%d", -1.0, nullptr), "nan");
}

} // namespace
