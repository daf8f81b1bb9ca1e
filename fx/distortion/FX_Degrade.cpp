/*
 * Lowers the sample rate and the word length together. setParameter turns the stored values into a
 * hold period, a bit mask with its offsets and a slew limit. process counts frames with one
 * counter for both channels; when it runs out, each channel quantises its input and derives a step
 * per frame towards the result. In between only that step is added, so the wet signal moves in
 * straight ramps.
 */
#include "fx/distortion/FX_Degrade.h"

#include "fx/FXText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

static const FX_Registration registration("FX_Degrade", &fxCreate<FX_Degrade>);

namespace {

const char* const kNames[FX::kParameterCount] = {nullptr, nullptr, "Rate", "Depth", "Slew Rate", "Mode"};

// Depth up to this keeps the full word.
constexpr float kDepthOff = 0.1f;
// Slew Rate above this lets every step through.
constexpr float kSlewOff = 0.95f;
constexpr float kNoSlewLimit = 10.0f;
constexpr float kSmallestStep = 1e-8f;
constexpr float kLongestHold = 1e6f;

// Per mode: the bits cleared at the smallest depth step and the offsets. The
// linear offset puts every sample of -1..1 into the binade 8..16, where the
// mantissa's bits are evenly spaced; the compander masks the raw float.
struct ModeLaw {
    int clearedBits;
    float inputOffset;
    float outputOffset;
};
// The input offset is 0.0001 larger because clearing bits rounds down: silence becomes 12.5001 and
// is cut to 12.5, so it comes out as 0. This holds from the first depth step, with 6 + 1 = 7 bits
// cleared and a grid of 2^-13, about 0.00012.
constexpr ModeLaw kLinear{6, 12.5001f, 12.5f};
// At full depth 14 + 10 = 24 bits go, one more than the mantissa's 23, so the exponent's lowest
// bit is cleared too.
constexpr ModeLaw kCompand{14, 0.0f, 0.0f};

int depthSteps(float v)
{
    return static_cast<int>(10.9f * v);
}

} // namespace

void FX_Degrade::prepare(float sampleRate)
{
    for (Channel& channel : m_channel)
        channel = Channel();
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.1f * m_sampleRate);
    applyStoredValues();
}

void FX_Degrade::setBits()
{
    const ModeLaw& law = m_value[kMode] > 0.5f ? kCompand : kLinear;
    const float depth = m_value[kDepth];
    // The remainder keeps the shift count below 32, beyond which the shifts in the next line would
    // be undefined.
    const unsigned cleared = depth > kDepthOff ? static_cast<unsigned>(law.clearedBits + depthSteps(depth)) % 32u : 0u;
    m_mask = (0xFFFFFFFFu >> cleared) << cleared;
    m_inputOffset = law.inputOffset;
    m_outputOffset = law.outputOffset;
}

void FX_Degrade::setParameter(int index, float value)
{
    // Must come first: setBits reads both depth and mode back from m_value, whichever of the two
    // changed.
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kRate: {
        // At 48 kHz a value of 0 gives 48 frames and a period of 49; a value of 1 gives 0.98
        // frames and a period of 1.
        const float frames = m_sampleRate / (48000.0f * value * value * value + 1000.0f);
        // A value far outside 0..1 (or NaN) must not overflow the count.
        m_period = (frames > 0.0f ? static_cast<int>(std::min(frames, kLongestHold)) : 0) + 1;
        m_glide = 1.5f / static_cast<float>(m_period);
        break;
    }
    case kDepth:
    case kMode:
        setBits();
        break;
    case kSlewRate:
        m_slewLimit =
            value <= kSlewOff ? (19800.0f * value * value * value + 200.0f) * m_inverseSampleRate : kNoSlewLimit;
        break;
    default:
        break;
    }
}

float FX_Degrade::quantise(float x) const
{
    // With 16 bits cleared the linear grid is 1/16: 0.3 becomes 12.8001, is cut to 12.75 and
    // returns 0.25.
    const float shifted = x + m_inputOffset;
    std::uint32_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    bits &= m_mask;
    float q;
    std::memcpy(&q, &bits, sizeof q);
    return q - m_outputOffset;
}

void FX_Degrade::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    if (m_mix == 0.0f)
        return;
    const float m = m_mix;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        if (--m_holdCounter <= 0) {
            m_holdCounter = m_period;
            for (int c = 0; c < 2; ++c) {
                Channel& channel = m_channel[c];
                // Over a whole hold the steps add up to 1.5 times the distance unless the slew
                // limit cuts them: 0.4 away with a period of 3 gives 0.2 per frame, 0.6 in all.
                float step = (quantise(frame[c]) - channel.held) * m_glide;
                step = std::clamp(step, -m_slewLimit, m_slewLimit);
                // Also catches NaN, so that a held value never turns into one.
                if (!(std::fabs(step) >= kSmallestStep))
                    step = 0.0f;
                channel.step = step;
            }
        }
        for (int c = 0; c < 2; ++c) {
            Channel& channel = m_channel[c];
            channel.held += channel.step;
            frame[c] += m * (channel.held - frame[c]);
        }
    }
}

void FX_Degrade::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Degrade::getParameterText(int index, char* text, std::size_t size) const
{
    // An index out of range reads slot 0 only to stay inside the array; the switch still sees the
    // index as passed.
    const float v = m_value[index >= 0 && index < kParameterCount ? index : 0];
    switch (index) {
    case kRate:
        kiv::formatText(text, size, "%.0f Hz", static_cast<double>(m_glide * m_sampleRate));
        break;
    case kDepth:
        kiv::formatText(text, size, "%d bit", 16 - depthSteps(v));
        break;
    case kSlewRate: {
        const float w = 1.0f - v;
        kiv::formatText(text, size, "%.3f ms", static_cast<double>(4.95f * w * w * w + 0.05f));
        break;
    }
    case kMode:
        kiv::copyText(text, size, v > 0.5f ? "Compand" : "Linear");
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
