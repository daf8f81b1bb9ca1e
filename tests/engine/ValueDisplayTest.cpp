/*
 * Pins the texts, factors and tables made from normalized values, including edges such as NaN,
 * negative and oversized input. Small helpers give each formatter a local buffer and return the
 * result as a string. One shared list of expected texts runs in the default locale and again under
 * a comma-decimal one, so both must print alike.
 */
#include "engine/util/KZStrataValueDisplay.h"

#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

std::string noteName(int key)
{
    char text[32];
    formatNoteName(text, sizeof text, key);
    return text;
}

std::string pan(float v)
{
    char text[32];
    formatPan(text, sizeof text, v);
    return text;
}

std::string division(float v, int* count = nullptr)
{
    char text[32];
    const int n = formatSyncDivision(text, sizeof text, v);
    if (count)
        *count = n;
    return text;
}

std::string timeText(float v)
{
    char text[32];
    formatTime(text, sizeof text, v);
    return text;
}

void expectTexts()
{
    EXPECT_EQ(noteName(60), "C3");
    EXPECT_EQ(noteName(61), "C#3");
    EXPECT_EQ(noteName(0), "C-2");
    // The octave is key / 12 - 2 and the name comes from key % 12: 127 gives 10 - 2 = 8 and
    // remainder 7, a G.
    EXPECT_EQ(noteName(127), "G8");
    EXPECT_EQ(noteName(128), "OFF");
    EXPECT_EQ(noteName(100000), "OFF");

    EXPECT_EQ(pan(0.0f), "L64");
    EXPECT_EQ(pan(1.0f), "R64");
    EXPECT_EQ(pan(0.5f), "<C>");
    EXPECT_EQ(pan(0.505f), "<C>");
    EXPECT_EQ(pan(0.5051f), "R1");
    EXPECT_EQ(pan(0.495f), "L1");
    EXPECT_EQ(pan(0.25f), "L32");

    EXPECT_EQ(timeText(0.25f), "250 ms");
    EXPECT_EQ(timeText(0.5f), "1.00 s");
    EXPECT_EQ(timeText(1.0f), "32.00 s");
    EXPECT_EQ(timeText(0.0f), "0 ms");
    EXPECT_EQ(timeText(0.75f), "7.59 s");
}

TEST(ValueDisplay, TextsForNotesPansAndTimes)
{
    expectTexts();
}

TEST(ValueDisplay, TextsIgnoreACommaDecimalLocale)
{
    const ormel2test::CommaDecimalLocale commaLocale;
    // Without an active comma locale the texts would match anyway and the test would prove
    // nothing.
    ASSERT_TRUE(commaLocale.active());
    expectTexts();
}

TEST(ValueDisplay, NegativeKeysStayInsideTheNameTable)
{
    // Callers pass 0..127; a stray negative key still names a note.
    EXPECT_EQ(noteName(-1), "B-2");
}

