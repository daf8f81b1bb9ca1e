#pragma once

#include <cstddef>

// Laws and texts shared by the echo effects of this folder: the tempo-syncable
// delay time, the balance between the left and right taps, the feedback
// damping and the per-class parameter names.
namespace fxdelay {

// The echo delay D in samples of a line of lineLength samples. Sync off:
// fraction = v * 0.999 * v + 0.001 of lineLength - 1. Sync on: samplesPerBeat
// / syncFactor(1 - v), halved until it fits below lineLength - 1. fraction
// (may be null) receives the time fraction of the unsynced law.
float echoDelay(bool sync, float v, float samplesPerBeat, int lineLength, float* fraction);

// trunc(seconds * sampleRate), the product in single precision; 0 (no line)
// when it is not positive or would not fit in memory.
int lineLength(float seconds, float sampleRate);

// Whole samples of a delay held to 0..lineLength - 1 (NaN and negative give 0).
int toTap(float samples, int lineLength);

// Balance b: up to 0.5 the left tap shortens to (b + 0.5) * D, above it the
// right tap to (1.5 - b) * D; the other tap keeps D.
struct TapPair {
    int left;
    int right;
};
TapPair balanceTaps(float delay, float balance, int lineLength);

// The feedback lowpass: open (1) from 0.98 up, else 1 - e^(-(5000 + 95000 v^3) / sr).
float hfDampCoefficient(float v, float sampleRate);

// "1/4" for a synced delay (the division of 1 - v), else the time fraction
// times the line length in seconds as "0.379 s".
void formatEchoDelay(char* text, std::size_t size, bool sync, float v, float fraction, float lineSeconds);
// "L x 0.75" / "R x 1.00".
void formatBalance(char* text, std::size_t size, float v);

// Copies names[index] for 0..11 when that entry is set; answers false for
// index -1, unnamed entries and indices outside, which the caller leaves to
// the base class.
bool copyName(const char* const names[12], int index, char* text, std::size_t size);

} // namespace fxdelay
