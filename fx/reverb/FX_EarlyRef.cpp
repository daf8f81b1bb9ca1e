/*
 * Sums the input to mono, filters it and sends it through allpass steps that share one buffer,
 * taking left and right from different points of the chain. Time sets both the segment lengths and
 * the diffusion. process() lays the chain out afresh for each block from the buffer's write index,
 * and stores the index back at the end so that the next block continues there.
 */
#include "fx/reverb/FX_EarlyRef.h"

#include "dsp/AllpassChain.h"
#include "dsp/Damping.h"
#include "dsp/Denormal.h"
#include "fx/FxParameterHelpers.h"
#include "fx/reverb/ReverbTexts.h"

#include <cmath>

namespace {

// The ratios add up to about 3.3 and the base length is at most 25 ms plus 10 frames, so the
// segments take under half of the 200 ms buffer at ordinary rates: 3992 of 9600 frames at 48000.
constexpr float kSegmentRatios[5] = {0.3747f, 0.2823f, 0.7309f, 1.0f, 0.913f};

} // namespace

static const FX_Registration registration("FX_EarlyRef", &fxCreate<FX_EarlyRef>);

void FX_EarlyRef::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_lowpass.reset();
    m_highpass.reset();
    m_buffer.allocate(static_cast<int>(0.2f * m_sampleRate));
    applyStoredValues();
}

void FX_EarlyRef::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kTime:
        // The 10 frames keep every segment usable at Time 0, where the lengths are 3, 2, 7, 10 and
        // 9.
        m_baseLength = std::floor(0.025f * m_sampleRate * value * value) + 10.0f;
        // Longer times get weaker diffusion, from 0.9 down to 0.5.
        m_diffusion = 0.9f - 0.4f * value;
        break;
    case kLowEq:
        m_highpassCoefficient = value * 2000.0f * m_inverseSampleRate;
        break;
    case kHighEq:
        m_lowpassCoefficient = dsp::dampingCoefficient(10000.0f, 90000.0f, value, m_sampleRate);
        break;
    default:
        break;
    }
}

void FX_EarlyRef::process(float* frames, int count, double, bool* idle)
{
    if (m_buffer.empty() || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    int segments[5];
    // The lengths are fixed for the whole block, so a change of Time is heard from the next call
    // on.
    for (int k = 0; k < 5; ++k)
        segments[k] = static_cast<int>(m_baseLength * kSegmentRatios[k]);
    dsp::AllpassChain<5> chain;
    chain.place(m_buffer.writeIndex(), segments, m_buffer.length());
    float* buffer = m_buffer.data();

    const float g = m_diffusion;
    // The first two steps use five sixths of the diffusion, about 0.75 when it is 0.9.
    const float g1 = 0.83333f * g;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        // The offset keeps the silent tail out of denormal numbers.
        const float x = m_highpass.process(
            m_lowpass.process(xR + xL + dsp::kDenormalOffset, m_lowpassCoefficient), m_highpassCoefficient);
        const float y1 = chain.step(buffer, 1, g1, x);
        const float y2 = chain.step(buffer, 2, g1, y1);
        const float y3 = chain.step(buffer, 3, g, y2);
        const float y4 = chain.step(buffer, 4, g, y3);
        // The fifth step hears the third, not the fourth.
        const float y5 = chain.step(buffer, 5, g, y3);
        // One advance per frame, after the last step, keeps all the steps on the same frame.
        chain.advance();
        // Left takes the fifth step and right the fourth. Both are fed by the third, so the sides
        // are related but not identical. The blend is linear, from the plain input at 0 to the
        // reflections alone at 1.
        frame[0] = xL + m_mix * (y5 - xL);
        frame[1] = xR + m_mix * (y4 - xR);
    }
    // The loop moves only the chain's own positions, so without this the next block would start
    // over at the old index.
    m_buffer.setWriteIndex(chain.tap(0));
}

void FX_EarlyRef::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[] = {"Mix", "", "Time", "Low EQ", "High EQ"};
    if (!fxparam::copyName(names, 5, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_EarlyRef::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kTime)
        fxreverb::squareMillisecondsText(m_value[kTime], 250.0f, text, size);
    else
        FX::getParameterText(index, text, size);
}
