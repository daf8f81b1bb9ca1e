#pragma once

#include "engine/voice/VoiceNoise.h"
#include "engine/voice/WavetableReader.h"

struct KZStrataVoiceKind;

// The wavetable voice's own state: the table oscillator and the simple
// second waveform that it mixes in (and that can hard-sync the table).
struct KZStrataWavetableVoiceState {
    KZStrataWavetableReader table;
    float phaseScale = 0.0f; // table phase per voice increment: 2^23, halved with the second waveform an octave up
    int secondWave = 0; // 0 saw, 1 square, 2 triangle, 3 saw + triangle, 4 noise, 5 table x noise, 6 table x triangle
    float secondPhase = 0.0f; // -0.5..0.5
    float sign = 0.0f; // flips at every edge of the second waveform
    KZStrataVoiceNoise noise;
};

// The wavetable voice (element type Wavetable): its start and render mode 7.
const KZStrataVoiceKind& strataWavetableVoiceKind();
