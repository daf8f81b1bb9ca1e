/*
 * Mixes the dry stereo input with two moving taps on one shared delay line. Once per 256 frames
 * process() advances two LFO phases and gives each tap a new delay to glide to; in each frame it
 * reads both taps, then pushes the mono sum. setParameter() keeps rate, depth and base delay ready
 * in frames or Hz, while the mix gains glide across the block. Until prepare() has allocated the
 * line, process() leaves the audio untouched.
 */
#include "fx/modulation/FX_Chorus.h"

#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;
// Each tick advances the left phase by 677.2988 f / sr radians, 2.6457 f
// radians per second: one sweep takes 2.375 s at a rate of 1 Hz.
constexpr float kPhasePerTick = 677.2988f;
constexpr float kRightRatio = 1.41f;

// Rises to 0.5 at full mix because the line holds left plus right. At m = 0.5 it gives 0.375,
// against a dry gain of 0.75.
float wetTarget(float m)
{
    return (2.0f * m - m * m) * 0.5f;
}

float dryTarget(float m)
{
    return 1.0f - m * m;
}

} // namespace

static const FX_Registration registration("FX_Chorus", &fxCreate<FX_Chorus>);

// Value 0 gives 0.05 Hz, 0.5 gives 1 Hz and 1 gives 20 Hz.
float FX_Chorus::rateHertz(float v)
{
    return std::exp(v * 5.991464f - 2.995732f);
}

// The tap swings from 0 to twice this amount. At 1 Hz, full depth and 48 kHz it is 480 frames, a
// swing of 20 ms.
float FX_Chorus::sweepDepth(float rateHz, float depth, float sampleRate)
{
    return std::min(0.02f / rateHz, 0.024f) * sampleRate * depth * depth * 0.5f;
}

void FX_Chorus::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    // The longest delay is 24 ms of pre-delay plus 24 ms of sweep plus one frame: 2305 frames at
    // 48 kHz, inside a line of 2400. Raise this if either limit grows.
    m_line.allocate(static_cast<int>(0.05f * m_sampleRate));
    for (dsp::ModulatedTap& tap : m_taps)
        tap.reset();
    m_phase[0] = m_phase[1] = 0.0f;
    m_tick.reset();
    applyStoredValues();
    // Follows applyStoredValues(), which settles m_mix, so the gains start at their targets and do
    // not fade in.
    m_wet.reset(wetTarget(m_mix));
    m_dry.reset(dryTarget(m_mix));
}

void FX_Chorus::setParameter(int index, float value)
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
        m_rate = rateHertz(value);
        // The depth limit depends on the rate, so a rate change has to recompute the depth as
        // well.
        m_depth = sweepDepth(m_rate, m_value[kDepth], m_sampleRate);
        break;
    case kDepth:
        m_depth = sweepDepth(m_rate, value, m_sampleRate);
        break;
    case kPreDelay:
        // The extra frame keeps the tap behind the write position, whose slot is filled only after
        // the taps have read.
        m_baseDelay = 0.024f * m_sampleRate * value + 1.0f;
        break;
    default:
        break;
    }
}

void FX_Chorus::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty() || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    m_wet.beginBlock(wetTarget(m_mix), count);
    m_dry.beginBlock(dryTarget(m_mix), count);
    const int length = m_line.length();
    float* line = m_line.data();
    const float phaseStep = kPhasePerTick * m_rate * m_inverseSampleRate;
    for (int i = 0; i < count; ++i) {
        if (m_tick.due()) {
            m_phase[0] += phaseStep;
            m_phase[1] += kRightRatio * phaseStep;
            for (float& phase : m_phase) {
                if (phase > kTwoPi)
                    phase -= kTwoPi;
            }
            const int write = m_line.writeIndex();
            m_taps[0].glide(m_baseDelay + (std::sin(m_phase[0]) + 1.0f) * m_depth, write, length, kTickFrames);
            m_taps[1].glide(m_baseDelay + (std::cos(m_phase[1]) + 1.0f) * m_depth, write, length, kTickFrames);
        }
        float* frame = frames + 2 * i;
        // Both inputs are copied because the frame is overwritten before their sum reaches the
        // line.
        const float xL = frame[0];
        const float xR = frame[1];
        const float wet = m_wet.value();
        const float dry = m_dry.value();
        frame[0] = m_taps[0].read(line, length) * wet + xL * dry;
        m_taps[0].advance(length);
        frame[1] = m_taps[1].read(line, length) * wet + xR * dry;
        m_taps[1].advance(length);
        m_line.push(xL + xR);
        m_wet.advance();
        m_dry.advance();
    }
}

void FX_Chorus::getParameterName(int index, char* text, std::size_t size) const
{
    if (index == kPreDelay)
        kiv::copyText(text, size, "Pre Del");
    else
        FX::getParameterName(index, text, size);
}

void FX_Chorus::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kPreDelay)
        kiv::formatText(text, size, "%4.1f ms", static_cast<double>(m_value[kPreDelay] * 24.0f));
    else
        FX::getParameterText(index, text, size);
}
