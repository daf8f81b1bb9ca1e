/*
 * Splits each channel at a crossover, delays just the high part, and returns the two delayed
 * signals with opposite signs on the two sides while the low part joins the wet signal undelayed.
 * One triangle drives both taps in opposite directions. The lines are allocated and pushed
 * together, so the length and write index of the first serve for both. Wet and dry gains ramp
 * across each block, which calls for beginBlock, one advance per frame and endBlock.
 */
#include "fx/modulation/FX_SpaceChorus.h"

#include "dsp/Denormal.h"
#include "dsp/LfoPhase.h"
#include "dsp/RateLaw.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

namespace {

// The triangle's step per tick on its 0..2 phase.
constexpr float kPhasePerTick = 116.352f;

} // namespace

static const FX_Registration registration("FX_SpaceChorus", &fxCreate<FX_SpaceChorus>);

void FX_SpaceChorus::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    // 100 ms covers the longest distance, 24 ms of pre-delay plus one frame plus 48 ms of sweep.
    const int length = static_cast<int>(0.1f * m_sampleRate);
    for (dsp::DelayLine& line : m_lines)
        line.allocate(length);
    for (dsp::ModulatedTap& tap : m_taps)
        tap.reset();
    for (dsp::TwoIntegratorFilter& split : m_split)
        split.reset();
    m_phase = 0.0f;
    m_tick.reset();
    applyStoredValues();
    // Has to follow applyStoredValues, which sets m_mix; otherwise the ramps would start from an
    // outdated mix.
    m_wet.reset(m_mix);
    m_dry.reset(1.0f - m_mix * m_mix);
}

void FX_SpaceChorus::setRate(float value)
{
    m_rateValue = value;
    m_increment = kPhasePerTick * dsp::modulationRate(value) * m_inverseSampleRate;
}

void FX_SpaceChorus::setParameter(int index, float value)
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
        const float d = m_value[kDepth];
        // Depends on both Rate and Depth, so either one recomputes it: at 48 kHz, Rate 0.5 and
        // Depth 0.5 give 0.032 * 48000 * 0.25 = 384 frames.
        m_depth = (0.048f - 0.032f * m_rateValue) * m_sampleRate * d * d;
        break;
    }
    case kPreDelay:
        m_baseDelay = 0.024f * m_sampleRate * value + 1.0f;
        break;
    case kCrossover:
        // The corner rises with the square of the value, from 50 Hz through 2550 Hz at 0.5 to
        // 10050 Hz at 1.
        m_crossover =
            dsp::TwoIntegratorFilter::stableCoefficient((value * value * 10000.0f + 50.0f) * m_inverseSampleRate);
        break;
    default:
        break;
    }
}

void FX_SpaceChorus::process(float* frames, int count, double, bool* idle)
{
    if (m_lines[0].empty() || m_lines[1].empty() || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    const float wetTarget = m_mix;
    const float dryTarget = 1.0f - m_mix * m_mix;
    m_wet.beginBlock(wetTarget, count);
    m_dry.beginBlock(dryTarget, count);
    const int length = m_lines[0].length();
    float* lineA = m_lines[0].data();
    float* lineB = m_lines[1].data();
    for (int i = 0; i < count; ++i) {
        if (m_tick.due()) {
            m_phase = dsp::wrapPhase(m_phase + m_increment, 2.0f, 2.0f);
            const float t = dsp::triangleFold(m_phase);
            const int write = m_lines[0].writeIndex();
            // The two distances always add up to twice the base delay plus the depth, so one tap
            // shortens as the other lengthens.
            m_taps[0].glide(m_baseDelay + m_depth * t, write, length, kTickFrames);
            m_taps[1].glide(m_baseDelay + m_depth * (1.0f - t), write, length, kTickFrames);
        }
        // Both reads come before this frame's push, which is why the base delay is at least one
        // frame.
        const float a = m_taps[0].read(lineA, length);
        const float b = m_taps[1].read(lineB, length);
        m_taps[0].advance(length);
        m_taps[1].advance(length);

        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        // The value returned, the high part, goes into the line; the low part stays in the filter
        // and is fetched by low() below, so this call has to come first.
        m_lines[0].push(m_split[0].process(xL + dsp::kDenormalOffset, m_crossover));
        m_lines[1].push(m_split[1].process(xR + dsp::kDenormalOffset, m_crossover));
        const float wet = m_wet.value();
        const float dry = m_dry.value();
        // The delayed parts are b - a here and a - b on the right, so they cancel when the outputs
        // are summed to mono, leaving the low parts and the dry signal.
        frame[0] = (b - a + m_split[0].low()) * wet + xL * dry;
        frame[1] = (a - b + m_split[1].low()) * wet + xR * dry;
        m_wet.advance();
        m_dry.advance();
    }
    m_wet.endBlock(wetTarget);
    m_dry.endBlock(dryTarget);
}

void FX_SpaceChorus::getParameterName(int index, char* text, std::size_t size) const
{
    if (index == kPreDelay)
        kiv::copyText(text, size, "Pre Del");
    else if (index == kCrossover)
        kiv::copyText(text, size, "Crossover");
    else
        FX::getParameterName(index, text, size);
}

void FX_SpaceChorus::getParameterText(int index, char* text, std::size_t size) const
{
    // The factor 24 matches the 0.024 s in setParameter, so value 0.5 reads 12.0 ms; the added
    // frame is not shown.
    if (index == kPreDelay)
        kiv::formatText(text, size, "%4.1f ms", static_cast<double>(m_value[kPreDelay] * 24.0f));
    else
        FX::getParameterText(index, text, size);
}
