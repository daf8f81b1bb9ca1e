/*
 * Compresses a stereo signal with one gain that chases a target computed from the common peak.
 * Output, Drive and Ratio only count a change when set; process compares that count with the last
 * one it saw and rebuilds the curve once at the start of a block, however many changes came in.
 * Attack and Release take effect directly as coefficients.
 */
#include "fx/dynamics/FX_Punch.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxDecibelText.h"
#include "fx/FxParameterHelpers.h"

#include <algorithm>
#include <cmath>

static const FX_Registration registration("FX_Punch", &fxCreate<FX_Punch>);

namespace {

const char* const kNames[FX::kParameterCount] = {"Output", nullptr, "Drive", "Ratio", "Attack", "Release"};

constexpr float kLn1000 = 6.9077553f;
// A coefficient above 1 would carry the gain past its target. An attack of 0.01 ms at 44.1 kHz
// works out at about 4.99 and is cut to this.
constexpr float kFastest = 0.99f;
// Attack 0.01 ms to 1000 ms, release 0.01 ms to 10 s, as 1000.99^v - 0.99
// and 10000^v (each coefficient is 2.2 / (time in ms * rate in kHz)).
constexpr double kAttackBase = 1000.99;
constexpr double kReleaseBase = 10000.0;
constexpr float kTimeConstant = 2200.0f;

// Used for both the coefficient and the display, so the shown attack time is the one in effect. A
// value of 0.5 gives about 30.65 ms.
double attackMilliseconds(double v)
{
    return std::pow(kAttackBase, v) - 0.99;
}

} // namespace

void FX_Punch::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.1f * m_sampleRate);
    m_decay = 1.0f - 440.0f * m_inverseSampleRate;
    m_peak.reset();
    m_gain = 1.0f;
    // Makes the counts differ, which forces a curve update in the next process call.
    m_seen = m_changes - 1;
    applyStoredValues();
}

void FX_Punch::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    const float v = fxparam::unitValue(value);
    switch (index) {
    case kOutput:
        ++m_changes;
        break;
    case kDrive:
        m_exponent = std::min(-v * kLn1000, -0.0001f);
        // Falls from about 0.25 at Drive 0 to 0.00025 at Drive 1.
        m_threshold = 0.25f * std::exp(m_exponent);
        ++m_changes;
        break;
    case kRatio:
        m_q = 1.0f - 0.95f * v;
        ++m_changes;
        break;
    case kAttack:
        m_attack = std::min(kTimeConstant / (static_cast<float>(attackMilliseconds(v)) * m_sampleRate), kFastest);
        break;
    case kRelease:
        m_release = std::min(kTimeConstant / (static_cast<float>(std::pow(kReleaseBase, v)) * m_sampleRate), kFastest);
        break;
    default:
        break;
    }
}

void FX_Punch::updateCurve()
{
    const double x = m_exponent;
    const double t = m_threshold;
    // This weight makes a / t + b equal 1, so the gain does not jump at the threshold, and a + b
    // equal exp((1 - q) x). At Drive 1/3 and Ratio 1, t is 0.025, w about 0.911 and a + b about
    // 0.112. At Ratio 0, w is 0 and the target stays 1.
    const double w = (1.0 - std::exp((1.0 - static_cast<double>(m_q)) * x)) / (1.0 - t);
    const double a = w * t;
    const double b = 1.0 - w;
    m_a = static_cast<float>(a);
    m_b = static_cast<float>(b);
    // A + B is the target at a full-scale peak.
    const double v = fxparam::unitValue(m_value[kOutput]);
    m_level = static_cast<float>(std::exp((v - 0.5) * 4.60517) / (a + b));
}

void FX_Punch::process(float* frames, int count, double, bool* idle)
{
    if (m_seen != m_changes) {
        m_seen = m_changes;
        updateCurve();
    }
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    const float t = m_threshold;
    const float a = m_a;
    const float b = m_b;
    const float level = m_level;
    float g = m_gain;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float e = m_peak.process(dsp::stereoPeak(frame[0], frame[1]), m_decay);
        // The threshold is above 0, so the division is never by zero.
        const float target = e >= t ? a / e + b : 1.0f;
        // A gain above its target falls with the attack; one below it recovers with the release.
        g += (target - g) * (g >= target ? m_attack : m_release);
        // The level is applied after the smoothing, so a new Output setting does not wait for
        // attack or release.
        const float gain = g * level;
        frame[0] *= gain;
        frame[1] *= gain;
    }
    m_gain = dsp::flushTiny(g);
    m_peak.flush();
}

void FX_Punch::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Punch::getParameterText(int index, char* text, std::size_t size) const
{
    const double v = static_cast<double>(m_value[index >= 0 && index < kParameterCount ? index : 0]);
    switch (index) {
    case kOutput:
        fxSignedDecibels(text, size, 40.0 * v - 20.0);
        break;
    case kDrive:
        fxSignedDecibels(text, size, 60.0 * v);
        break;
    case kRatio:
        // This is 1 / q: 1.0 : 1 at 0 and 20.0 : 1 at 1.
        kiv::formatText(text, size, "%1.1f : 1", 1.0 / (1.0 - 0.95 * v));
        break;
    case kAttack:
        kiv::formatText(text, size, "%1.2f ms", attackMilliseconds(v));
        break;
    case kRelease:
        kiv::formatText(text, size, "%1.2f ms", std::pow(kReleaseBase, v) - 0.99);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
