/*
 * Sums the input to mono, delays and filters it, smears it through six allpass steps and feeds the
 * result to four delay lines that recirculate into each other. setParameter() turns control values
 * into lengths and coefficients for the current sample rate, and process() works from those, so
 * prepare() has to come first. Write positions, filter states and the last line outputs carry over
 * between blocks. Indices run downwards through the buffers, so an older sample lies above the
 * write position.
 */
#include "fx/reverb/FX_PlateRev.h"

#include "dsp/AllpassChain.h"
#include "dsp/Damping.h"
#include "dsp/Denormal.h"
#include "fx/FxParameterHelpers.h"
#include "fx/reverb/ReverbTexts.h"

#include <algorithm>

namespace {

constexpr float kDiffuserRatios[FX_PlateRev::kDiffuserStages] = {0.3747f, 0.2823f, 0.7309f, 0.15f, 0.79f, 1.0f};
constexpr float kDiffusion[FX_PlateRev::kDiffuserStages] = {0.833f, 0.833f, 0.65f, 0.65f, 0.65f, 0.65f};
constexpr float kLineRatio = 0.91f;
constexpr float kInputGain = 0.2f;

float baseLength(float sampleRate)
{
    return 0.09f * sampleRate;
}

} // namespace

static const FX_Registration registration("FX_PlateRev", &fxCreate<FX_PlateRev>);

// Truncates each segment on its own. prepare() and process() both come here with the same base
// length, which is what keeps the taps inside the buffer sized for them.
void FX_PlateRev::diffuserSegments(float base, int (&segments)[kDiffuserStages])
{
    const float spread = 0.39f * base;
    for (int k = 0; k < kDiffuserStages; ++k)
        segments[k] = static_cast<int>(spread * kDiffuserRatios[k]);
}

void FX_PlateRev::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_lowpass.reset();
    m_highpass.reset();
    for (float& out : m_out)
        out = 0.0f;
    const int length = static_cast<int>(0.1f * m_sampleRate);
    // The diffuser's taps reach about 0.117 s back: its buffer holds their
    // whole span, not just the lines' 0.1 s.
    int segments[kDiffuserStages];
    diffuserSegments(baseLength(m_sampleRate), segments);
    int span = 0;
    for (int segment : segments)
        span += segment;
    m_ready = m_preDelayLine.allocate(4 * length);
    // At 48 kHz the segments add up to 5603 samples while length is 4800, so the span decides.
    m_ready = m_diffuser.allocate(std::max(length, span + 1)) && m_ready;
    for (dsp::DelayLine& line : m_lines)
        m_ready = line.allocate(length) && m_ready;
    applyStoredValues();
}

void FX_PlateRev::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kTime: {
        // Independent of value: the base length only follows the sample rate, and this case is
        // where process() gets it from.
        m_baseLength = baseLength(m_sampleRate);
        const float rest = 1.0f - value;
        // Runs from 0.16 at 0 through about 0.6 at 0.5 to 0.66 at 1. The cross-coupling in
        // process() raises the level by the square root of 2 per pass, so a feedback above about
        // 0.707 would make the tail grow.
        m_feedback = 0.66f - 0.5f * rest * rest * rest;
        break;
    }
    case kPreDelay:
        // At most 0.399 s, which stays within the 0.4 s buffer.
        m_preDelay = static_cast<int>(0.399f * m_sampleRate * value * value);
        break;
    case kLowEq:
        m_highpassCoefficient = value * 2000.0f * m_inverseSampleRate;
        break;
    case kHiEq:
        m_lowpassCoefficient = dsp::dampingCoefficient(10000.0f, 90000.0f, value, m_sampleRate);
        break;
    default:
        break;
    }
}

void FX_PlateRev::process(float* frames, int count, double, bool* idle)
{
    if (!m_ready || !beginTail(count, idle))
        return;

    int segments[kDiffuserStages];
    diffuserSegments(m_baseLength, segments);
    dsp::AllpassChain<kDiffuserStages> chain;
    chain.place(m_diffuser.writeIndex(), segments, m_diffuser.length());
    float* diffuser = m_diffuser.data();

    const int lineLength = m_lines[0].length();
    int write = m_lines[0].writeIndex();
    int taps[4];
    float distance = m_baseLength;
    for (int k = 0; k < 4; ++k) {
        taps[k] = m_lines[k].tapIndex(static_cast<int>(distance));
        distance *= kLineRatio;
    }
    float* l1 = m_lines[0].data();
    float* l2 = m_lines[1].data();
    float* l3 = m_lines[2].data();
    float* l4 = m_lines[3].data();

    const int preLength = m_preDelayLine.length();
    int preWrite = m_preDelayLine.writeIndex();
    int preRead = (preWrite + m_preDelay) % preLength;
    float* pre = m_preDelayLine.data();

    const float fb = m_feedback;
    float a = m_out[0], b = m_out[1], c = m_out[2], d = m_out[3];
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        // Written before the read below, so a pre-delay of 0 hears the current frame.
        pre[preWrite] = xL + xR + dsp::kDenormalOffset;
        const float x = m_highpass.process(
            m_lowpass.process(pre[preRead] * kInputGain, m_lowpassCoefficient), m_highpassCoefficient);
        float y = x;
        for (int k = 1; k <= kDiffuserStages; ++k)
            y = chain.step(diffuser, k, kDiffusion[k - 1], y);
        chain.advance();

        const float a2 = l1[taps[0]] * fb + y;
        // b, c and d still hold the previous frame here. The second and third lines mix the old d
        // with the new a2, and the fourth uses new values alone, so moving the assignments up
        // would alter the delays.
        l1[write] = c + b;
        const float b2 = l2[taps[1]] * fb + y;
        l2[write] = d + a2;
        const float rc = l3[taps[2]];
        const float c2 = rc * fb + y;
        l3[write] = a2 - d;
        const float rd = l4[taps[3]];
        const float d2 = rd * fb + y;
        l4[write] = b2 - c2;
        a = a2;
        b = b2;
        c = c2;
        d = d2;

        frame[0] = xL + m_mix * (y + b + rc - xL);
        frame[1] = xR + m_mix * (a + rd + y - xR);

        write = dsp::DelayLine::stepDown(write, lineLength);
        for (int& tap : taps)
            tap = dsp::DelayLine::stepDown(tap, lineLength);
        preWrite = dsp::DelayLine::stepDown(preWrite, preLength);
        preRead = dsp::DelayLine::stepDown(preRead, preLength);
    }
    m_out[0] = a;
    m_out[1] = b;
    m_out[2] = c;
    m_out[3] = d;
    m_diffuser.setWriteIndex(chain.tap(0));
    for (dsp::DelayLine& line : m_lines)
        line.setWriteIndex(write);
    m_preDelayLine.setWriteIndex(preWrite);
    endTail(frames, count, idle);
}

void FX_PlateRev::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxparam::copyName(fxreverb::kHallNames, fxreverb::kHallNameCount, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_PlateRev::getParameterText(int index, char* text, std::size_t size) const
{
    // The range test must come first, since m_value[index] is read before hallText() can refuse
    // the index.
    if (index < 0 || index >= kParameterCount || !fxreverb::hallText(index, m_value[index], text, size))
        FX::getParameterText(index, text, size);
}
