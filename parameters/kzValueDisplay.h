#pragma once

#include <cstddef>

// Musical quantities and short display texts from normalised values, shared
// by the elements, the part's patch texts and the effects. Pure functions:
// no state, no allocation, callable from any thread. Every text is written
// NUL-terminated into the caller's buffer of the given size (32 bytes hold
// every text), independent of the process locale.

// Key 0..127 as "C-2" .. "G8" (60 is "C3"); any key above 127 writes "OFF".
void formatNoteName(char* text, std::size_t size, int key);

// "L64" .. "<C>" .. "R64"; the band 0.495 < v <= 0.505 is the centre.
void formatPan(char* text, std::size_t size, float v);

// Tempo-sync factor in cycles per quarter note: 0.125 (two 4/4 bars) up to
// 16 (a sixty-fourth note) in 21 steps of trunc(v * 20.9).
float syncFactor(float v);

// The note length that syncFactor(v) stands for ("8/4" .. "1/64", "T"
// triplet, "*" dotted); answers the number of characters written, 0 for the
// blank entry.
int formatSyncDivision(char* text, std::size_t size, float v);

// The time law of envelope and delay times: 4 v^2 s up to v = 0.5, then
// 32 v^5 s (1 s at the middle, 32 s at the top).
float timeCurve(float v);

// timeCurve(v) as "250 ms" below v = 0.5 and "1.00 s" from there.
void formatTime(char* text, std::size_t size, float v);
