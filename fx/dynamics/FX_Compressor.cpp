/*
 * Follows the louder of the two channels with a peak envelope and scales both by one gain, so the
 * stereo image stays put. setParameter converts the controls into linear factors and per-frame
 * coefficients; process updates the envelope first and takes the gain from it in the same frame.
 * There is no dry blend: the output factor applies below the threshold too.
 */
#include "fx/dynamics/FX_Compressor.h"

#include "dsp/Denormal.h"
#include "dsp/Envelope.h"
#include "fx/FXText.h"
#include "fx/FxDecibelText.h"
#include "fx/FxParameterHelpers.h"

#include <cmath>

static const FX_Registration registration("FX_Compressor", &fxCreate<FX_Compressor>);

namespace {

const char* const kNames[FX::kParameterCount] = {"Output", nullptr, "Thresh", "Ratio", "Attack", "Release"};

} // namespace

void FX_Compressor::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.1f * m_sampleRate);
    m_envelope = 0.0f;
    m_hold = 1.0f;
    applyStoredValues();
}

void FX_Compressor::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    const float v = fxparam::unitValue(value);
    switch (index) {
    case kOutput:
        // The exponent spans +-2.3, a factor of about 0.1 to 10, which matches the -20 to +20 dB
        // shown as text.
        m_output = std::exp(4.6f * v - 2.3f);
        break;
    case kThresh:
        m_threshold = std::exp(4.6f * v - 3.5f);
        break;
    case kRatio:
        m_slope = 1.2f * v * v * v;
        break;
    case kAttack:
        m_attack = 1.0f - std::exp(-std::exp(9.0f - 4.0f * v) * m_inverseSampleRate);
        break;
    case kRelease:
        // A decay factor per frame, unlike the attack's share of the distance: the rate falls from
        // e^3.6, about 37 per second, to e^1, about 2.7.
        m_release = std::exp(-std::exp(3.6f - 2.6f * v) * m_inverseSampleRate);
        break;
    default:
        break;
    }
}

void FX_Compressor::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle)) {
        // Starts the next sound from an empty envelope, so it is not turned down by the level of
        // the last one.
        m_envelope = 0.0f;
        return;
    }
    if (idle)
        *idle = false;
    const float o = m_output;
    const float threshold = m_threshold;
    const float s = m_slope;
    const float rho = m_release;
    float e = m_envelope;
    float hold = m_hold;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float p = dsp::stereoPeak(frame[0], frame[1]);
        if (p > e) {
            hold = 1.0f;
            e += (p - e) * m_attack;
        } else {
            e *= hold;
            // A peak sets hold to 1, so the release begins flat and steepens as hold sinks towards
            // rho, instead of dropping at full rate at once.
            hold += (rho - hold) * (1.0f - rho);
        }
        // At e = threshold the divisor is s + 1 - s = 1, so the gain joins the other branch
        // without a jump. With s = 0.5 and e three times the threshold it is 1.5 + 0.5 = 2, which
        // halves the gain; s = 1 holds the level at the threshold.
        const float gain = e > threshold ? o / ((e / threshold) * s + 1.0f - s) : o;
        frame[0] *= gain;
        frame[1] *= gain;
    }
    // The release only multiplies, so without this the envelope would shrink into subnormal
    // numbers during silence.
    m_envelope = dsp::flushTiny(e);
    m_hold = hold;
}

void FX_Compressor::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Compressor::getParameterText(int index, char* text, std::size_t size) const
{
    const double v = static_cast<double>(m_value[index >= 0 && index < kParameterCount ? index : 0]);
    switch (index) {
    case kOutput:
        fxSignedDecibels(text, size, 40.0 * v - 20.0);
        break;
    case kThresh:
        fxSignedDecibels(text, size, 40.0 * v - 30.0);
        break;
    case kRatio:
        kiv::formatText(text, size, "%.1f : 1", 19.0 * v * v + 1.0);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
