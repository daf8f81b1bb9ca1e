/*
 * Each stereo buffer runs through a four-stage ladder whose coefficients m_g and m_r are
 * recomputed once every 16 frames. setParameter turns stored values into targets, depths and
 * rates; tick then glides the cutoff, steps the envelope and the LFO, and adds their effects as
 * logarithms before deriving the coefficients that Ladder::pass uses. process gathers input energy
 * between ticks, which stepEnvelope turns into the follower's level. prepare has to run first,
 * because most derived values depend on the sample rate.
 */
#include "fx/filter/FX_Filter.h"

#include "dsp/BitClip.h"
#include "dsp/Denormal.h"
#include "fx/FXText.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

static const FX_Registration registration("FX_Filter", &fxCreate<FX_Filter>);

namespace {

const char* const kNames[FX::kParameterCount] = {nullptr, nullptr, "Cutoff", "Reso", "Mode", "LFO Rate", "LFO Depth",
    "Env Depth", "Env Mode", "Attack", "Release", "Mode"};
const char* const kResponseNames[FX_Filter::kResponseCount] = {"LP24", "LP18", "LP12", "LP6 ", "BP12", "HP12"};
const char* const kEnvelopeModeNames[FX_Filter::kEnvelopeModeCount] = {"Follow", "A-R", "A-S-R", "LFO Rate", "LFO+Env"};

constexpr float kTwoPi = 6.2831853f;
constexpr float kLn2 = 0.69314718f;
// A key pitch below this counts as released.
constexpr float kNoKey = -9.0f;
// The coefficient caps: the mono ladder runs at twice the rate.
constexpr float kMonoCap = 0.5f;
constexpr float kStereoCap = 0.85f;
// Resonance added while the input holds sound.
constexpr float kLiveResonance = 0.012f;
constexpr float kEnvelopePeak = 2.0f;
constexpr float kEnvelopeTurn = 1.5f;
constexpr float kEnvelopeFloor = 1e-8f;
// The envelope may speed the LFO up enormously; the phase wraps anyway, but
// an infinite step would make it NaN.
constexpr float kLargestIncrement = 1e6f;

// -4..+4, steepest at the ends.
float bipolarDepth(float v)
{
    const float d = v - 0.5f;
    return 32.0f * d * d * d;
}

float lfoRate(float v)
{
    return std::exp(8.29832f * v - 3.0f);
}

int choice(float v, float scale, int count)
{
    // With scale 5.9 and six choices, 0.5 gives 2.95 and so entry 2, while 1 gives entry 5.
    // Negative and NaN values fall to entry 0.
    const float n = scale * v;
    return n > 0.0f ? std::min(static_cast<int>(n), count - 1) : 0;
}

} // namespace

float FX_Filter::Ladder::pass(float x, float g, float r, int response)
{
    float f = dsp::clipToTwo(s4 + dsp::kDenormalOffset);
    // This cubic stops rising at |f| = 2, where it gives 2 - 8/12 = 1.33. Past that it would fold
    // back, hence the clip before it.
    f -= f * f * f * (1.0f / 12.0f);
    const float u = 4.0f * x - f * r * 1.0576f;
    // Each stage averages the old and new output of the stage before it, so the old values must be
    // saved before they are overwritten.
    const float o1 = s1, o2 = s2, o3 = s3;
    s1 += g * (u + uPrev - 2.0f * s1);
    s2 += g * (o1 + s1 - 2.0f * s2);
    s3 += g * (o2 + s2 - 2.0f * s3);
    s4 += g * (o3 + s3 - 2.0f * s4);
    uPrev = u;
    // The order must match enum Response. The last two are differences that cancel for a constant
    // input, when all stages settle at u.
    const float outputs[kResponseCount] = {s4, s3, s2, s1, s4 - s2, s1 - u};
    return outputs[response];
}

void FX_Filter::Ladder::flush()
{
    for (float* state : {&uPrev, &s1, &s2, &s3, &s4})
        *state = dsp::flushTiny(*state);
}

void FX_Filter::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    // setCutoffTarget subtracts this logarithm, so it must be current before the target is derived
    // again.
    m_logSampleRate = std::log(m_sampleRate);
    for (Ladder& ladder : m_ladder)
        ladder = Ladder();
    m_envelope = 0.0f;
    m_energy = 0.0f;
    m_sampleAndHold = 0.0f;
    m_lfoPhase = 0.0f;
    m_tick = 1;
    m_envelopeState = kDecaying;
    applyStoredValues();
    m_cutoff = m_cutoffTarget;
}

