/*
 * Runs each channel through a chain of allpass stages whose shared coefficient is swept, and mixes
 * the result with the input so that the phase shifts cancel some frequencies. tick sets new
 * coefficient targets and render ramps towards them frame by frame. process handles the tail and
 * idle flag before it calls render, which does neither itself, so another caller of render has to
 * do that first.
 */
#include "fx/modulation/FX_Phaser.h"

#include "dsp/Denormal.h"
#include "dsp/RateLaw.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

static const FX_Registration registration("FX_Phaser", &fxCreate<FX_Phaser>);

void FX_Phaser::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tick.reset();
    m_lfo.reset();
    for (int channel = 0; channel < 2; ++channel) {
        m_coefficient[channel].reset();
        m_chain[channel].reset();
        m_feedbackState[channel] = 0.0f;
    }
    // Comes last because the rate, depth and centre conversions all take m_sampleRate.
    applyStoredValues();
}

void FX_Phaser::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kRateAlias:
    case kRate:
        // The last of the two set decides.
        m_lfo.setRate(dsp::modulationRate(value), m_sampleRate);
        break;
    case kDepth:
        m_depth = phaser::depthSpan(value, m_sampleRate);
        break;
    case kFeedback:
        // An allpass chain passes every frequency at unity gain, so the 0.97 limit alone keeps the
        // feedback loop below one.
        m_feedback = value * 0.97f;
        break;
    case kStereo:
        m_stereoOffset = 2.0f * value;
        break;
    case kCentre:
        m_centre = phaser::centreCoefficient(value, m_sampleRate);
        break;
    default:
        break;
    }
}

void FX_Phaser::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    render(frames, count, nullptr);
}

void FX_Phaser::tick()
{
    m_lfo.tick();
    // The limit applies to the sum of centre and sweep, since the two together can go further than
    // either does alone.
    const float left = phaser::limitCoefficient(m_lfo.sweep() * m_depth + m_centre);
    const float right = phaser::limitCoefficient(m_lfo.sweep(m_stereoOffset) * m_depth + m_centre);
    m_coefficient[0].setTarget(left, phaser::kTickFrames);
    m_coefficient[1].setTarget(right, phaser::kTickFrames);
}

void FX_Phaser::render(float* frames, int count, Chain* second)
{
    // At Mix 0.5 both gains are 0.75; at Mix 1 the dry part is gone and wet is 1.
    const float dry = 1.0f - m_mix * m_mix;
    const float wet = 2.0f * m_mix - m_mix * m_mix;
    for (int i = 0; i < count; ++i) {
        if (m_tick.due())
            tick();
        float* frame = frames + 2 * i;
        for (int channel = 0; channel < 2; ++channel) {
            const float a = m_coefficient[channel].next();
            const float x = frame[channel];
            // The feedback is the chain's output from the previous frame, taken before mixing, so
            // Mix does not change the resonance.
            const float u = x + m_feedback * m_feedbackState[channel] + dsp::kDenormalOffset;
            const float y = m_chain[channel].process(u, a);
            m_feedbackState[channel] = y;
            float out = x * dry + y * wet;
            // second must point to two chains, one per channel. They use the same coefficient but
            // get no feedback of their own, and the mix gains apply a second time, so at Mix 1 the
            // output is the second chain's alone.
            if (second) {
                const float z = second[channel].process(out + dsp::kDenormalOffset, a);
                out = out * dry + z * wet;
            }
            frame[channel] = out;
        }
    }
}

void FX_Phaser::getParameterName(int index, char* text, std::size_t size) const
{
    if (index == kStereo)
        kiv::copyText(text, size, "Stereo");
    else if (index == kCentre)
        kiv::copyText(text, size, "Centre");
    else
        FX::getParameterName(index, text, size);
}
