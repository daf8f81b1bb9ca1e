/*
 * Runs each channel through a highpass and then a two-state resonant filter, both channels sharing
 * the gliding coefficient m_c. process() gathers the squared input in m_energy and calls tick()
 * once per 32 frames. tick() updates the envelope, advances the LFO phase, picks a target by mode
 * and moves m_c a step toward it. With sync on, process() overwrites the increment and phase at
 * the start of each block, before the first tick reads them.
 */
#include "fx/filter/FX_Wah.h"

#include "dsp/Denormal.h"
#include "dsp/RateLaw.h"
#include "dsp/Saturate.h"
#include "fx/FXText.h"
#include "parameters/kzValueDisplay.h"

#include <algorithm>
#include <cmath>

static const FX_Registration registration("FX_Wah", &fxCreate<FX_Wah>);

namespace {

const char* const kNames[FX::kParameterCount] = {
    nullptr, nullptr, nullptr, nullptr, "Pedal", "Mode", "Reso", "Tracking"};
const char* const kModeNames[FX_Wah::kModeCount] = {"Auto Wah", "Pedal Wah", "Mod Wah"};

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
// The free-running phase wraps at 32 cycles.
constexpr float kPhaseWrap = 201.06194f;
// The envelope's fall outside the auto mode, per second.
constexpr float kFixedRelease = 150.0f;

// Splits 0..1 into three nearly equal parts: 0.3 gives 0, 0.35 gives 1, and both 0.7 and 1.0 give
// 2. NaN and negative values fall to mode 0.
int modeOf(float v)
{
    const float n = 2.9f * v;
    return n > 0.0f ? std::min(static_cast<int>(n), FX_Wah::kModeCount - 1) : 0;
}

} // namespace

void FX_Wah::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tempo.setSampleRate(m_sampleRate);
    m_tick = 1;
    m_phase = 0.0f;
    m_envelope = 0.0f;
    m_energy = 0.0f;
    for (Channel& channel : m_channel)
        channel = Channel();
    m_c = 0.1f;
    m_base = kLowest * m_inverseSampleRate;
    m_range = (kHighest - kLowest) * m_inverseSampleRate;
    // Used once per tick, this gives the coefficient a time constant of 32 / 1500 s, about 21 ms.
    m_smoothing = 1500.0f * m_inverseSampleRate;
    // The limit of 1 matters only at sample rates below 8000 Hz, where the step would overshoot
    // its input.
    m_inputCoefficient = std::min(8000.0f * m_inverseSampleRate, 1.0f);
    applyStoredValues();
}

void FX_Wah::setTempo(float bpm, float beatsPerSample)
{
    m_tempo.setTempo(bpm, beatsPerSample);
}

void FX_Wah::setRate()
{
    m_sync = m_value[kSync] > 0.5f;
    const float f = dsp::modulationRate(m_value[kRate]);
    // The wrap value is 32 turns and a tick is 32 frames, so a rate of f Hz advances the phase by
    // f turns per second at speed 1.
    m_increment = kPhaseWrap * f * m_inverseSampleRate;
    m_syncPhaseFactor = kTwoPi * syncFactor(m_value[kRate]);
}

void FX_Wah::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kSync:
    case kRate:
        setRate();
        break;
    case kMix:
        m_mix = value;
        break;
    case kDepth:
        m_depth = 3.0f * value - 1.5f;
        break;
    case kPedal:
        m_pedal = value * value;
        break;
    case kMode:
        m_mode = modeOf(value);
        break;
    case kReso:
        // Runs from 0.415 down to 0.015; it stays above zero, so the resonance keeps some loss
        // even at full Reso.
        m_damping = 0.415f - 0.4f * value;
        break;
    case kTracking:
        // One value sets three things: how the level bends the free LFO speed (none at 0.5), how
        // fast the envelope falls in auto mode, and the LFO's phase shift against the song in
        // sync.
        m_tracking = 3.0f * value - 1.5f;
        m_trackingRelease = 1.0f - std::exp((-50.0f - 4000.0f * value * value) * m_inverseSampleRate);
        m_syncOffset = (value - 0.5f) * kTwoPi + 4.5f;
        break;
    default:
        break;
    }
}

