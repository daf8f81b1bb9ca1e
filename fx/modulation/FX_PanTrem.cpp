/*
 * Multiplies each channel by its own moving gain, with no delay or filtering. On each tick process
 * advances one phase, derives the right channel's phase from it, and gives two ramps new targets
 * from gainTarget; between ticks the ramps supply a gain per frame. The shape is worked out once
 * per block, so a change of Shape is heard from the next tick on.
 */
#include "fx/modulation/FX_PanTrem.h"

#include "dsp/LfoPhase.h"
#include "dsp/RateLaw.h"
#include "fx/FXText.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <algorithm>
#include <cmath>

namespace {

// On the 0..2 phase: one cycle per 1 / f seconds at one tick per 256 frames.
constexpr float kPhasePerTick = 512.0f;

} // namespace

static const FX_Registration registration("FX_PanTrem", &fxCreate<FX_PanTrem>);

void FX_PanTrem::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.05f * m_sampleRate);
    m_tick.reset();
    m_phase = 0.0f;
    // From unity, so the first tick does not fade the sound in.
    m_gain[0].reset(1.0f);
    m_gain[1].reset(1.0f);
    applyStoredValues();
}

void FX_PanTrem::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_depth = value;
        break;
    case kRateAlias:
    case kRate:
        // At 1 Hz and 48 kHz the step is about 0.0107, so 187.5 ticks cover the phase range of 2.
        m_increment = kPhasePerTick * dsp::modulationRate(value) * m_inverseSampleRate;
        break;
    case kPhase:
        // Value 0.5 puts the right channel half a cycle away, for panning; 0 and 1 both leave the
        // channels in step.
        m_rightOffset = 2.0f * value;
        break;
    case kShape:
        m_shape = (value - 0.25f) * 6.0f;
        break;
    default:
        break;
    }
}

float FX_PanTrem::gainTarget(float phase, const Shape& shape) const
{
    // At m_shape 4.5 the scale is 7.5 and the lift -4.5: a fold of 0.5 gives -0.75, clamped to 0,
    // and a fold of 1 gives 3, clamped to the top of 2.0625. The gain can thus exceed unity.
    const float raw = std::clamp(dsp::triangleFold(phase) * shape.scale + shape.lift, 0.0f, shape.top);
    // Depth blends between unity and the shaped gain: at depth 0.5 a raw gain of 0 becomes 0.5,
    // and at depth 0 the result is 1 for any shape.
    return (raw - 1.0f) * m_depth + 1.0f;
}

void FX_PanTrem::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    // Shape -1.5 clips a tall triangle; 4.5 leaves narrow pulses above zero.
    const Shape shape{m_shape * 0.125f + 1.5f, std::fabs(m_shape) + 3.0f, m_shape > 0.0f ? -m_shape : 0.0f};
    for (int i = 0; i < count; ++i) {
        if (m_tick.due()) {
            m_phase = dsp::wrapPhase(m_phase + m_increment, 2.0f, 2.0f);
            const float right = dsp::wrapPhase(m_phase + m_rightOffset, 2.0f, 2.0f);
            // The ramp lasts one tick interval, so it arrives as the next target is set.
            m_gain[0].setTarget(gainTarget(m_phase, shape), kTickFrames);
            m_gain[1].setTarget(gainTarget(right, shape), kTickFrames);
        }
        float* frame = frames + 2 * i;
        frame[0] *= m_gain[0].next();
        frame[1] *= m_gain[1].next();
    }
}

void FX_PanTrem::getParameterName(int index, char* text, std::size_t size) const
{
    if (index == kPhase)
        kiv::copyText(text, size, "Phase");
    else if (index == kShape)
        kiv::copyText(text, size, "Shape");
    else
        FX::getParameterName(index, text, size);
}

void FX_PanTrem::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kPhase)
        kiv::formatText(text, size, "%.0f deg", static_cast<double>(m_value[kPhase] * 360.0f));
    else if (index == kShape)
        kiv::formatText(text, size, "%.0f %%", fxWholeNumber(static_cast<double>(m_value[kShape] * 200.0f - 100.0f)));
    else
        FX::getParameterText(index, text, size);
}
