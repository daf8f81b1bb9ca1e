/*
 * Makes a short room sound from the filtered mono sum with two groups of four allpass steps, both
 * fed by the same input and laid out one after the other in a single buffer. Taps from the two
 * groups are combined into a widened stereo pair. There is no feedback from the output to the
 * input, so the length of the sound comes from the segment lengths and the diffusion gain.
 * setParameter computes those values and process lays out the segments anew for each block.
 */
#include "fx/reverb/FX_Overheads.h"

#include "dsp/AllpassChain.h"
#include "dsp/Damping.h"
#include "dsp/Denormal.h"
#include "fx/FxParameterHelpers.h"
#include "fx/reverb/ReverbTexts.h"

#include <cmath>

static const FX_Registration registration("FX_Overheads", &fxCreate<FX_Overheads>);

void FX_Overheads::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_lowpass.reset();
    m_highpass.reset();
    // The result is not kept, because process asks the buffer itself whether it is empty.
    m_buffer.allocate(static_cast<int>(0.5f * m_sampleRate));
    applyStoredValues();
}

void FX_Overheads::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kTime:
        // From 10 to 1210 samples at 48 kHz; the square keeps the middle short, with 310 at 0.5.
        m_baseLength = std::floor(0.025f * m_sampleRate * value * value) + 10.0f;
        break;
    case kLowEq:
        m_highpassCoefficient = value * 4000.0f * m_inverseSampleRate;
        break;
    case kHighEq:
        m_lowpassCoefficient = dsp::dampingCoefficient(10000.0f, 90000.0f, value, m_sampleRate);
        break;
    case kDiffusion:
        m_diffusion = (value + 1.0f) * 0.3f;
        break;
    case kRoomSize:
        // The factor runs from 0.75 to 1.15, so segments shrink along the chain at small settings
        // and mostly lengthen at large ones.
        m_room = 0.4f * value + 0.75f;
        break;
    default:
        break;
    }
}

void FX_Overheads::process(float* frames, int count, double, bool* idle)
{
    if (m_buffer.empty() || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    // Each segment grows from the one before by the room factor.
    const float r = m_room;
    // At the largest Time and room factor the eight lengths add up to about 11.5 times the base,
    // just under 14000 samples at 48 kHz, within the 24000 of the buffer.
    float e[8];
    e[0] = m_baseLength;
    e[1] = m_baseLength * r;
    e[2] = m_baseLength * r * (r - 0.03f);
    e[3] = e[2] * r;
    e[4] = e[3] * (r * 0.807f);
    e[5] = e[4] * r;
    e[6] = e[5] * (r - 0.07f);
    e[7] = r * e[6];
    int segments[8];
    for (int k = 0; k < 8; ++k)
        segments[k] = static_cast<int>(e[k]);
    dsp::AllpassChain<8> chain;
    chain.place(m_buffer.writeIndex(), segments, m_buffer.length());
    float* buffer = m_buffer.data();

    const float g = m_diffusion;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        // The offset keeps the silent tail out of denormal numbers.
        const float x = m_highpass.process(
            m_lowpass.process((xR + xL) * 0.5f + dsp::kDenormalOffset, m_lowpassCoefficient), m_highpassCoefficient);
        float y[9];
        y[0] = x;
        for (int k = 1; k <= 4; ++k)
            y[k] = chain.step(buffer, k, g, y[k - 1]);
        // The second chain starts again from the input.
        y[5] = chain.step(buffer, 5, g, x);
        for (int k = 6; k <= 8; ++k)
            y[k] = chain.step(buffer, k, g, y[k - 1]);
        chain.advance();

        // With A = y[8] - y[3] and B = y[4] + y[7], left becomes 1.5A - 0.5B and right 1.5B -
        // 0.5A. The sum stays A + B while the difference doubles: A = 1 and B = 0 give 1.5 and
        // -0.5.
        const float d = (y[8] - y[3] - (y[4] + y[7])) * 0.5f;
        frame[0] = xL + m_mix * (y[8] - y[3] + d - xL);
        frame[1] = xR + m_mix * ((y[4] + y[7]) - d - xR);
    }
    // Tap 0 is where the next block goes on writing, so the buffer content stays continuous across
    // blocks.
    m_buffer.setWriteIndex(chain.tap(0));
}

void FX_Overheads::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[] = {"Mix", "", "Time", "Low EQ", "High EQ", "Diffusion", "Room Size"};
    if (!fxparam::copyName(names, 7, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Overheads::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kTime)
        fxreverb::squareMillisecondsText(m_value[kTime], 250.0f, text, size);
    else
        FX::getParameterText(index, text, size);
}