void FX_Filter::setControlInput(float* keyInput)
{
    m_key = keyInput;
}

void FX_Filter::setCutoffTarget()
{
    m_mono = !(m_value[kChannels] > 0.5f);
    // Natural log of the ladder coefficient. Cutoff 0.5 at 44.1 kHz gives 7.45 - 10.69 = -3.24, or
    // 0.039; stereo doubles that because it makes one pass per sample instead of two.
    m_cutoffTarget = 6.9f * m_value[kCutoff] + 4.0f - m_logSampleRate + (m_mono ? 0.0f : kLn2);
}

void FX_Filter::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kCutoff:
    case kChannels:
        setCutoffTarget();
        break;
    case kReso:
        m_resonance = 0.988f * value;
        break;
    case kResponse:
        m_response = choice(value, 5.9f, kResponseCount);
        break;
    case kLfoRate:
        // 100.53097 is 2 pi times the 16 frames of a tick, so this is the phase advance in radians
        // per tick.
        m_lfoIncrement = lfoRate(value) * 100.53097f * m_inverseSampleRate;
        break;
    case kLfoDepth:
        m_lfoDepth = bipolarDepth(value);
        m_randomLfo = value < 0.5f;
        break;
    case kEnvDepth:
        m_envDepth = bipolarDepth(value);
        break;
    case kEnvMode:
        m_envMode = choice(value, 4.9f, kEnvelopeModeCount);
        break;
    case kAttack:
        // Applied once per tick, not per frame, so the time constant is 16 / exp(7.5 - 6 v)
        // seconds: about 9 ms at 0 and 3.6 s at 1, whatever the sample rate.
        m_attack = 1.0f - std::exp(-std::exp(7.5f - 6.0f * value) * m_inverseSampleRate);
        break;
    case kRelease:
        m_release = 1.0f - std::exp(-std::exp(7.0f - 6.0f * value) * m_inverseSampleRate);
        break;
    default:
        break;
    }
}

// A released key lets the envelope go; the next key restarts its attack.
void FX_Filter::updateGate()
{
    // Without a key input the state stays as it is, so after prepare the gated modes only decay.
    if (!m_key)
        return;
    if (*m_key < kNoKey)
        m_envelopeState = kGateReleased;
    else if (m_envelopeState == kGateReleased)
        m_envelopeState = kAttacking;
}

void FX_Filter::stepEnvelope(float& increment)
{
    float& env = m_envelope;
    switch (m_envMode) {
    case kAttackRelease:
        if (m_envelopeState != kAttacking) {
            env -= env * m_release;
        } else {
            env += (kEnvelopePeak - env) * m_attack;
            if (env > kEnvelopeTurn)
                m_envelopeState = kDecaying;
        }
        break;
    case kAttackSustainRelease:
        if (m_envelopeState == kAttacking)
            env += (kEnvelopePeak - env) * m_attack;
        else
            env += (kEnvelopeFloor - env) * m_release;
        break;
    default: {
        // An envelope of 1 leaves the LFO speed alone; depth 0.5 with envelope 3 multiplies it by
        // e. Only the caller's copy for this tick changes, never m_lfoIncrement.
        if (m_envMode != kFollow)
            increment = std::min(increment * std::exp(std::fabs(m_envDepth) * (env - 1.0f)), kLargestIncrement);
        // Full scale on both channels adds 32 per frame, 512 per tick, for a level of ln 513 =
        // 6.24. Silence gives 0.
        const float level = std::log(m_energy + 1.0f);
        env += (level - env) * (level > env ? m_attack : m_release);
        break;
    }
    }
    // Only the follower reads the energy, but it restarts in every mode so
    // that a change of mode starts from one tick's worth.
    m_energy = 0.0f;
}

