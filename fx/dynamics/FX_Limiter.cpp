/*
 * Multiplies both channels by the drive, tracks their common peak and applies one gain to the
 * pair, which keeps the stereo balance. setParameter prepares linear gains and per-frame
 * coefficients; process only reads them and carries the envelope from block to block.
 */
#include "fx/dynamics/FX_Limiter.h"

#include "fx/FXText.h"
#include "fx/FxDecibelText.h"
#include "fx/FxParameterHelpers.h"

#include <cmath>

static const FX_Registration registration("FX_Limiter", &fxCreate<FX_Limiter>);

namespace {

const char* const kNames[FX::kParameterCount] = {"Output", nullptr, "Drive", "Attack", "Release"};

} // namespace

void FX_Limiter::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.1f * m_sampleRate);
    m_envelope.reset();
    applyStoredValues();
}

void FX_Limiter::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    const float v = fxparam::unitValue(value);
    const float w = 1.0f - v;
    switch (index) {
    case kOutput:
        // At 0.5 this is about 0.498, which the smallest drive factor of 2 brings back to nearly
        // unity below the limit.
        m_output = std::exp(4.6052f * v - 3.0f);
        break;
    case kDrive:
        m_drive = 2.0f * std::exp(3.4539f * v);
        break;
    case kAttack:
        // The speed runs from 50100 per second at 0 to 100 at 1, and the cube spends most of the
        // knob's travel on the slower attacks.
        m_attack = 1.0f - std::exp((-100.0f - 50000.0f * w * w * w) * m_inverseSampleRate);
        break;
    case kRelease:
        m_release = 1.0f - std::exp((-1.0f - 50.0f * w * w * w) * m_inverseSampleRate);
        break;
    default:
        break;
    }
}

void FX_Limiter::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle)) {
        m_envelope.reset();
        return;
    }
    if (idle)
        *idle = false;
    const float o = m_output;
    const float k = m_drive;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float left = k * frame[0];
        const float right = k * frame[1];
        const float e = m_envelope.process(dsp::stereoPeak(left, right), m_attack, m_release);
        // Both branches give o at e = 1, so the gain does not jump there. With o = 0.5 an envelope
        // of 4 gives 0.125, and a driven peak of 4 comes out at 0.5.
        const float gain = e > 1.0f ? o / e : o;
        frame[0] = gain * left;
        frame[1] = gain * right;
    }
    m_envelope.flush();
}

void FX_Limiter::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Limiter::getParameterText(int index, char* text, std::size_t size) const
{
    // The index needs no range check, because m_value is read only in cases that fix it.
    switch (index) {
    case kOutput:
        fxSignedDecibels(text, size, 40.0 * static_cast<double>(m_value[index]) - 20.0);
        break;
    case kDrive:
        fxSignedDecibels(text, size, 30.0 * static_cast<double>(m_value[index]));
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
