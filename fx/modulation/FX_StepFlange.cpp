/*
 * Runs left and right through two feedback delay lines read by one shared tap, whose delay is a
 * gliding part plus a whole-frame offset renewed at steps. process() first re-locks the step phase
 * to the song position when synchronised, then lets tick() refresh the sweep and the step before
 * each due frame is written and read. setParameter() turns stored values into frame counts and
 * increments, so it depends on the sample rate that prepare() sets up.
 */
#include "fx/modulation/FX_StepFlange.h"

#include "dsp/Denormal.h"
#include "dsp/LfoPhase.h"
#include "dsp/RateLaw.h"
#include "fx/FXText.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"
#include "parameters/kzValueDisplay.h"

#include <cmath>

namespace {

constexpr float kLfoPerTick = 256.0f; // on the 0..4 phase: one cycle per 1 / f seconds
constexpr float kFadeStep = 1.0f / 64.0f;

// Step Rate v reads the sync table from "3/4" (v = 0) to "1/64" (v = 1).
float syncPosition(float v)
{
    // The table is entered at 0.25 for v = 0 and at 1.0 for v = 1. The text display uses the same
    // mapping, so the shown division matches the one played.
    return 0.75f * v + 0.25f;
}

} // namespace

static const FX_Registration registration("FX_StepFlange", &fxCreate<FX_StepFlange>);

void FX_StepFlange::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    // Depth and pre-delay ask for at most 4 ms each, so the gliding part and the held offset
    // together stay within 8 of these 12 ms.
    const int length = static_cast<int>(0.012f * m_sampleRate);
    for (dsp::DelayLine& line : m_lines)
        line.allocate(length);
    m_tempo.setSampleRate(m_sampleRate);
    m_tap.reset();
    m_tick.reset();
    m_lfoPhase = 0.0f;
    m_stepPhase = 0.0f;
    m_oldOffset = m_newOffset = 0;
    m_fade = m_fadeStep = 0.0f;
    m_previous[0] = m_previous[1] = 0.0f;
    applyStoredValues();
}

void FX_StepFlange::setTempo(float bpm, float beatsPerSample)
{
    m_tempo.setTempo(bpm, beatsPerSample);
}

void FX_StepFlange::setStepRate()
{
    m_sync = m_value[kSync] > 0.5f;
    m_syncFactor = ::syncFactor(syncPosition(m_value[kStepRate]));
    m_stepRate = dsp::modulationRate(m_value[kStepRate]);
    // The step phase covers 0..1: 2 Hz at 48000 adds 2 * 64 / 48000 = 0.00267 per tick, a step
    // about every 375 ticks, or half a second.
    m_stepIncrement = m_stepRate * static_cast<float>(kTickFrames) * m_inverseSampleRate;
}

void FX_StepFlange::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    // This comes before the switch because setStepRate() reads m_value, not the argument.
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kSync:
    case kStepRate:
        setStepRate();
        break;
    case kRate:
        m_lfoIncrement = kLfoPerTick * dsp::modulationRate(value) * m_inverseSampleRate;
        break;
    case kDepth:
        m_depth = 0.004f * m_sampleRate * value;
        break;
    case kFeedback:
        // At most 0.95 in size, so the recirculating signal shrinks on each pass.
        m_feedback = -0.95f * value;
        break;
    case kPreDelay:
        m_preDelay = 0.004f * m_sampleRate * value;
        break;
    case kStepDepth:
        m_stepDepth = 2.0f * value - value * value;
        break;
    default:
        break;
    }
}

