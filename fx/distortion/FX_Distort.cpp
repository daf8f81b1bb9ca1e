/*
 * Filters each channel with a one-pole, amplifies the result, clamps it to -1..1 and bends it with
 * a cubic before blending it with the input. setParameter does the costly exponentials once per
 * change, so the loop in process only multiplies and adds. The filter state is the only signal
 * memory, and it carries over from block to block.
 */
#include "fx/distortion/FX_Distort.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"

#include <algorithm>
#include <cmath>

static const FX_Registration registration("FX_Distort", &fxCreate<FX_Distort>);

namespace {

const char* const kNames[FX::kParameterCount] = {nullptr, nullptr, "Drive", "Bias", "Out", "Tone"};

// Around the middle of Tone the filter is off.
constexpr float kToneLow = 0.49f;
constexpr float kToneHigh = 0.51f;

} // namespace

void FX_Distort::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.1f * m_sampleRate);
    m_state[0] = m_state[1] = 0.0f;
    applyStoredValues();
}

void FX_Distort::setTone(float v)
{
    m_highpass = v > kToneHigh;
    if (m_highpass) {
        const float d = v - kToneHigh;
        // The corner is in radians per second: 50 just above the middle, 50 + 50000 * 0.49^3 or
        // about 5930 at the top.
        m_toneCoefficient = 1.0f - std::exp((-50.0f - 50000.0f * d * d * d) * m_inverseSampleRate);
    } else if (v >= kToneLow) {
        // With 1 the state lands on the input in each frame, so the lowpass path hands it on
        // unfiltered.
        m_toneCoefficient = 1.0f;
    } else {
        m_toneCoefficient = 1.0f - std::exp((-500.0f - 300000.0f * v * v * v) * m_inverseSampleRate);
    }
}

void FX_Distort::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kDrive:
        m_drive = std::exp(6.9f * value);
        break;
    case kBias:
        // 0.25 gives k = 0, the middle gives 1 and the top gives 3.
        m_shape = 4.0f * value - 1.0f;
        break;
    case kOut:
        m_gain = 0.5f * value * value;
        break;
    case kTone:
        setTone(value);
        break;
    default:
        break;
    }
}

void FX_Distort::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    if (m_mix == 0.0f)
        return;
    const float c = m_toneCoefficient;
    const float drive = m_drive;
    const float k = m_shape;
    const float gain = m_gain;
    const float m = m_mix;
    for (int channel = 0; channel < 2; ++channel) {
        float s = m_state[channel];
        float* sample = frames + channel;
        for (int i = 0; i < count; ++i, sample += 2) {
            // The offset keeps the filter state from decaying into subnormal numbers, which are
            // slow to compute, once the input falls silent.
            const float x = *sample + dsp::kDenormalOffset;
            s += (x - s) * c;
            const float y = std::clamp((m_highpass ? s - x : s) * drive, -1.0f, 1.0f);
            // At y = +-1 the difference y - cube is 0, so k cannot move the clipped level. In
            // between it can exceed 1: y = 0.5 with k = 3 gives 0.375 * 3 + 0.125 = 1.25 before
            // the gain.
            const float cube = y * y * y;
            *sample = x + m * (((y - cube) * k + cube) * gain - x);
        }
        m_state[channel] = s;
    }
}

void FX_Distort::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Distort::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kBias || index == kTone)
        fxSignedPercent(text, size, m_value[index]);
    else
        FX::getParameterText(index, text, size);
}
