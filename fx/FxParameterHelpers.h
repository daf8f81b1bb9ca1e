#pragma once

#include "kiv/Text.h"

#include <cstddef>

// Small helpers for effect parameter handling.
namespace fxparam {

// A stored value as the laws use it: held to 0..1, and 0 for a value that
// is not a number, so that sizes and taps computed from a damaged patch stay
// inside their buffers.
inline float unitValue(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Writes names[index] and answers true for 0 <= index < count; false leaves
// the name to the effect base.
inline bool copyName(const char* const* names, int count, int index, char* text, std::size_t size)
{
    if (index < 0 || index >= count)
        return false;
    kiv::copyText(text, size, names[index]);
    return true;
}

} // namespace fxparam