void FX_Filter::tick(float resonance)
{
    // Closes 1% of the distance per tick, a time constant of roughly 1600 frames, so cutoff moves
    // do not step.
    m_cutoff += (m_cutoffTarget - m_cutoff) * 0.01f;
    float increment = m_lfoIncrement;
    stepEnvelope(increment);
    const float envelopeTerm = m_envMode == kLfoRateMode ? 0.0f : m_envelope * m_envDepth;

    m_lfoPhase += increment;
    if (m_lfoPhase > kTwoPi) {
        m_lfoPhase = std::fmod(m_lfoPhase, kTwoPi);
        // The held value alternates its sign every cycle.
        const float magnitude = m_random.unit();
        m_sampleAndHold = m_sampleAndHold < 0.0f ? magnitude : -magnitude;
    }
    if (!std::isfinite(m_lfoPhase))
        m_lfoPhase = 0.0f;
    const float lfo = m_randomLfo ? m_sampleAndHold : std::sin(m_lfoPhase);
    float w = std::exp(lfo * m_lfoDepth + m_cutoff + envelopeTerm);
    // Written as a negated test so that a NaN also ends up at the cap.
    if (!(w < m_cap))
        w = m_cap;
    m_g = w * (1.8f - 0.8f * w);
    const float t = (w - 0.366f) * (w - 0.366f);
    // At low w and resonance 1 this gives 3.80, and the 1.0576 in pass makes the loop gain 4.015,
    // just past the 4 at which a four-pole ladder oscillates by itself. Idle input drops
    // kLiveResonance, leaving at most 0.988 and a gain of 3.97, so the ringing dies away.
    m_r = ((20.0f * t + 7.0f) * t + 2.5f) * (1.0f - w) * resonance;
}

void FX_Filter::process(float* frames, int count, double, bool* idle)
{
    // Has to be read before *idle is overwritten below.
    const bool inputIdle = idle && *idle;
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    const float resonance = inputIdle ? m_resonance : m_resonance + kLiveResonance;
    updateGate();
    m_cap = m_mono ? kMonoCap : kStereoCap;
    // The right ladder does not run in mono; clearing it keeps old state from sounding when stereo
    // returns.
    if (m_mono)
        m_ladder[1] = Ladder();
    // The quarter undoes the gain of 4 at the ladder's input. Mix 0.75 gives q = 0.1875 and dry =
    // 0.25.
    const float q = 0.25f * m_mix;
    const float dry = 4.0f * (0.25f - q);

    for (int i = 0; i < count; ++i) {
        // The count carries over between calls, so ticks stay 16 frames apart for any buffer size.
        // prepare sets it to 1 so that the coefficients exist before the first pass.
        if (--m_tick <= 0) {
            m_tick = kTickFrames;
            tick(resonance);
        }
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        if (m_mono) {
            // The first of the two passes only advances the state; its output is dropped.
            m_ladder[0].pass(xL, m_g, m_r, m_response);
            const float y = q * m_ladder[0].pass(xL, m_g, m_r, m_response);
            frame[0] = y + dry * xL;
            frame[1] = y + dry * xR;
        } else {
            frame[0] = q * m_ladder[0].pass(xL, m_g, m_r, m_response) + dry * xL;
            frame[1] = q * m_ladder[1].pass(xR, m_g, m_r, m_response) + dry * xR;
        }
        m_energy += 16.0f * xL * xL + 16.0f * xR * xR;
    }
    // A non-finite input must not leave the envelope stuck at NaN.
    if (!(m_envelope >= kEnvelopeFloor) || !std::isfinite(m_envelope))
        m_envelope = 0.0f;
    if (!std::isfinite(m_energy))
        m_energy = 0.0f;
    for (Ladder& ladder : m_ladder)
        ladder.flush();
}

void FX_Filter::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Filter::getParameterText(int index, char* text, std::size_t size) const
{
    const float v = m_value[index >= 0 && index < kParameterCount ? index : 0];
    switch (index) {
    case kCutoff:
        if (v >= 0.5f)
            kiv::formatText(text, size, "%.2f kHz", static_cast<double>(std::exp(6.9f * v - 3.481f)));
        else
            kiv::formatText(text, size, "%.1f Hz", static_cast<double>(std::exp(6.9f * v + 3.426f)));
        break;
    case kResponse:
        kiv::copyText(text, size, kResponseNames[choice(v, 5.9f, kResponseCount)]);
        break;
    case kLfoRate:
        kiv::formatText(text, size, "%.2f Hz", static_cast<double>(lfoRate(v)));
        break;
    case kLfoDepth:
        // The text is linear while the depth is cubic: 0.25 reads "S&H 50%" but gives a depth of
        // -0.5 out of 4.
        kiv::formatText(
            text, size, "%s %.0f%%", v < 0.5f ? "S&H" : "Sine", static_cast<double>(std::fabs(200.0f * v - 100.0f)));
        break;
    case kEnvDepth:
        kiv::formatText(text, size, "%.0f %%", fxWholeNumber(static_cast<double>(200.0f * v - 100.0f)));
        break;
    case kEnvMode:
        kiv::copyText(text, size, kEnvelopeModeNames[choice(v, 4.9f, kEnvelopeModeCount)]);
        break;
    case kChannels:
        kiv::copyText(text, size, v > 0.5f ? "Stereo" : "Mono");
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