TEST(ValueDisplay, SyncFactorSteps)
{
    struct Case {
        float v;
        float factor;
    };
    // The step is v * 20.9 cut to an integer: 0.3 gives 6, and 0.9570 gives 20.001, just inside
    // the last step. Steps outside 0..20, such as -2 from -0.1, take the factor 16.
    const Case cases[] = {
        {0.0f, 0.125f},
        {0.3f, 0.375f},
        {0.5f, 1.0f},
        {0.6f, 1.5f},
        {0.9f, 6.0f},
        {0.94f, 8.0f},
        {0.9570f, 16.0f},
        {1.0f, 16.0f},
        {-0.01f, 0.125f}, // trunc toward zero
        {-0.1f, 16.0f},
        {2.0f, 16.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(syncFactor(c.v), c.factor) << "v = " << c.v;
    EXPECT_EQ(syncFactor(std::numeric_limits<float>::quiet_NaN()), 16.0f);
}

TEST(ValueDisplay, SyncDivisionLabelsMatchTheFactors)
{
    int count = -1;
    // The factor tells how many of the division fit in a quarter note: 8/4 lasts eight quarters,
    // factor 0.125, and 4/4T lasts 8/3, factor 0.375.
    EXPECT_EQ(division(0.0f, &count), "8/4");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(division(0.3f, &count), "4/4T");
    EXPECT_EQ(count, 4);
    EXPECT_EQ(division(0.5f), "1/4");
    EXPECT_EQ(division(0.7f), "1/16*");
    EXPECT_EQ(division(1.0f), "1/64");
    // Entry 21 is the blank cell.
    EXPECT_EQ(division(21.5f / 20.9f, &count), "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(division(5.0f, &count), "");
    EXPECT_EQ(count, 0);

    // A small buffer truncates and still counts what it holds.
    char small[3];
    // Two characters and the terminator fill the buffer; the result is the stored length, not that
    // of the full label.
    EXPECT_EQ(formatSyncDivision(small, sizeof small, 0.7f), 2);
    EXPECT_STREQ(small, "1/");
}

TEST(ValueDisplay, TimeCurveHalvesMeetAtOneSecond)
{
    EXPECT_FLOAT_EQ(timeCurve(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(timeCurve(0.5f), 1.0f);
    // Both halves, 4 * v^2 and 32 * v^5, give 1 at 0.5, so a value just above it shows that the
    // upper one has taken over.
    EXPECT_FLOAT_EQ(timeCurve(0.50001f), 32.0f * std::pow(0.50001f, 5.0f));
    EXPECT_FLOAT_EQ(timeCurve(1.0f), 32.0f);
    EXPECT_FLOAT_EQ(timeCurve(0.0f), 0.0f);
}

TEST(ValueDisplay, CrossfadeTables)
{
    std::uint16_t table[128];

    const float full[3] = {0.0f, 1.0f, 0.0f};
    makeCrossfadeTable(table, full);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(table[i], 10000) << i;

    const float narrow[3] = {0.5f, 0.5f, 0.1f}; // A = 63, B = 64, W = 2
    makeCrossfadeTable(table, narrow);
    EXPECT_EQ(table[63], 10000);
    // Full gain runs from A to B - 1, and each key further out loses 10000 / W: one step from 63
    // leaves 5000, two leave 0.
    EXPECT_EQ(table[62], 5000);
    EXPECT_EQ(table[64], 5000);
    for (int i = 0; i < 128; ++i) {
        if (i < 62 || i > 64) {
            EXPECT_EQ(table[i], 0) << i;
        }
    }

    // Fade 0: a hard window over keys 10..19.
    const float window[3] = {10.0f / 127.9f + 1e-4f, 19.0f / 127.9f + 1e-4f, 0.0f};
    // The added 1e-4 is worth about 0.013 of a key after scaling by 127.9, which keeps truncation
    // from landing one key low.
    makeCrossfadeTable(table, window);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(table[i], (i >= 10 && i <= 19) ? 10000 : 0) << i;

    // Fade 1: W = 128, step 78; the gain W steps outside is 10000 mod W.
    const float wide[3] = {0.5f, 0.5f, 1.0f};
    makeCrossfadeTable(table, wide);
    EXPECT_EQ(table[63], 10000);
    EXPECT_EQ(table[62], 10000 - 78);
    EXPECT_EQ(table[64], 10000 - 78);
    EXPECT_EQ(table[0], 10000 - 78 * 63);

    // Inverted range: a notch falling from both edges between B and A.
    const float notch[3] = {80.0f / 127.9f + 1e-4f, 39.0f / 127.9f + 1e-4f, 0.2f}; // A = 80, B = 40, W = 6
    makeCrossfadeTable(table, notch);
    const int step = 10000 / 6;
    EXPECT_EQ(table[39], 10000);
    EXPECT_EQ(table[80], 10000);
    // The step is 1666: key 40 is one step in from 39 and key 42 three, leaving 5002; key 60 is at
    // least 20 steps from either edge, so nothing remains.
    EXPECT_EQ(table[40], 10000 - step);
    EXPECT_EQ(table[79], 10000 - step);
    EXPECT_EQ(table[42], 10000 - 3 * step);
    EXPECT_EQ(table[60], 0);

    // Values outside 0..1 are held to the ends.
    const float outside[3] = {-3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN()};
    makeCrossfadeTable(table, outside);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(table[i], 10000) << i;
}

} // namespace
