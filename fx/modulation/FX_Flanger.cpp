/*
 * Delays left and right in two equal lines, reads both at one shared distance and subtracts the
 * result from the input. setParameter turns 0..1 values into frame counts and phase steps that
 * depend on the sample rate, so prepare sizes the lines first and reapplies the stored values
 * last. process moves the oscillator and aims the tap on each tick, while feedback and mixing run
 * every frame.
 */
#include "fx/modulation/FX_Flanger.h"

#include "dsp/Denormal.h"
#include "dsp/LfoPhase.h"
#include "dsp/RateLaw.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;
// 2 pi * 256: one cycle of the sine per 1 / f seconds at one tick per 256 frames.
constexpr float kPhasePerTick = 1608.4955f;

} // namespace

static const FX_Registration registration("FX_Flanger", &fxCreate<FX_Flanger>);

void FX_Flanger::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    // 25 ms has to hold the longest sweep, 12 ms of depth plus 12 ms of pre-delay: at 48 kHz that
    // is 1152 of 1200 frames.
    const int length = static_cast<int>(0.025f * m_sampleRate);
    for (dsp::DelayLine& line : m_lines)
        line.allocate(length);
    m_tap.reset();
    m_tick.reset();
    m_phase = 0.0f;
    m_previous[0] = m_previous[1] = 0.0f;
    applyStoredValues();
}

void FX_Flanger::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kRateAlias:
    case kRate:
        m_increment = kPhasePerTick * dsp::modulationRate(value) * m_inverseSampleRate;
        break;
    case kDepth:
        m_depth = 0.012f * m_sampleRate * value;
        break;
    case kFeedback:
        // The magnitude stops at 0.95, so a recirculated signal shrinks on each pass.
        m_feedback = -0.95f * value;
        break;
    case kPreDelay:
        m_preDelay = 0.012f * m_sampleRate * value;
        break;
    default:
        break;
    }
}

void FX_Flanger::process(float* frames, int count, double, bool* idle)
{
    if (m_lines[0].empty() || m_lines[1].empty() || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    // At Mix 0.5 this gives wet 0.375 and dry 0.75; at Mix 1 wet is 0.5 and dry is 0.
    const float wet = (2.0f * m_mix - m_mix * m_mix) * 0.5f;
    const float dry = 1.0f - m_mix * m_mix;
    const int length = m_lines[0].length();
    const float* left = m_lines[0].data();
    const float* right = m_lines[1].data();
    for (int i = 0; i < count; ++i) {
        if (m_tick.due()) {
            m_phase = dsp::wrapPhase(m_phase + m_increment, kTwoPi, kTwoPi);
            // When depth exceeds the pre-delay the sum goes negative, and the absolute value folds
            // it back: depth 480 and pre-delay 96 at sine -1 give -384, read as 384 frames.
            const float target = std::fabs(std::sin(m_phase) * m_depth + m_preDelay);
            m_tap.glide(target, m_lines[0].writeIndex(), length, kTickFrames);
        }
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        // The push comes before this frame's read, so the feedback has to use the tap output kept
        // from the previous frame.
        m_lines[0].push(m_feedback * m_previous[0] + xL + dsp::kDenormalOffset);
        m_lines[1].push(m_feedback * m_previous[1] + xR + dsp::kDenormalOffset);
        // After the write: a distance of 0 reads the frame just written.
        const float yL = m_tap.read(left, length);
        const float yR = m_tap.read(right, length);
        m_tap.advance(length);
        m_previous[0] = yL;
        m_previous[1] = yR;
        frame[0] = xL * dry - yL * wet;
        frame[1] = xR * dry - yR * wet;
    }
}

void FX_Flanger::getParameterName(int index, char* text, std::size_t size) const
{
    if (index == kPreDelay)
        kiv::copyText(text, size, "Pre Del");
    else
        FX::getParameterName(index, text, size);
}

void FX_Flanger::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kDepth || index == kPreDelay)
        kiv::formatText(text, size, "%.2f ms", static_cast<double>(m_value[index] * 12.0f));
    else
        FX::getParameterText(index, text, size);
}
