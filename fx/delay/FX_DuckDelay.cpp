/*
 * Plays a two-tap echo whose gain is driven by the level of the input. prepare clears the filters
 * and the envelope, and setParameter turns the controls into coefficients that process copies at
 * the start of a block. For each frame process scales both taps by the gain, mixes them, moves the
 * envelope, and writes the input plus the longer tap through two filters. The gain acts before the
 * feedback, so ducked echoes also come back quieter.
 */
#include "fx/delay/FX_DuckDelay.h"

#include "dsp/Denormal.h"
#include "fx/delay/EchoTime.h"
#include "kiv/Text.h"
#include "parameters/kzParameterType.h"

#include <cmath>

static const FX_Registration registration("FX_DuckDelay", &fxCreate<FX_DuckDelay>);

namespace {

constexpr float kFeedbackScale = 0.999f;
// Below this Thresh value the threshold is automatic.
constexpr float kLowestThreshold = 0.01f;
constexpr float kAutoThreshold = 0.03f;
// Key pitches at or below this mean no key is held.
constexpr float kNoKey = -9.0f;
const char* const kNames[12] = {
    "Mix", "Sync", "Delay", "Feedback", "Balance", "Lo Damp", "HF Damp", "Depth", "Thresh", "Attack", "Release"};

} // namespace

FX_DuckDelay::~FX_DuckDelay() = default;

void FX_DuckDelay::prepare(float sampleRate)
{
    // The base call comes first because the line length and the coefficients need the sample rate;
    // the stored values come last because they need both the rate and the line.
    FX::prepare(sampleRate);
    m_tempo.setSampleRate(m_sampleRate);
    const int length = fxdelay::lineLength(kLineSeconds, m_sampleRate);
    if (length <= 0 || !m_line.allocate(length))
        m_line.release();
    m_lowpass.reset();
    m_lowDamp.reset();
    m_duck = 0.0f;
    m_tailLength = kDefaultTailLength + m_line.length();
    applyStoredValues();
}

void FX_DuckDelay::setControlInput(float* keyInput)
{
    // Keeps the pointer and not a copy: process and getParameterText work with live state, so the
    // buffer must stay valid while it is set. Null leaves the threshold unscaled.
    m_key = keyInput;
}

void FX_DuckDelay::setTempo(float bpm, float beatsPerSample)
{
    m_tempo.setTempo(bpm, beatsPerSample);
    updateDelay();
}

void FX_DuckDelay::updateDelay()
{
    const int length = m_line.length();
    const float delay =
        fxdelay::echoDelay(m_value[kSync] > 0.5f, m_value[kDelay], m_tempo.samplesPerBeat(), length, &m_fraction);
    const fxdelay::TapPair taps = fxdelay::balanceTaps(delay, m_value[kBalance], length);
    m_leftDelay = taps.left;
    m_rightDelay = taps.right;
}

void FX_DuckDelay::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kSync:
    case kDelay:
    case kBalance:
        updateDelay();
        break;
    case kFeedback:
        m_feedback = kFeedbackScale * value;
        break;
    case kLoDamp:
        m_lowDampAmount = value;
        // Held to a stable one-pole at rates far below any host's.
        m_lowDampCoefficient = std::fmin((value + 1.0f) * 2500.0f * m_inverseSampleRate, 1.0f);
        break;
    case kHFDamp:
        m_damp = fxdelay::hfDampCoefficient(value, m_sampleRate);
        break;
    case kDepth:
        // The gain is offset plus an envelope that rests near 0 and moves to the target on loud
        // input. Depth 1 goes from 1 down to 0, 0.75 from 1 to 0.5, 0.25 from 0.5 up to 1, and 0
        // from 0 to 1. At 0.5 the target is 0 and the gain stays at 1.
        m_depthTarget = 1.0f - 2.0f * value;
        m_depthOffset = value > 0.498f ? 1.0f : 2.0f * value;
        break;
    case kThreshold:
        m_threshold = value >= kLowestThreshold ? value * value * value : kAutoThreshold;
        break;
    case kAttack:
        // The inner exponential is a rate per second: Attack 0 gives about 148, a time constant
        // near 7 ms, and Attack 1 about 2.7, near 370 ms. Release runs from about 18 ms to 1 s.
        m_attack = 1.0f - std::exp(-std::exp(5.0f - 4.0f * value) * m_inverseSampleRate);
        break;
    case kRelease:
        m_release = 1.0f - std::exp(-std::exp(4.0f - 4.0f * value) * m_inverseSampleRate);
        break;
    default:
        break;
    }
}

