/*
 * Converts between list entries, row values and engine parameter values, finds the part behind a
 * row number, and supplies effect knob names and meter movement. The functions keep no state, and
 * their tables are constant. Several laws come in forward and reverse pairs, so a change to one
 * table must be mirrored in its partner; the reverse side truncates through choice().
 */
#include "engine/root/gdl_ParameterLaws.h"

#include <cmath>

namespace gdl_laws {

int editRowPart(int row, int* offset)
{
    // Blocks for parts B-D start ten rows apart and use the first six: row 131 gives 13 % 10 = 3,
    // so part 2, offset 3. Row 126 falls in the gap, gives -1 and leaves offset untouched.
    int part = -1;
    if (row >= 0 && row <= 5)
        part = 0;
    else if (row >= 118 && row <= 143 && (row - 118) % 10 < 6)
        part = (row - 118) / 10 + 1;
    if (part >= 0 && offset)
        *offset = row - editBase(part);
    return part;
}

int voiceRowPart(int row, int* offset)
{
    if (row < kVoiceBlockFirst || row > 147 || (row - kVoiceBlockFirst) % 10 > 3)
        return -1;
    if (offset)
        *offset = (row - kVoiceBlockFirst) % 10;
    return (row - kVoiceBlockFirst) / 10;
}

ModWheelWave modWheelWave(int n)
{
    // Odd entries are plain and the even ones after them add sync: 3 and 4 both give wave 3/15,
    // with sync 0 and 0.75. Entry 11 skips 7 and takes 8/15.
    const int c = (n + 3) / 2 + (n == 11 ? 1 : 0);
    return {static_cast<float>(c) / 15.0f, (n & 1) ? 0.0f : 0.75f};
}

int modWheelWaveEntry(float wave, float sync)
{
    // Holds the plain entry for each truncated wave number; the sync test then steps to its
    // neighbour. 4/15 gives 4.24, so entry 5, or 6 with sync 0.75.
    static const int entries[10] = {0, 0, 1, 3, 5, 7, 9, 9, 11, 11};
    const int s = choice(wave, 16);
    int w = s >= 0 && s <= 9 ? entries[s] : 0;
    if (choice(sync, 5) > 2 && w > 0 && w < 11)
        ++w;
    return w;
}

int modDestinationEntry(float value)
{
    const int d = choice(value, 16);
    if (d <= 0 || d > 6)
        return 0;
    // Engine choice 4 has no list entry of its own and shows as entry 2.
    return d <= 3 ? d - 1 : d - 2;
}

float arpRateValue(int n)
{
    static const int steps[18] = {4, 7, 10, 13, 16, 19, 2, 5, 8, 11, 14, 17, 6, 9, 12, 15, 18, 21};
    return static_cast<float>(steps[n < 0 ? 0 : n > 17 ? 17 : n]) * 0.05f;
}

int arpRateEntry(float rate)
{
    // Inverse of the steps table: entry 5 stores 0.95, which truncates to 19, and slot 19 holds 5.
    static const int entries[22] = {0, 0, 6, 0, 0, 7, 12, 1, 8, 13, 2, 9, 14, 3, 10, 15, 4, 11, 16, 5, 17, 17};
    const int i = choice(rate, 21);
    return entries[i < 0 ? 0 : i > 21 ? 21 : i];
}

int keyRangeLearnRow(int n)
{
    static const int rows[9] = {0, 20, 21, 45, 46, 70, 71, 95, 96};
    return n >= 0 && n < 9 ? rows[n] : 0;
}

float voiceModeRow(float patchVoiceMode, float elementVoiceMode)
{
    // 0 is Poly, 1 leaves the decision to the element, 2 is Mono: 0.5 gives 1.45, so the element
    // decides.
    int m = static_cast<int>(patchVoiceMode * 2.9f);
    if (m == 1)
        m = static_cast<int>(elementVoiceMode * 4.9f);
    return m == 0 ? 0.0f : 1.0f;
}

float bendRangeRow(float patchBendUp)
{
    const float v = static_cast<float>(choice(patchBendUp, 16)) / 12.0f;
    return v < 1.0f ? v : 1.0f;
}

int modWheelKnob(int bank, int item)
{
    struct Entry {
        int bank;
        int first;
        int last;
        int knob;
    };
    static const Entry table[] = {
        {12, 0, 14, 9},
        {13, 3, 3, 8},
        {19, 15, 16, 9},
        {19, 18, 19, 11},
        {28, 11, 11, 10},
        {32, 18, 18, 7},
        {40, 0, 8, 9},
        {40, 12, 12, 9},
        {40, 17, 17, 9},
        {40, 25, 27, 9},
        {40, 9, 11, 7},
        {40, 13, 15, 7},
        {40, 19, 19, 8},
        {41, 2, 2, 8},
        {41, 5, 5, 8},
        {47, 9, 10, 9},
        {47, 12, 13, 11},
    };
    for (const Entry& e : table) {
        if (e.bank == bank && item >= e.first && item <= e.last)
            return e.knob;
    }
    return -1;
}

const char* fxKnobName(int preset, int knob)
{
    // Knob 1 / knob 2 by runs of presets 0-50.
    struct Run {
        int last;
        const char* first;
        const char* second;
    };
    static const Run runs[] = {
        {2, "Size", "Shape"},
        {3, "Size", "Pre Del"},
        {7, "Size", "Shape"},
        {8, "Size", "Pre Del"},
        {9, "Size", "Shape"},
        {12, "Size", "EQ"},
        {13, "Size", "Pre Del"},
        {14, "Size", "EQ"},
        {17, "Depth", "Size"},
        {18, "Size", "EQ"},
        {19, "Size", "Diff"},
        {21, "Size", "EQ"},
        {22, "Size", "Shape"},
        {23, "Size", "Height"},
        {24, "Size", "EQ"},
        {25, "Size", "Diff"},
        {26, "Size", "EQ"},
        {27, "Pitch", "Decay"},
        {37, "Delay", "Fbk"},
        {38, "Size", "Fbk"},
        {43, "Rate", "Depth"},
        {44, "Rate", "Vowel"},
        {48, "Rate", "Depth"},
        {49, "Detune", "Delay"},
        {50, "Left", "Right"},
    };
    if (preset < 0)
        return "";
    for (const Run& run : runs) {
        if (preset <= run.last)
            return knob == 0 ? run.first : run.second;
    }
    return "";
}

float partMeterTarget(float x)
{
    // A peak of exactly 1 reaches step 36; step 37 is kept for peaks above 1.
    const int level = x > 1.0f ? 37 : static_cast<int>((2.0f * x - x * x) * 36.0f + 0.995f);
    return static_cast<float>(level) / 37.0f;
}

float followPartMeter(float displayed, float target)
{
    if (target >= displayed || displayed == 0.0f)
        return target;
    const float v = displayed - 0.025f;
    return v > 0.0f ? v : 0.0f;
}

float outputMeterTarget(float x)
{
    // The small offset keeps the logarithm finite at silence, where the result is almost 0.
    const float m = x > 1.0f ? 1.0f : 1.0f + std::log(x + 0.001273f) * 0.15f;
    return m * m;
}

float followOutputMeter(float displayed, float target)
{
    if (target > displayed)
        return target;
    if (displayed <= 0.0f)
        return displayed;
    const float v = displayed - 0.05f;
    return v > 0.0f ? v : 0.0f;
}

} // namespace gdl_laws
