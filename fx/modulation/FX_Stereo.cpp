/*
 * Forms mid and side, sends one of them through a short delay and a three-band split, and rebuilds
 * left and right from the untouched mid and the scaled bands. The mode decides which signal is
 * delayed, the sign of the width and how the outputs are assembled. setParameter() derives the
 * gains and the delay once per change, so process() only combines them per block.
 */
#include "fx/modulation/FX_Stereo.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <cmath>

namespace {

// Output v gives 16^v / 8 on (mid + side), twice each input: +-12 dB around
// unity. The exponent is ln 16 exactly, so that Output 0.5 is unity.
constexpr float kLn16 = 2.7725887f;
// Subtracting ln 8 in the exponent is the division by 8: Output 0 gives 1/8, 0.5 gives 4/8 and 1
// gives 16/8.
constexpr float kLn8 = 2.0794415f;

// The order must match kLow, kMid and kHigh, since setParameter() stores at index - kLow.
enum Band { kLowBand, kMidBand, kHighBand };

} // namespace

static const FX_Registration registration("FX_Stereo", &fxCreate<FX_Stereo>);

void FX_Stereo::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.05f * m_sampleRate);
    // The longest delay is 16 ms, so 20 ms keeps the tap inside the line.
    m_line.allocate(static_cast<int>(0.02f * m_sampleRate));
    m_lp1.reset();
    m_lp2.reset();
    // The rates are in radians per second, which puts the two corners near 2387 Hz and 318 Hz.
    m_c1 = 1.0f - std::exp(-15000.0f * m_inverseSampleRate);
    m_c2 = 1.0f - std::exp(-2000.0f * m_inverseSampleRate);
    applyStoredValues();
}

void FX_Stereo::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kOutput:
        m_gain = std::exp(value * kLn16 - kLn8);
        break;
    case kDelay:
        // The square gives finer control of short delays: 0.5 is 4 ms, not 8.
        m_delay = static_cast<int>(0.016f * m_sampleRate * value * value);
        break;
    case kWidth:
        m_width = 4.0f * value;
        break;
    case kLow:
    case kMid:
    case kHigh:
        m_band[index - kLow] = value;
        break;
    case kMode:
        // The factor stays below 4 so that a value of 1 still lands on mode 3, the last one.
        m_mode = static_cast<int>(value * 3.9f);
        break;
    default:
        break;
    }
}

void FX_Stereo::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty() || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    const bool delaysSide = m_mode == kAdjust || m_mode == kSwap;
    // A negative width turns mid + side into mid - side, which exchanges left and right.
    const float width = m_mode == kSwap ? -m_width : m_width;
    const float low = m_band[kLowBand] * width;
    const float mid = m_band[kMidBand] * width;
    const float high = m_band[kHighBand] * width;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float m = frame[0] + frame[1];
        const float s = frame[0] - frame[1];
        m_line.write((delaysSide ? s : m) + dsp::kDenormalOffset);
        // After the write: a delay of 0 reads the frame just written.
        const float y = m_line.tap(m_delay);
        m_line.advance();
        const float l1 = m_lp1.process(y, m_c1);
        const float l2 = m_lp2.process(l1, m_c2);
        // With equal band gains the three terms add back up to y, so the split itself colours
        // nothing. Width and bands at 0.5 give 2 * 0.5 = 1: inputs 0.6 and 0.2 make m = 0.8 and s
        // = 0.4, and with no delay and a gain of 0.5 they come out as 0.6 and 0.2 again.
        const float e = l2 * low + (l1 - l2) * mid + (y - l1) * high;
        // Here the left side carries the direct mid and the right side only the delayed, filtered
        // one.
        if (m_mode == kHaas) {
            frame[0] = m * m_gain;
            frame[1] = e * m_gain;
        } else {
            frame[0] = (m + e) * m_gain;
            frame[1] = (m - e) * m_gain;
        }
    }
    m_lp1.flush();
    m_lp2.flush();
}

void FX_Stereo::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[FX::kParameterCount] = {
        "Output", nullptr, "Delay", "Width", "Low", "Mid", "High", "Mode"};
    if (!fxTableName(names, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Stereo::getParameterText(int index, char* text, std::size_t size) const
{
    static const char* const modes[kModeCount] = {"Adjust", "Swap", "Comb", "Haas"};
    // The range check must precede the read of m_value[index] below.
    if (index < 0 || index >= FX::kParameterCount) {
        FX::getParameterText(index, text, size);
        return;
    }
    const float v = m_value[index];
    switch (index) {
    case kOutput:
        kiv::formatText(text, size, "%+.1f dB", fxOneDecimal(static_cast<double>(v * 24.0f - 12.0f)));
        break;
    case kDelay:
        kiv::formatText(text, size, "%.3f ms", static_cast<double>(16.0f * v * v));
        break;
    case kWidth:
    case kLow:
    case kMid:
    case kHigh:
        // 100 % is the value 0.5, where width times band gives the side its original level.
        kiv::formatText(text, size, "%.0f %%", static_cast<double>(v * 200.0f));
        break;
    case kMode:
        kiv::copyText(text, size, modes[m_mode]);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
