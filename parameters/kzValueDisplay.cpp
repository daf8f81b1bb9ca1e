#include "parameters/kzValueDisplay.h"

#include "kiv/Text.h"

namespace {

// trunc(v * 20.9), the division index shared by the sync factor and its
// label; NaN and values far outside 0..1 land on `outside`.
int divisionIndex(float v, int outside)
{
    const double x = static_cast<double>(v) * 20.9;
    if (!(x > -1.0 && x < 22.0))
        return outside;
    return static_cast<int>(x);
}

} // namespace

void formatNoteName(char* text, std::size_t size, int key)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (key > 127) {
        kiv::copyText(text, size, "OFF");
        return;
    }
    // Signed remainder and quotient as the key table expects; callers pass
    // 0..127, so a negative key only avoids reading outside the names.
    int note = key % 12;
    if (note < 0)
        note += 12;
    kiv::formatText(text, size, "%s%ld", names[note], static_cast<long>(key / 12 - 2));
}

void formatPan(char* text, std::size_t size, float v)
{
    if (v > 0.505f)
        kiv::formatText(text, size, "R%.0f", static_cast<double>((v - 0.5f) * 128.0f));
    else if (v > 0.495f)
        kiv::copyText(text, size, "<C>");
    else
        kiv::formatText(text, size, "L%.0f", static_cast<double>((0.5f - v) * 128.0f));
}

float syncFactor(float v)
{
    static const float factors[20] = {0.125f, 0.142857f, 0.166667f, 0.2f, 0.25f, 0.333333f, 0.375f, 0.5f, 0.666667f,
        0.75f, 1.0f, 1.333333f, 1.5f, 2.0f, 2.6666667f, 3.0f, 4.0f, 5.3333335f, 6.0f, 8.0f};
    const int n = divisionIndex(v, 20);
    return n < 20 ? factors[n] : 16.0f;
}

int formatSyncDivision(char* text, std::size_t size, float v)
{
    // Fixed six-character cells filled with spaces; the copy stops at the
    // first filler.
    static const char cells[22][7] = {"8/4   ", "7/4   ", "6/4   ", "5/4   ", "4/4   ", "3/4   ", "4/4T  ", "2/4   ",
        "1/4*  ", "1/2T  ", "1/4   ", "1/8*  ", "1/4T  ", "1/8   ", "1/16* ", "1/8T  ", "1/16  ", "1/32* ", "1/16T ",
        "1/32  ", "1/64  ", "      "};
    const char* cell = cells[divisionIndex(v, 21)];
    if (!text || size == 0)
        return 0;
    int n = 0;
    while (n < 6 && static_cast<unsigned char>(cell[n]) > 32 && static_cast<std::size_t>(n) + 1 < size) {
        text[n] = cell[n];
        ++n;
    }
    text[n] = 0;
    return n;
}

float timeCurve(float v)
{
    if (v <= 0.5f)
        return 4.0f * v * v;
    return 32.0f * v * v * v * v * v;
}

void formatTime(char* text, std::size_t size, float v)
{
    if (v >= 0.5f) {
        const float v2 = v * v;
        kiv::formatText(text, size, "%.2f s", static_cast<double>((v2 * 32.0f * v2) * v));
    } else {
        kiv::formatText(text, size, "%.0f ms", static_cast<double>(4000.0f * v * v));
    }
}