void FX_Wah::tick(float release)
{
    // The envelope rises at once and falls exponentially.
    float e = std::log(m_energy + 0.1f) + 1.3f;
    // Silence gives about -1, so this branch is taken and the envelope decays toward 0 instead of
    // going negative. A NaN level also lands here, because the comparison with it is false.
    if (!(e > m_envelope))
        e = m_envelope - m_envelope * release;
    m_envelope = std::isfinite(e) ? e : 0.0f;
    m_energy = 0.0f;

    // Tracking can at most halve or double the free speed; in sync the speed must stay 1 to keep
    // step with the song.
    const float speed = m_sync ? 1.0f : std::clamp(m_envelope * m_tracking + 1.0f, 0.5f, 2.0f);
    m_phase += speed * m_increment;
    if (m_phase > kPhaseWrap)
        m_phase -= kPhaseWrap;

    float target = m_pedal;
    if (m_mode == kAuto)
        target += m_envelope * m_depth;
    else if (m_mode == kLfo)
        target += std::clamp(-std::cos(m_phase), -0.5f, 0.5f) * m_depth;
    // Target 0..1 maps to the span between kLowest and kHighest: 0.5 glides toward 8300 rad/s,
    // about 1321 Hz. Clamping first bounds the coefficient whatever the envelope adds.
    target = std::clamp(target, 0.0f, 1.0f) * m_range;
    m_c += (target + m_base - m_c) * m_smoothing;
}

void FX_Wah::process(float* frames, int count, double songPosition, bool* idle)
{
    if (!beginTail(count, idle)) {
        m_envelope = 0.0f;
        return;
    }
    if (idle)
        *idle = false;
    const float m = m_mix;
    const float dry = 1.0f - m * m;
    const float release = m_mode == kAuto ? m_trackingRelease : kFixedRelease * m_inverseSampleRate;
    if (m_sync) {
        m_increment = m_syncPhaseFactor * kTickFrames * m_tempo.beatsPerSample();
        const double turns = songPosition * static_cast<double>(m_syncPhaseFactor);
        if (std::isfinite(turns))
            m_phase = static_cast<float>(std::fmod(turns, static_cast<double>(kTwoPi))) - kPi + m_syncOffset;
    }

    for (int i = 0; i < count; ++i) {
        if (--m_tick <= 0) {
            m_tick = kTickFrames;
            tick(release);
        }
        float* frame = frames + 2 * i;
        const float sum = frame[0] + frame[1];
        for (int c = 0; c < 2; ++c) {
            Channel& channel = m_channel[c];
            const float x = frame[c];
            const float u = channel.input.process(0.5f * x + dsp::kDenormalOffset, m_inputCoefficient);
            // b moves first and s then uses the new b; this order belongs to the filter's update
            // and keeps its loop stable at these coefficients.
            channel.b = dsp::saturatePositive(channel.b) + m_c * channel.s;
            channel.s -= m_c * (m_damping * channel.s + u + channel.b);
            // Mix 0 leaves x alone and mix 1 leaves only 4 b. At 0.5 the result is 0.5 x + 2 b +
            // 0.375 of the lowpass state.
            frame[c] = (channel.input.state * dry + 4.0f * channel.b - x) * m + x;
        }
        m_energy += sum * sum;
    }
}

void FX_Wah::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Wah::getParameterText(int index, char* text, std::size_t size) const
{
    const float v = m_value[index >= 0 && index < kParameterCount ? index : 0];
    switch (index) {
    case kRate:
        if (m_sync)
            formatSyncDivision(text, size, v);
        else
            kiv::formatText(text, size, "%.2f Hz", static_cast<double>(dsp::modulationRate(v)));
        break;
    case kDepth:
    case kTracking:
        kiv::formatText(text, size, "%4.0f %%", fxWholeNumber(static_cast<double>(200.0f * v - 100.0f)));
        break;
    case kMode:
        kiv::copyText(text, size, kModeNames[modeOf(v)]);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
