#include "engine/voice/KZStrataLfo.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kControlPeriod = 32.0f;

// The slow drift's next target: a step of -0.2..0.2 reflected at 1 and -1.
float slowDriftTarget(float value, float r)
{
    const float t = value + 0.4f * r - 0.2f;
    if (t > 1.0f)
        return 2.0f - t;
    if (t < -1.0f)
        return -2.0f - t;
    return t;
}

int internalShape(int wave)
{
    switch (wave) {
    case kLfoWaveOff:
        return kLfoShapeOff;
    case kLfoWaveConstant:
        return kLfoShapeConstant;
    case kLfoWaveSine:
        return kLfoShapeSine;
    default:
        return wave;
    }
}

// Sets the value and slope at the start of a half cycle (or at a restart
// part-way into one) for the shapes that behave alike in both cases.
void enterHalf(KZStrataLfo& lfo, dsp::Random15& random)
{
    switch (lfo.shape) {
    case kLfoShapeOff:
        lfo.value = 0.0f;
        break;
    case kLfoShapeConstant:
        lfo.value = 1.0f;
        break;
    case kLfoShapeTriangle:
        lfo.slope = lfo.half ? -2.0f : 2.0f;
        lfo.value = lfo.half ? 1.0f - 2.0f * lfo.phase : 2.0f * lfo.phase - 1.0f;
        break;
    case kLfoShapeSawtooth:
        lfo.slope = -1.0f;
        lfo.value = lfo.half ? -lfo.phase : 1.0f - lfo.phase;
        break;
    case kLfoShapeSquare:
        lfo.value = lfo.half ? -1.0f : 1.0f;
        break;
    case kLfoShapeRandomDrift:
        lfo.slope = random.bipolar() - lfo.value;
        break;
    case kLfoShapeSlowDrift:
        lfo.slope = slowDriftTarget(lfo.value, random.unit()) - lfo.value;
        break;
    default: // waves above 9 leave the value
        break;
    }
}

} // namespace

float lfoWave(KZStrataLfo& lfo, float phase, int wave, float delaySamples, dsp::Random15& random)
{
    if (std::isnan(phase))
        phase = 0.0f;
    lfo.shape = internalShape(wave);
    float x = lfo.shape == kLfoShapeTriangle ? std::fmod(2.0f * phase + 0.5f, 2.0f) : 2.0f * phase;
    lfo.half = 0;
    if (x >= 1.0f) {
        x -= 1.0f;
        lfo.half = 1;
    }
    lfo.phase = x;
    lfo.slope = 0.0f;
    lfo.delay = delaySamples;
    switch (lfo.shape) {
    case kLfoShapeSine:
        lfo.value = std::sin(kPi * x);
        if (lfo.half)
            lfo.value = -lfo.value;
        break;
    case kLfoShapeSampleHoldRandom:
        break;
    case kLfoShapeSampleHoldAlternate:
        if (lfo.half)
            lfo.value = -1.0f;
        break;
    default:
        enterHalf(lfo, random);
        break;
    }
    return lfo.value;
}

float stepLfo(KZStrataLfo& lfo, float step, dsp::Random15& random, bool heard)
{
    // Above one half cycle per tick the ramps and drifts would overshoot
    // their end points and the drifts diverge; NaN and negative steps hold.
    if (!(step > 0.0f))
        step = 0.0f;
    else if (step > 1.0f)
        step = 1.0f;

    if (lfo.delay > 0.0f)
        lfo.delay -= kControlPeriod;
    else
        lfo.phase += step;

    if (lfo.shape == kLfoShapeSine) {
        if (lfo.phase >= 1.0f) {
            lfo.phase -= 1.0f;
            lfo.half ^= 1;
        }
        if (!heard)
            return 0.0f;
        const float s = std::sin(kPi * lfo.phase);
        return lfo.half ? -s : s;
    }

    lfo.value += step * lfo.slope;
    if (lfo.phase >= 1.0f) {
        lfo.phase -= 1.0f;
        lfo.slope = 0.0f;
        lfo.half ^= 1;
        switch (lfo.shape) {
        case kLfoShapeSampleHoldRandom:
            lfo.value += 0.5f + random.unit();
            if (lfo.value > 1.0f)
                lfo.value -= 2.0f;
            break;
        case kLfoShapeSampleHoldAlternate:
            lfo.value = lfo.half ? -1.0f : random.unit();
            break;
        default:
            enterHalf(lfo, random);
            break;
        }
    }
    return lfo.value;
}
