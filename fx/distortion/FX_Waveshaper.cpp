#include "fx/distortion/FX_Waveshaper.h"

#include "fx/FXText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

static const FX_Registration registration("FX_Waveshaper", &fxCreate<FX_Waveshaper>);

namespace {

const char* const kNames[FX::kParameterCount] = {nullptr, nullptr, "Drive", "Rate", "Out"};

// The input normalised by the envelope, folded into -1..1. In double: a slow
// envelope divides by a tiny level, and the quotient must neither lose its
// fraction nor reach infinity (whose remainder is NaN).
inline float fold(float drive, float x, double envelope)
{
    const double t = static_cast<double>(drive) * x / envelope + 101.0;
    // The remainder by 2 of a non-negative t below 2^62 by integer
    // truncation, much faster than fmod and equal to it: t / 2 is exact, so
    // is its truncation, and the difference is representable.
    constexpr double kLimit = 4.611686018427388e18;
    const double r =
        t >= 0.0 && t < kLimit ? t - 2.0 * static_cast<double>(static_cast<std::int64_t>(t * 0.5)) : std::fmod(t, 2.0);
    return static_cast<float>(r - 1.0);
}

} // namespace

void FX_Waveshaper::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.1f * m_sampleRate);
    m_envelope = 0.0f;
    applyStoredValues();
}

void FX_Waveshaper::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kDrive:
        m_drive = 33.0f * value * value * value + 0.5f;
        break;
    case kRate:
        // Slow rates give coefficients down to 1e-10, which 1 - e^-x loses in
        // single precision: the envelope would stay at 0 and divide 0 by 0.
        m_envelopeCoefficient =
            -std::expm1(-std::exp(12.0 - 24.0 * static_cast<double>(value)) / static_cast<double>(m_sampleRate));
        break;
    case kOut:
        m_gain = value * value;
        break;
    default:
        break;
    }
}

void FX_Waveshaper::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    if (m_mix == 0.0f)
        return;
    const float drive = m_drive;
    const float gain = m_gain;
    const float m = m_mix;
    const double c = m_envelopeCoefficient;
    double e = m_envelope;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const double level = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
        e += (level + 0.01 - e) * c;
        if (!(e > kEnvelopeFloor))
            e = kEnvelopeFloor;
        for (int channel = 0; channel < 2; ++channel) {
            const float x = frame[channel];
            const float u = fold(drive, x, e);
            frame[channel] = x + m * ((u - u * u * u) * static_cast<float>(e) * gain - x);
        }
    }
    m_envelope = e;
}

void FX_Waveshaper::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}
