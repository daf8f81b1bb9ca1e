#pragma once

#include "fx/FX.h"
#include "kiv/Text.h"

#include <cmath>
#include <cstddef>

// Helpers for the names and texts that effects give single parameters.

// The names an effect gives its parameters itself, null where the base name
// of the kind stands. Writes the table's name and answers true for such an
// index; answers false (text untouched) so the caller defers to the base.
inline bool fxTableName(const char* const (&names)[FX::kParameterCount], int index, char* text, std::size_t size)
{
    if (index < 0 || index >= FX::kParameterCount || !names[index])
        return false;
    kiv::copyText(text, size, names[index]);
    return true;
}

// A value about to be printed with no decimals: one that would read "-0"
// reads "0" ("+0" with a forced sign).
inline double fxWholeNumber(double v)
{
    return std::fabs(v) <= 0.5 ? 0.0 : v;
}

// The same for one decimal: a value that would read "-0.0" reads "0.0"
// ("+0.0" with a forced sign).
inline double fxOneDecimal(double v)
{
    return std::fabs(v) < 0.05 ? 0.0 : v;
}

// The bipolar percentages "-100 %" .. "+0 %" .. "+100 %" of a value 0..1.
inline void fxSignedPercent(char* text, std::size_t size, float v)
{
    kiv::formatText(text, size, "%+.0f %%", fxWholeNumber(static_cast<double>(v * 200.0f - 100.0f)));
}
