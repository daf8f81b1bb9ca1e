#pragma once

#include "engine/voice/VoiceNoise.h"
#include "engine/voice/WavetableReader.h"

struct KZStrataVoiceKind;

// One of the two main oscillators of an analog voice. Its waveform is built
// from band-limited impulses at the exact positions of its edges, which a
// leaky integrator turns into saws and squares.
struct KZStrataAnalogOscillator {
    static constexpr int kUnison = 6;

    int wave = 0; // 0 saw sync, 1 square sync, 2 square PWM, 3 saw, 4 square, 5 saw unison, 6 wavetable
    float phase = 0.0f;
    float increment = 0.0f; // of the running cycle
    float baseIncrement = 0.0f; // for the next cycle
    float threshold = 1.0f; // the phase of the next edge
    float thresholdStep = 1.0f;
    float edge = 0.0f; // the next edge's amplitude, or the square's sign state
    float slope = 0.0f; // added every sample (the saw's ramp)
    float syncRatio = 1.0f; // of the synced saw or square
    float syncRange = 0.0f; // the largest ratio less 1; the minimum pulse width for the PWM square
    float halfStep = 0.5f; // half a period of the synced square
    float shape = 0.0f; // the waveform parameter of this tick
    float unison[kUnison] = {}; // the next edge of each detuned copy
    KZStrataWavetableReader table;
};

// Oscillator 3: a saw, square or triangle one octave below the voice
// increment's edges, with an extra sub-octave.
struct KZStrataAnalogSub {
    int wave = 0; // 0 saw, 1 square, 2 triangle
    int muted = 0; // drives the filter modulation but is not heard
    int count = 0; // edges, modulo 4
    float phase = 0.0f;
    float increment = 0.0f;
    float slope = 0.0f;
    float integrator = 0.0f;
    float leak = 1.0f;
};

// The four-pole ladder with its saturating feedback.
struct KZStrataLadder {
    float y1 = 0.0f;
    float y2 = 0.0f;
    float y3 = 0.0f;
    float y4 = 0.0f;
    float drive = 0.0f; // the last input to the first stage
    float g = 0.0f;
    float feedback = 0.0f;
};

struct KZStrataAnalogVoiceState {
    static constexpr int kBuffer = 32;

    KZStrataAnalogOscillator osc[2];
    KZStrataAnalogSub sub;
    KZStrataLadder ladder;
    // Impulse buffers of oscillators 1, 2 and 3, indexed by the samples
    // since the last control tick: each position is read and cleared once
    // per 32 samples, and an impulse spreads over the 32 that follow it.
    float impulses[3][kBuffer] = {};
    float integrator = 0.0f; // shared by oscillators 1 and 2
    float leak = 1.0f;
    float updateThreshold = 0.0f; // an increment below it is taken at once, not at the next cycle
    float level[3] = {}; // oscillators 1 to 3
    float subOctave = 0.0f;
    float noiseLevel = 0.0f;
    float filterModulation = 0.0f; // oscillator 3 on the cutoff
    float distortion = 0.0f;
    int bandVariant = 0; // the extended filter's analog band-pass
    KZStrataVoiceNoise noise;
};

// The analog voice (element type Analog): its start and render modes 0, 1, 2
// and 9.
const KZStrataVoiceKind& strataAnalogVoiceKind();
