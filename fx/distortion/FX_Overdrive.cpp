/*
 * Squares the driven and biased input, bends it, takes the DC out and blends the result with the
 * dry signal. setParameter prepares the factors, and process runs the two channels one after the
 * other, each through its own DC blocker, whose state lasts between blocks.
 */
#include "fx/distortion/FX_Overdrive.h"

#include "dsp/Saturate.h"
#include "fx/FXText.h"

#include <cmath>

static const FX_Registration registration("FX_Overdrive", &fxCreate<FX_Overdrive>);

namespace {

const char* const kNames[FX::kParameterCount] = {nullptr, nullptr, "Drive", "Bias", "Out"};

// The square law centred on zero, then bent on its positive side.
inline float curve(float u)
{
    // The argument is negative while u lies within about +-0.707, so the bend acts only on larger
    // values.
    return dsp::saturatePositive(u * u - 0.5f);
}

} // namespace

void FX_Overdrive::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.1f * m_sampleRate);
    // A corner of 300 radians per second, about 48 Hz. It depends on the sample rate alone, so it
    // is set here and not in setParameter.
    const float c = 1.0f - std::exp(-300.0f * m_inverseSampleRate);
    for (dsp::DcBlocker& dc : m_dc) {
        dc.reset();
        dc.setCoefficient(c);
    }
    applyStoredValues();
}

void FX_Overdrive::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kDrive:
        m_drive = std::exp(3.5f * value);
        break;
    case kBias:
        m_bias = value;
        // Must change together with m_bias: a silent input then gives curve(b) - curve(b) = 0, and
        // the DC blocker has no constant to settle from.
        m_biasOffset = curve(value);
        break;
    case kOut:
        m_gain = value * value;
        break;
    default:
        break;
    }
}

void FX_Overdrive::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    if (m_mix == 0.0f)
        return;
    const float drive = m_drive;
    const float b = m_bias;
    const float offset = m_biasOffset;
    const float gain = m_gain;
    const float m = m_mix;
    for (int channel = 0; channel < 2; ++channel) {
        dsp::DcBlocker& dc = m_dc[channel];
        float* sample = frames + channel;
        for (int i = 0; i < count; ++i, sample += 2) {
            const float x = *sample;
            // With b = 0 the square gives x and -x the same output. A bias adds the term 2 * b *
            // drive * x, which lets the input's own pitch through.
            const float y = dc.process(curve(x * drive + b) - offset);
            *sample = x + m * (y * gain - x);
        }
        dc.endBlock();
    }
}

void FX_Overdrive::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Overdrive::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kBias)
        fxSignedPercent(text, size, m_value[index]);
    else
        FX::getParameterText(index, text, size);
}
