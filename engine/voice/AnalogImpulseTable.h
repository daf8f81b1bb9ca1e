#pragma once

// The band-limited impulse that the analog oscillators place at every edge
// of their waveforms: value 64 j + P is h(j + P / 64) for tap j (0..31) and
// phase P (0..63), followed by one zero guard value for the interpolation
// past the last tap. h rises from 0, peaks near 3 samples and rings out
// below 10^-4 by tap 28; the 32 taps of every phase sum to 1, so that an
// impulse of amplitude a raises the integrated waveform by a wherever
// between two samples it falls. tools/impulse-table/make_impulse_table.py
// makes it and says how.
constexpr int kAnalogImpulseTaps = 32;
constexpr int kAnalogImpulsePhases = 64;
constexpr int kAnalogImpulseTableSize = kAnalogImpulseTaps * kAnalogImpulsePhases + 1;

extern const float kAnalogImpulseTable[kAnalogImpulseTableSize];
