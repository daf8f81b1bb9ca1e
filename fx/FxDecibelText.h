#pragma once

#include "kiv/Text.h"

#include <cmath>
#include <cstddef>

// Level texts of the equalisers and dynamics effects, printed with one
// decimal ("%+.1f dB", "%.1f dB"): a value that would read "-0.0" reads as
// zero, with the format's own sign.
inline void fxDecibelText(char* text, std::size_t size, const char* format, double decibels)
{
    kiv::formatText(text, size, format, std::fabs(decibels) < 0.05 ? 0.0 : decibels);
}

// "%+.1f dB", the usual level text.
inline void fxSignedDecibels(char* text, std::size_t size, double decibels)
{
    fxDecibelText(text, size, "%+.1f dB", decibels);
}
