#pragma once

#include <cstddef>

// Value texts that several reverbs share.
namespace fxreverb {

// The reverb time 9.5 v^3 + 0.5 seconds, "%.2f s".
void timeText(float v, char* text, std::size_t size);

// A time of v * scale * v milliseconds, "%.0f ms".
void squareMillisecondsText(float v, float scale, char* text, std::size_t size);

// Names of the hall and the plate, indices 0..kHallNameCount - 1.
constexpr int kHallNameCount = 7;
extern const char* const kHallNames[kHallNameCount];

// The texts the hall and the plate show for Time (2) and Pre Del (3);
// false for the other indices.
bool hallText(int index, float v, char* text, std::size_t size);

} // namespace fxreverb
