/*
 * Splits each channel into three bands with two one-pole lowpasses in series, turns each band down
 * by its own envelope and adds the bands up again. The filters run per channel, but the envelopes
 * and gain factors are shared by both, so compression does not shift the stereo balance. setGains
 * folds four parameters into the band gains and the compression strength, which process then reads
 * for a whole block.
 */
#include "fx/dynamics/FX_MultiBand.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxDecibelText.h"
#include "fx/FxParameterHelpers.h"

#include <algorithm>
#include <cmath>

static const FX_Registration registration("FX_MultiBand", &fxCreate<FX_MultiBand>);

namespace {

const char* const kNames[FX::kParameterCount] = {"Output", nullptr, "Drive", "Lo/Hi", "Mid", "Attack", "Release"};

// The crossovers as one-pole coefficients times the rate.
constexpr float kTrebleSplit = 18000.0f;
// For a one-pole filter the corner lies near this value divided by 2 pi, here about 40 Hz.
constexpr float kBassSplit = 250.0f;

} // namespace

void FX_MultiBand::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.5f * m_sampleRate);
    // Held to 1 (the split passes everything) at rates below 18 kHz.
    m_trebleSplit = std::min(kTrebleSplit * m_inverseSampleRate, 1.0f);
    m_bassSplit = std::min(kBassSplit * m_inverseSampleRate, 1.0f);
    for (Channel& channel : m_channel)
        channel = Channel();
    clearEnvelopes();
    applyStoredValues();
}

void FX_MultiBand::clearEnvelopes()
{
    for (dsp::EnvelopeFollower& envelope : m_envelope)
        envelope.reset();
}

// Output and Drive act on every band, so all gains are rebuilt together from the stored values.
// With Output 0.5, Drive 0, Lo/Hi 0.5 and Mid 1 each band gain is 1.
void FX_MultiBand::setGains()
{
    const float drive = fxparam::unitValue(m_value[kDrive]);
    const float loHi = fxparam::unitValue(m_value[kLoHi]);
    // The cube keeps low settings gentle: Drive 0 gives no compression, 0.5 gives 3.75 and 1 gives
    // 30.
    m_strength = 30.0f * drive * drive * drive;
    // The Drive term makes up for the level lost to compression, by a factor of about 11 at full
    // Drive.
    const float g = 2.0f * std::exp(4.6f * fxparam::unitValue(m_value[kOutput]) + 2.4f * drive - 2.3f);
    m_gain[kHigh] = g * loHi;
    m_gain[kLow] = g * (1.0f - loHi);
    m_gain[kMiddle] = g * fxparam::unitValue(m_value[kMid]) * 0.5f;
}

void FX_MultiBand::setParameter(int index, float value)
{
    // Has to precede setGains, which takes its inputs from m_value and not from the argument.
    FX::setParameter(index, value);
    const float v = fxparam::unitValue(value);
    switch (index) {
    case kOutput:
    case kDrive:
    case kLoHi:
    case kMid:
        setGains();
        break;
    case kAttack:
        m_attack = 1.0f - std::exp(-std::exp(9.0f - 4.0f * v) * m_inverseSampleRate);
        break;
    case kRelease:
        m_release = 1.0f - std::exp(-std::exp(3.6f - 2.6f * v) * m_inverseSampleRate);
        break;
    default:
        break;
    }
}

void FX_MultiBand::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle)) {
        clearEnvelopes();
        return;
    }
    if (idle)
        *idle = false;
    const float treble = m_trebleSplit;
    const float bass = m_bassSplit;
    const float s = m_strength;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        float band[2][kBands];
        for (int c = 0; c < 2; ++c) {
            Channel& channel = m_channel[c];
            const float x = frame[c];
            // The offset keeps the filter states out of denormal numbers during silence; the bass
            // filter receives it through this output.
            const float belowTreble = channel.treble.process(x + dsp::kDenormalOffset, treble);
            const float belowBass = channel.bass.process(belowTreble, bass);
            band[c][kLow] = belowBass;
            // The differences make the three bands add up to x again, apart from rounding, so
            // equal factors would only scale the signal.
            band[c][kMiddle] = belowTreble - belowBass;
            band[c][kHigh] = x - belowTreble;
        }
        float factor[kBands];
        for (int b = 0; b < kBands; ++b) {
            // The channels are added before the absolute value: 0.5 on both sides counts as 1,
            // while opposite signals cancel and cause no gain reduction.
            const float e = m_envelope[b].process(std::fabs(band[0][b] + band[1][b]), m_attack, m_release);
            // The divisor starts at 1 for silence. With strength 30, an envelope of 0.1 divides
            // the band's gain by 4.
            factor[b] = m_gain[b] / (e * s + 1.0f);
        }
        for (int c = 0; c < 2; ++c)
            frame[c] =
                band[c][kLow] * factor[kLow] + band[c][kMiddle] * factor[kMiddle] + band[c][kHigh] * factor[kHigh];
    }
    for (dsp::EnvelopeFollower& envelope : m_envelope)
        envelope.flush();
}

void FX_MultiBand::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_MultiBand::getParameterText(int index, char* text, std::size_t size) const
{
    const double v = static_cast<double>(m_value[index >= 0 && index < kParameterCount ? index : 0]);
    switch (index) {
    case kOutput:
        fxSignedDecibels(text, size, 40.0 * v - 20.0);
        break;
    case kDrive:
        fxSignedDecibels(text, size, 30.0 * v);
        break;
    case kLoHi:
        // The low share is printed first, so a value of 0.25 reads 75 : 25.
        kiv::formatText(text, size, "%.0f : %.0f", fxWholeNumber(100.0 - 100.0 * v), fxWholeNumber(100.0 * v));
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