void FX_StepFlange::tick()
{
    m_lfoPhase = dsp::wrapPhase(m_lfoPhase + m_lfoIncrement, 4.0f, 4.0f);
    // Phases 0, 1, 2 and 3 read as -1, 0, 1 and 0.
    const float t = (m_lfoPhase <= 2.0f ? m_lfoPhase : 4.0f - m_lfoPhase) - 1.0f;
    // Depth may exceed the pre-delay, so fabs folds the sweep instead of letting the delay go
    // negative: 4 ms of depth on 1 ms of pre-delay gives 3 ms at t = -1.
    const float sweep = std::fabs(t * m_depth + m_preDelay);

    // Synchronised, the phase advances with the tempo between the calls'
    // re-locks, so a step lands in the tick that holds its grid point for any
    // block length (the free rate would put it up to a block late, or twice).
    const float increment =
        m_sync ? m_syncFactor * m_tempo.beatsPerSample() * static_cast<float>(kTickFrames) : m_stepIncrement;
    m_stepPhase += increment;
    if (m_stepPhase > 1.0f) {
        // The old offset is saved before the new one replaces it, as the source of the blend. 64
        // decrements of 1/64 use up the fade in exactly one tick, before another step can begin.
        m_oldOffset = m_newOffset;
        m_fade = 1.0f;
        m_fadeStep = kFadeStep;
        m_stepPhase = dsp::wrapPhase(m_stepPhase, 1.0f, 1.0f);
        m_newOffset = static_cast<int>(sweep * m_stepDepth);
    }
    // At a step the two parts add up to the sweep: 100 frames at a step depth of 0.75 split into a
    // fixed 75 and a gliding 25. One tap serves both lines because they have equal lengths and are
    // pushed together.
    m_tap.glide(sweep * (1.0f - m_stepDepth), m_lines[0].writeIndex(), m_lines[0].length(), kTickFrames);
}

void FX_StepFlange::process(float* frames, int count, double songPosition, bool* idle)
{
    if (m_lines[0].empty() || m_lines[1].empty() || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    // Without a finite position the phase simply keeps advancing in tick().
    if (m_sync && std::isfinite(songPosition)) {
        double s = std::fmod(static_cast<double>(m_syncFactor) * songPosition, 1.0);
        if (s < 0.0)
            s += 1.0;
        // Just past a grid point that has not stepped yet: the next tick steps.
        if (static_cast<double>(m_stepPhase) - s > 0.9)
            s += 1.0;
        // With a stored phase of 0.98 and a grid phase of 0.02, this stores 1.02, which the next
        // tick sees as a step; 0.02 alone would lose it.
        m_stepPhase = static_cast<float>(s);
    }

    const float wet = (2.0f * m_mix - m_mix * m_mix) * 0.5f;
    const float dry = 1.0f - m_mix * m_mix;
    const int length = m_lines[0].length();
    const float* left = m_lines[0].data();
    const float* right = m_lines[1].data();
    for (int i = 0; i < count; ++i) {
        if (m_tick.due())
            tick();
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        // The feedback is the previous frame's blended output, so a step does not click inside the
        // loop either.
        m_lines[0].push(m_feedback * m_previous[0] + xL + dsp::kDenormalOffset);
        m_lines[1].push(m_feedback * m_previous[1] + xR + dsp::kDenormalOffset);
        float yL = m_tap.readAt(left, length, m_newOffset);
        float yR = m_tap.readAt(right, length, m_newOffset);
        if (m_fade > 0.0f) {
            m_fade -= m_fadeStep;
            if (m_fade < 0.0f)
                m_fade = m_fadeStep = 0.0f;
            yL += (m_tap.readAt(left, length, m_oldOffset) - yL) * m_fade;
            yR += (m_tap.readAt(right, length, m_oldOffset) - yR) * m_fade;
        }
        m_tap.advance(length);
        m_previous[0] = yL;
        m_previous[1] = yR;
        frame[0] = xL * dry - yL * wet;
        frame[1] = xR * dry - yR * wet;
    }
}

void FX_StepFlange::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[FX::kParameterCount] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, "Pre Del", "Step Rate", "Step Depth"};
    if (!fxTableName(names, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_StepFlange::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kDepth || index == kPreDelay)
        kiv::formatText(text, size, "%.2f ms", static_cast<double>(m_value[index] * 4.0f));
    else if (index == kStepRate && m_sync)
        formatSyncDivision(text, size, syncPosition(m_value[kStepRate]));
    else if (index == kStepRate)
        kiv::formatText(text, size, "%.2f Hz", static_cast<double>(m_stepRate));
    else
        FX::getParameterText(index, text, size);
}
