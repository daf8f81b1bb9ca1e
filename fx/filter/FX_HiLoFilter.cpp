#include "fx/filter/FX_HiLoFilter.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxDecibelText.h"
#include "fx/FxParameterHelpers.h"
#include "fx/filter/EqLaws.h"

#include <algorithm>
#include <cmath>

static const FX_Registration registration("FX_HiLoFilter", &fxCreate<FX_HiLoFilter>);

namespace {

const char* const kNames[FX::kParameterCount] = {"Output", nullptr, "Lo Cut", "Hi Cut", "Slope"};

// The only slope there is; other Slope values say so and change nothing.
constexpr float kSixDecibelSlope = 0.01f;

} // namespace

void FX_HiLoFilter::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.5f * m_sampleRate);
    for (Channel& channel : m_channel)
        channel = Channel();
    applyStoredValues();
}

void FX_HiLoFilter::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    const float v = fxparam::unitValue(value);
    switch (index) {
    case kOutput:
        m_gain = eqlaw::outputGain(value);
        break;
    case kLoCut:
        // Held to 1 (no low cut left to take) for rates below 20 kHz.
        m_loCut = std::min((20000.0f * v * v + 20.0f) * m_inverseSampleRate, 1.0f);
        break;
    case kHiCut:
        m_hiCut = 1.0f - std::exp((-2000.0f - 95000.0f * v * v * v * v) * m_inverseSampleRate);
        break;
    default:
        break;
    }
}

void FX_HiLoFilter::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    const float g = m_gain;
    const float lo = m_loCut;
    const float hi = m_hiCut;
    // Frame by frame, so the two channels' filter chains overlap. The low
    // cut's state follows the input down too: in silence both would decay
    // through denormal numbers.
    Channel& left = m_channel[0];
    Channel& right = m_channel[1];
    dsp::forFramesFlushing(
        count,
        [&](int i) {
            float* frame = frames + 2 * i;
            frame[0] = left.hiCut.process(left.loCut.process(frame[0], lo), hi) * g;
            frame[1] = right.hiCut.process(right.loCut.process(frame[1], lo), hi) * g;
        },
        [this] {
            for (Channel& channel : m_channel) {
                channel.loCut.flush();
                channel.hiCut.flush();
            }
        });
}

void FX_HiLoFilter::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_HiLoFilter::getParameterText(int index, char* text, std::size_t size) const
{
    switch (index) {
    case kOutput:
        fxSignedDecibels(text, size, eqlaw::outputDecibels(m_value[index]));
        break;
    case kSlope:
        kiv::copyText(text, size, m_value[index] <= kSixDecibelSlope ? "6dB/oct" : "ERROR");
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
