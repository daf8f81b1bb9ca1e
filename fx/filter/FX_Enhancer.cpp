/*
 * Adds treble and bass on top of the untouched input. Each channel has its own two-state tuning
 * filter for the treble, while the bass comes from two lowpasses in series on the sum of both
 * channels and is added equally to each. setParameter computes depths and coefficients, and
 * process advances all filters even when nothing is added, so raising a depth later starts from
 * current states.
 */
#include "fx/filter/FX_Enhancer.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxDecibelText.h"
#include "fx/FxParameterHelpers.h"

#include <algorithm>
#include <cmath>

static const FX_Registration registration("FX_Enhancer", &fxCreate<FX_Enhancer>);

namespace {

const char* const kNames[FX::kParameterCount] = {"Hi Depth", nullptr, "Hi Tune", "Lo Depth", "Lo Tune"};

// The tuning filter is stable while c < sqrt(d^2 + 4) - d; at 44.1 kHz the
// law stays inside that for every Hi Tune, below about 40 kHz it does not.
// Lower rates keep the 44.1 kHz coefficient (the same digital filter, its
// band lower in Hz) instead of running away.
constexpr float kLowestTuneRate = 44100.0f;

} // namespace

void FX_Enhancer::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.5f * m_sampleRate);
    for (Channel& channel : m_channel)
        channel = Channel();
    for (dsp::OnePoleLowpass& stage : m_sum)
        stage.reset();
    applyStoredValues();
}

void FX_Enhancer::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    const float v = fxparam::unitValue(value);
    switch (index) {
    case kHiDepth:
        // Subtracting 1 makes a depth of 0 exactly 0, which the bypass test in process relies on.
        // The bass depth works the same way.
        m_hiDepth = std::exp(v) - 1.0f;
        break;
    case kHiTune:
        m_t = 1.0f - v;
        // At Hi Tune 1 and 44.1 kHz this is about 1.36, under the stability limit of about 1.49
        // for d = 0.6. Dividing by a rate of 32000 would give 1.875 and break it.
        m_c = (45000.0f * v + 15000.0f) / std::max(m_sampleRate, kLowestTuneRate);
        m_d = 1.2f * (1.0f - v) * (1.0f - v) + 0.6f;
        break;
    case kLoDepth:
        m_loDepth = std::exp(1.6f * v) - 1.0f;
        break;
    case kLoTune:
        // The cap at 1 keeps the lowpasses from overshooting their input; it takes hold only at
        // rates below 2000 Hz.
        m_loCoefficient = std::min((1600.0f * v * v + 400.0f) * m_inverseSampleRate, 1.0f);
        break;
    default:
        break;
    }
}

void FX_Enhancer::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    const float h = m_hiDepth;
    const float t = m_t;
    const float c = m_c;
    const float d = m_d;
    const float l = m_loDepth;
    const float cLow = m_loCoefficient;
    // With both depths at 0 the filters keep running but the buffer stays
    // exactly as it came (adding a zero would turn -0 into +0).
    const bool bypass = h == 0.0f && l == 0.0f;
    dsp::forFramesFlushing(
        count,
        [&](int i) {
            float* frame = frames + 2 * i;
            // Read before the lowpasses advance, so the bass lags the input by one frame. Taking
            // off 0.15 of the first stage trims the part the second stage has smoothed less.
            const float low = (m_sum[1].state - 0.15f * m_sum[0].state) * l;
            // Has to be taken before the channel loop, which overwrites the frame.
            const float sum = frame[0] + frame[1];
            for (int ch = 0; ch < 2; ++ch) {
                Channel& s = m_channel[ch];
                const float x = frame[ch];
                // For a steady input, low settles at 2x while e and the band go to 0, so the
                // treble term below vanishes and constant levels are not boosted.
                const float e = x + s.previous - s.low - d * s.band + dsp::kDenormalOffset;
                s.previous = x;
                s.band += c * e;
                s.low += c * s.band;
                if (!bypass)
                    frame[ch] = ((2.0f * x - s.low - e) * t + e - 2.0f * t * s.band) * h + x + low;
            }
            m_sum[1].process(m_sum[0].process(sum, cLow), cLow);
        },
        [this] {
            for (Channel& s : m_channel)
                s.band = dsp::flushTiny(s.band);
            for (dsp::OnePoleLowpass& stage : m_sum)
                stage.flush();
        });
}

void FX_Enhancer::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Enhancer::getParameterText(int index, char* text, std::size_t size) const
{
    // An index out of range reads slot 0 to stay inside the array, and the switch still sends the
    // original index to the base class.
    const float v = m_value[index >= 0 && index < kParameterCount ? index : 0];
    switch (index) {
    case kHiDepth:
    case kLoDepth:
        fxSignedDecibels(text, size, 18.0 * static_cast<double>(v));
        break;
    case kHiTune:
        kiv::formatText(text, size, "%.0f kHz", fxWholeNumber(10.0 * static_cast<double>(v) + 2.0));
        break;
    case kLoTune:
        kiv::formatText(text, size, "%.0f Hz", fxWholeNumber(80.0 * static_cast<double>(v) + 40.0));
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