void FX_DuckDelay::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty() || !beginTail(count, idle))
        return;
    float threshold = m_threshold;
    // The key is read once per block. A held key makes the threshold a hundred times lower than no
    // key: 0.125 becomes 0.0125 or 1.25.
    if (m_key)
        threshold *= m_key[0] <= kNoKey ? 10.0f : 0.1f;
    float* line = m_line.data();
    const int length = m_line.length();
    int w = m_line.writeIndex();
    int left = m_line.tapIndex(m_leftDelay);
    int right = m_line.tapIndex(m_rightDelay);
    const bool leftFeeds = m_leftDelay > m_rightDelay;
    // The halving makes up for the line carrying the sum of both channels and not their mean.
    const float wet = (2.0f * m_mix - m_mix * m_mix) * 0.5f;
    const float dry = 1.0f - m_mix * m_mix;
    const float offset = m_depthOffset;
    const float target = m_depthTarget;
    const float feedback = m_feedback;
    const float damp = m_damp;
    const float lowDamp = m_lowDampCoefficient;
    const float lowAmount = m_lowDampAmount;
    float duck = m_duck;
    float sLp = m_lowpass.state;
    float sLo = m_lowDamp.state;

    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        // Taken before the envelope moves, so a loud frame changes the gain from the next frame
        // on.
        const float g = duck + offset;
        const float aL = g * line[left];
        const float aR = g * line[right];
        frame[0] = xL * dry + aL * wet;
        frame[1] = xR * dry + aR * wet;
        const float s = xL + xR;
        if (std::fabs(s) > threshold)
            duck += (target - duck) * m_attack;
        else
            duck += (dsp::kDenormalOffset - duck) * m_release;
        // Tiny states are cleared every frame: the line would otherwise
        // carry a decaying tail down into denormal numbers.
        sLp = dsp::flushTiny(sLp + (feedback * (leftFeeds ? aL : aR) + s - sLp) * damp);
        sLo = dsp::flushTiny(sLo + (sLp - sLo) * lowDamp);
        // Subtracts the slow lowpass from the signal: an amount of 0 leaves the lows alone, 1
        // removes them as a highpass would.
        line[w] = sLp - sLo * lowAmount;
        w = dsp::DelayLine::stepDown(w, length);
        left = dsp::DelayLine::stepDown(left, length);
        right = dsp::DelayLine::stepDown(right, length);
    }
    m_duck = duck;
    m_lowpass.state = sLp;
    m_lowDamp.state = sLo;
    m_line.setWriteIndex(w);
    endTail(frames, count, idle);
}

void FX_DuckDelay::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxdelay::copyName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_DuckDelay::getParameterText(int index, char* text, std::size_t size) const
{
    const float v = index >= 0 && index < kParameterCount ? m_value[index] : 0.0f;
    switch (index) {
    case kDelay:
        fxdelay::formatEchoDelay(text, size, m_value[kSync] > 0.5f, v, m_fraction, kLineSeconds);
        break;
    case kBalance:
        fxdelay::formatBalance(text, size, v);
        break;
    case kDepth:
        // Uses the same 0.498 limit as setParameter, so the word changes together with the gain
        // law.
        kiv::formatText(
            text, size, "%s%.0f%%", v > 0.498f ? "Duck" : "Gate", static_cast<double>(std::fabs(v - 0.5f) * 199.8f));
        break;
    case kThreshold:
        if (v >= kLowestThreshold) {
            // Threshold 0.5 is 0.125, shown as -18.1 dB. Values just under 1 round to a negative
            // zero, hence the sign tidying.
            kiv::formatText(text, size, "%.1f dB", static_cast<double>(20.0f * std::log10(v * v * v)));
            tidyZeroSign(text);
        } else {
            kiv::copyText(text, size, "Auto");
        }
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
