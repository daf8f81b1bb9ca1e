#pragma once

#include "dsp/Random.h"

// The LFO state shared by the part's two LFOs and each voice's LFO 3. It runs
// at the control rate: one step per 32 output samples. The phase counts half
// cycles; the shapes other than the sine keep their output in `value` and move
// it by `slope` per unit of phase.
struct KZStrataLfo {
    float phase = 0.0f; // position within the current half cycle, 0..1
    float value = 0.0f;
    float slope = 0.0f;
    int shape = 1; // internal shape (KZStrataLfoShape)
    int half = 0; // 0 in the first half cycle, 1 in the second
    float delay = 0.0f; // samples; while above 0 the phase holds
};

// The wave numbers that settings pass (element "LFO3 Wave", part LFO waves).
// Numbers above 9 produce no change of the value.
enum KZStrataLfoWave {
    kLfoWaveOff = 0,
    kLfoWaveConstant = 1,
    kLfoWaveSine = 2,
    kLfoWaveTriangle = 3,
    kLfoWaveSawtooth = 4,
    kLfoWaveSquare = 5,
    kLfoWaveSampleHoldRandom = 6,
    kLfoWaveSampleHoldAlternate = 7,
    kLfoWaveRandomDrift = 8,
    kLfoWaveSlowDrift = 9,
};

// Internal shapes kept in the state: the first three are swapped against the
// wave numbers.
enum KZStrataLfoShape {
    kLfoShapeSine = 0,
    kLfoShapeOff = 1,
    kLfoShapeConstant = 2,
    kLfoShapeTriangle = 3,
    kLfoShapeSawtooth = 4,
    kLfoShapeSquare = 5,
    kLfoShapeSampleHoldRandom = 6,
    kLfoShapeSampleHoldAlternate = 7,
    kLfoShapeRandomDrift = 8,
    kLfoShapeSlowDrift = 9,
};

// (Re)starts the LFO at the given phase of its cycle (0..1) with a wave
// number and a delay in samples; answers the value there.
float lfoWave(KZStrataLfo& lfo, float phase, int wave, float delaySamples, dsp::Random15& random);

// Advances by one control tick and answers the output. step is in half cycles
// per tick (2 * frequency * control period); it is held to 0..1, one half
// cycle per tick, so that every shape stays within -1..1 at any rate. When
// the output is not heard (heard false: a depth of 0, or no slot reads it),
// the sine's output is not formed and answers 0; every state moves on alike.
float stepLfo(KZStrataLfo& lfo, float step, dsp::Random15& random, bool heard = true);
