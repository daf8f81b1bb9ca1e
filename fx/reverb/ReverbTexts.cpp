/*
 * Formats control values as text for several reverbs and holds their common name table; hallText()
 * picks the formatter by index and returns false, with text untouched, where the caller must
 * supply its own.
 */
#include "fx/reverb/ReverbTexts.h"

#include "kiv/Text.h"

namespace fxreverb {

void timeText(float v, char* text, std::size_t size)
{
    kiv::formatText(text, size, "%.2f s", static_cast<double>(9.5f * v * v * v + 0.5f));
}

void squareMillisecondsText(float v, float scale, char* text, std::size_t size)
{
    kiv::formatText(text, size, "%.0f ms", static_cast<double>(v * scale * v));
}

const char* const kHallNames[kHallNameCount] = {"Mix", "", "Time", "Pre Del", "HF Damp", "Low EQ", "Hi EQ"};

bool hallText(int index, float v, char* text, std::size_t size)
{
    if (index == 2)
        timeText(v, text, size);
    else if (index == 3)
        squareMillisecondsText(v, 400.0f, text, size);
    else
        return false;
    return true;
}

} // namespace fxreverb
