/*
 * Sends the mono sum through a feedback chain of allpass stages and mixes the result into both
 * channels. process() adds up the input level in m_accumulator; at each control tick, tick() folds
 * it into m_envelope, steps the LFO and sets new targets for the two coefficient ramps. The ramps
 * then move in each frame, so the stages see no jump at a tick. The left coefficient drives the
 * whole chain and the right one only the last stage of the right output.
 */
#include "fx/modulation/FX_DeepPhaser.h"

#include "dsp/Denormal.h"
#include "dsp/RateLaw.h"
#include "fx/FXText.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <cmath>

namespace {

// The right sweep runs half a cycle from the left.
constexpr float kRightOffset = 1.0f;

} // namespace

static const FX_Registration registration("FX_DeepPhaser", &fxCreate<FX_DeepPhaser>);

void FX_DeepPhaser::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tick.reset();
    m_lfo.reset();
    // The ramps, stages and feedback are cleared together, so no sound from before the call
    // returns through the loop.
    for (dsp::LinearRamp& ramp : m_coefficient)
        ramp.reset();
    for (dsp::FirstOrderAllpass& stage : m_left)
        stage.reset();
    m_right.reset();
    m_feedbackState = 0.0f;
    m_accumulator = 0.0f;
    m_envelope = 0.0f;
    m_upperBound = 20000.0f * m_inverseSampleRate;
    applyStoredValues();
}

void FX_DeepPhaser::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kRateAlias:
    case kRate:
        m_lfo.setRate(dsp::modulationRate(value), m_sampleRate);
        break;
    case kDepth:
        m_depth = phaser::depthSpan(value, m_sampleRate);
        break;
    case kFeedback:
        // The stages pass all frequencies at equal gain, so a limit of 0.8 keeps the loop gain
        // below 1 and the echoes in it die away.
        m_feedback = value * 0.8f;
        break;
    case kCentre:
        m_centre = phaser::centreCoefficient(value, m_sampleRate);
        break;
    case kEnvMod:
        m_envMod = value - 0.5f;
        break;
    case kEnvRate: {
        // Higher values give a slower envelope: at 44.1 kHz, value 0 closes about 11 % of the gap
        // per tick and value 1 about 0.02 %.
        const float slow = 1.0f - value;
        m_envRate = 1.0f - std::exp((-10.0f - 5000.0f * slow * slow) * m_inverseSampleRate);
        break;
    }
    default:
        break;
    }
}

void FX_DeepPhaser::tick()
{
    m_lfo.tick();
    m_envelope += (m_accumulator - m_envelope) * m_envRate;
    // Cleared at each tick, so the envelope follows the level summed since the previous one.
    m_accumulator = 0.0f;
    const float sweep = m_lfo.sweep() * m_depth + m_centre;
    // A louder input bends the left sweep toward the upper bound (Env Mod
    // above the middle) or toward -1 (below it).
    const float left = m_envMod >= 0.0f ? std::exp(-m_envelope * m_envMod) * (sweep - m_upperBound) + m_upperBound
                                        : std::exp(m_envelope * m_envMod) * (sweep + 1.0f) - 1.0f;
    const float right = m_lfo.sweep(kRightOffset) * m_depth + m_centre;
    // Limited after the bend, so the ramps run between permitted coefficients.
    m_coefficient[0].setTarget(phaser::limitCoefficient(left), phaser::kTickFrames);
    m_coefficient[1].setTarget(phaser::limitCoefficient(right), phaser::kTickFrames);
}

void FX_DeepPhaser::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    const float dry = 1.0f - m_mix * m_mix;
    // Full mix gives 0.5, which offsets the summing of two channels; a mix of 0.5 gives 0.375 with
    // a dry gain of 0.75.
    const float wet = m_mix - m_mix * m_mix * 0.5f;
    for (int i = 0; i < count; ++i) {
        if (m_tick.due())
            tick();
        const float aL = m_coefficient[0].next();
        const float aR = m_coefficient[1].next();
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const float sum = xL + xR;
        m_accumulator += std::fabs(sum);
        // The feedback is the last stage's output from the previous frame, subtracted.
        float y = sum - m_feedback * m_feedbackState + dsp::kDenormalOffset;
        for (int k = 0; k < kStages - 1; ++k)
            y = m_left[k].process(y, aL);
        // Kept before the last left stage overwrites y, since the right output branches off here.
        const float eleventh = y;
        y = m_left[kStages - 1].process(y, aL);
        m_feedbackState = y;
        frame[0] = xL * dry + y * wet;
        frame[1] = xR * dry + m_right.process(eleventh, aR) * wet;
    }
    // In silence the envelope shrinks by a constant factor and would end in slow denormal numbers.
    m_envelope = dsp::flushTiny(m_envelope);
}

void FX_DeepPhaser::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[FX::kParameterCount] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, "Centre", "Env Mod", "Env Rate"};
    if (!fxTableName(names, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_DeepPhaser::getParameterText(int index, char* text, std::size_t size) const
{
    // The text shows the signed amount: 0.5 reads as 0 %, 0.75 as 50 %.
    if (index == kEnvMod)
        kiv::formatText(text, size, "%.0f %%", fxWholeNumber(static_cast<double>(m_value[kEnvMod] * 200.0f - 100.0f)));
    else
        FX::getParameterText(index, text, size);
}
