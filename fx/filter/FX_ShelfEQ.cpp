/*
 * Feeds each input sample to a bass and a treble filter in parallel and adds their weighted
 * outputs back to it before the output gain. setParameter derives one coefficient and one weight
 * per shelf, with separate laws for boost and cut, and process only reads them. Channel state is
 * cleared in prepare alone, so parameter moves keep the filters running.
 */
#include "fx/filter/FX_ShelfEQ.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxDecibelText.h"
#include "fx/FxParameterHelpers.h"
#include "fx/filter/EqLaws.h"

#include <algorithm>

static const FX_Registration registration("FX_ShelfEQ", &fxCreate<FX_ShelfEQ>);

namespace {

const char* const kNames[FX::kParameterCount] = {"Output", nullptr, "Bass", "Treble"};

// Corner laws in Hz-like constants over the rate, for a cut and a boost.
constexpr float kBassCut = 3500.0f;
constexpr float kBassBoost = 700.2f;
constexpr float kTrebleCut = 17000.0f;
constexpr float kTrebleBoost = 67000.0f;
// The boost's treble coefficient passes 2, an unstable pole, below 33.5 kHz:
// below 44.1 kHz it keeps its 44.1 kHz value, so lower rates get the same
// digital filter instead of one that runs away.
constexpr float kTrebleBoostLimit = kTrebleBoost / 44100.0f;

} // namespace

void FX_ShelfEQ::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    // Half a second in frames, for example 24000 at 48 kHz.
    m_tailLength = static_cast<std::int32_t>(0.5f * m_sampleRate);
    for (Channel& channel : m_channel)
        channel = Channel();
    applyStoredValues();
}

void FX_ShelfEQ::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    const float d = fxparam::unitValue(value) - 0.5f;
    switch (index) {
    case kOutput:
        m_gain = eqlaw::outputGain(value);
        break;
    case kBass:
        m_bassCoefficient = std::min((d > 0.0f ? kBassBoost : kBassCut) * m_inverseSampleRate, 1.0f);
        // Full boost adds 12 * 0.25 = 3 times the low band, 4 times in all or +12 dB. Full cut
        // takes away 0.95 of it and leaves 0.05, about -26 dB. The centre gives weight 0 and a
        // flat response.
        m_bassGain = d > 0.0f ? 12.0f * d * d : 1.9f * d;
        break;
    case kTreble:
        m_trebleCoefficient = d > 0.0f ? std::min(kTrebleBoost * m_inverseSampleRate, kTrebleBoostLimit)
                                       : std::min(kTrebleCut * m_inverseSampleRate, 1.0f);
        // The cut is milder than for the bass: 0.9 is removed and 0.1 remains, or -20 dB.
        m_trebleGain = d > 0.0f ? 12.0f * d * d : 1.8f * d;
        break;
    default:
        break;
    }
}

void FX_ShelfEQ::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    const float g = m_gain;
    const float bassC = m_bassCoefficient;
    const float bassGain = m_bassGain;
    const float trebleC = m_trebleCoefficient;
    const float trebleGain = m_trebleGain;
    // Frame by frame, so the two channels' filter chains overlap.
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        for (int c = 0; c < 2; ++c) {
            Channel& channel = m_channel[c];
            // Both filters get the offset, so their states do not decay into denormal numbers
            // during silence.
            const float x = frame[c] + dsp::kDenormalOffset;
            const float low = channel.bass.process(x, bassC);
            const float high = channel.treble.process(x, trebleC);
            // Both bands come from the same x, so neither shelf filters the other's result.
            frame[c] = (low * bassGain + x + high * trebleGain) * g;
        }
    }
}

void FX_ShelfEQ::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_ShelfEQ::getParameterText(int index, char* text, std::size_t size) const
{
    switch (index) {
    case kOutput:
    case kBass:
    case kTreble:
        fxSignedDecibels(text, size, eqlaw::outputDecibels(m_value[index]));
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
