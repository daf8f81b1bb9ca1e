/*
 * Feeds the sum of both inputs into one delay line and reads it at four moving distances, the
 * first two taps for the left output and the last two for the right. Within a frame the order is
 * fixed: aim the taps if a tick is due, read them, mix, then filter the input plus feedback and
 * push it. setParameter supplies the distances in frames, the tone coefficient and the feedback
 * gain, and prepare reapplies them once the line is allocated.
 */
#include "fx/modulation/FX_QuadChorus.h"

#include "dsp/Denormal.h"
#include "dsp/LfoPhase.h"
#include "dsp/RateLaw.h"
#include "fx/FXText.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

namespace {

// Oscillator A's step per tick is 108.8 f / sr on its 0..2 phase; B runs
// 1.41 times as fast.
constexpr float kPhasePerTick = 108.8f;
// As the ratio is not a whole number, the left and right pairs keep shifting against each other.
constexpr float kRatioB = 1.41f;

} // namespace

static const FX_Registration registration("FX_QuadChorus", &fxCreate<FX_QuadChorus>);

void FX_QuadChorus::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    // 100 ms leaves room above the longest distance: 24 ms of pre-delay, one frame and 48 ms of
    // sweep make 3457 of 4800 frames at 48 kHz.
    m_line.allocate(static_cast<int>(0.1f * m_sampleRate));
    for (dsp::ModulatedTap& tap : m_taps)
        tap.reset();
    m_phase[0] = m_phase[1] = 0.0f;
    m_tone.reset();
    m_tick.reset();
    applyStoredValues();
}

void FX_QuadChorus::setRate(float value)
{
    m_rateValue = value;
    m_increment = kPhasePerTick * dsp::modulationRate(value) * m_inverseSampleRate;
}

void FX_QuadChorus::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kRateAlias:
    case kRate:
    case kDepth: {
        if (index != kDepth)
            setRate(value);
        // The sweep narrows as the Rate value (not the frequency) rises.
        const float d = m_value[kDepth];
        // Rate and Depth share this branch because the span needs both. At 48 kHz and full depth
        // it is 2304 frames at Rate 0 and 768 at Rate 1; half depth gives a quarter of that.
        m_depth = (0.048f - 0.032f * m_rateValue) * m_sampleRate * d * d;
        break;
    }
    case kPreDelay:
        // The extra frame keeps the shortest distance at 1, since process reads the taps before it
        // pushes the current frame.
        m_baseDelay = 0.024f * m_sampleRate * value + 1.0f;
        break;
    case kTone: {
        // Exactly 0.5 still counts as low-pass. The low-pass corner climbs from 4000 Hz at 0 to
        // 44000 Hz at 0.5, and the high-pass corner from 50 Hz just above 0.5 to 8050 Hz at 1.
        m_highPass = value > 0.5f;
        const float corner =
            m_highPass ? (value - 0.5f) * (value - 0.5f) * 32000.0f + 50.0f : value * value * 160000.0f + 4000.0f;
        m_toneCoefficient = dsp::TwoIntegratorFilter::stableCoefficient(corner * m_inverseSampleRate);
        break;
    }
    case kFeedback:
        // All four taps are summed into the loop, so the largest total gain ahead of the tone
        // filter is 4 * 0.24 = 0.96, still below one.
        m_feedback = -0.01f - 0.23f * value;
        break;
    default:
        break;
    }
}

void FX_QuadChorus::tick()
{
    m_phase[0] = dsp::wrapPhase(m_phase[0] + m_increment, 2.0f, 2.0f);
    m_phase[1] = dsp::wrapPhase(m_phase[1] + kRatioB * m_increment, 2.0f, 2.0f);
    const float tA = dsp::triangleFold(m_phase[0]);
    const float tB = dsp::triangleFold(m_phase[1]);
    // The taps of a pair move in opposite directions and their distances add up to a constant:
    // base 1, depth 2304 and tA 0.25 give 577 and 1729, always 2306 together.
    const float targets[kTaps] = {m_baseDelay + m_depth * tA, m_baseDelay + m_depth * (1.0f - tA),
        m_baseDelay + m_depth * tB, m_baseDelay + m_depth * (1.0f - tB)};
    const int write = m_line.writeIndex();
    for (int k = 0; k < kTaps; ++k)
        m_taps[k].glide(targets[k], write, m_line.length(), kTickFrames);
}

void FX_QuadChorus::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty() || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    // Two taps per side, each carrying the sum of two inputs, make four terms, hence the quarter.
    const float wet = (2.0f * m_mix - m_mix * m_mix) * 0.25f;
    const float dry = 1.0f - m_mix * m_mix;
    const int length = m_line.length();
    const float* line = m_line.data();
    for (int i = 0; i < count; ++i) {
        if (m_tick.due())
            tick();
        float t[kTaps];
        for (int k = 0; k < kTaps; ++k) {
            t[k] = m_taps[k].read(line, length);
            m_taps[k].advance(length);
        }
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        frame[0] = (t[0] + t[1]) * wet + xL * dry;
        frame[1] = (t[2] + t[3]) * wet + xR * dry;
        const float u = xL + xR + m_feedback * (t[0] + t[1] + t[2] + t[3]) + dsp::kDenormalOffset;
        // process returns the high-pass output and low() gives the low-pass one of the same step,
        // so the call is needed in both modes.
        const float high = m_tone.process(u, m_toneCoefficient);
        m_line.push(m_highPass ? high : m_tone.low());
    }
}

void FX_QuadChorus::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[FX::kParameterCount] = {
        nullptr, nullptr, nullptr, nullptr, "Pre Del", "Tone", "Feedback"};
    if (!fxTableName(names, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_QuadChorus::getParameterText(int index, char* text, std::size_t size) const
{
    // Leaves out the one-frame minimum that m_baseDelay adds.
    if (index == kPreDelay)
        kiv::formatText(text, size, "%4.1f ms", static_cast<double>(m_value[kPreDelay] * 24.0f));
    else if (index == kTone)
        kiv::formatText(text, size, "%.0f %%", fxWholeNumber(static_cast<double>(m_value[kTone] * 200.0f - 100.0f)));
    else
        FX::getParameterText(index, text, size);
}
