/*
 * Filters the mono input, diffuses it through four allpass steps and sends it into four delay
 * lines whose outputs are summed and subtracted into each other's inputs. setParameter() sets the
 * coefficients and lengths, and process() rebuilds the tap positions from them at each block.
 * Write positions, filter states and the last line outputs stay in the object between blocks, so
 * the tail carries on across block borders.
 */
#include "fx/reverb/FX_Reverb.h"

#include "dsp/AllpassChain.h"
#include "dsp/Damping.h"
#include "dsp/Denormal.h"
#include "fx/FxParameterHelpers.h"
#include "fx/reverb/ReverbTexts.h"

#include <cmath>

namespace {

constexpr float kDiffusion = 0.6f;
constexpr float kDiffuserRatio = 0.787f;
constexpr float kLineRatio = 0.79f;
constexpr float kBufferSeconds = 0.16f;

} // namespace

static const FX_Registration registration("FX_Reverb", &fxCreate<FX_Reverb>);

void FX_Reverb::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_lowpass.reset();
    m_highpass.reset();
    for (float& out : m_out)
        out = 0.0f;
    // Just past what is read: the diffuser's four stages span 0.1508 s, the
    // longest line tap 0.1533 s.
    m_ready = m_diffuser.allocate(static_cast<int>(kBufferSeconds * m_sampleRate));
    // allocate() stands left of && and so runs for each line, even after a failure; process()
    // leaves the frames unchanged unless all succeeded.
    for (dsp::DelayLine& line : m_lines)
        m_ready = line.allocate(static_cast<int>(kBufferSeconds * m_sampleRate)) && m_ready;
    applyStoredValues();
}

void FX_Reverb::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kTime:
        // 0.16 at 0, 0.535 at 0.5 and 0.66 at 1. The sums in process() raise the level by the
        // square root of 2 per pass, so the loop gain peaks at about 0.93 and the tail dies away.
        m_feedback = 0.66f - 0.5f * (1.0f - value) * (1.0f - value);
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
    // Outside the switch, so any index refreshes the lengths from the current sample rate. At 48
    // kHz they are 2500 and 7358 samples.
    m_diffuserLength = std::floor(0.05209f * m_sampleRate);
    m_lineLength = std::floor(0.15331f * m_sampleRate);
}

void FX_Reverb::process(float* frames, int count, double, bool* idle)
{
    if (!m_ready || !beginTail(count, idle))
        return;

    const int diffuserLength = m_diffuser.length();
    int segments[4];
    float segment = m_diffuserLength;
    for (int& s : segments) {
        // A first length of 2500 gives stages of 2500, 1967, 1548 and 1218 samples, 7233 in total.
        s = static_cast<int>(segment);
        segment *= kDiffuserRatio;
    }
    dsp::AllpassChain<4> chain;
    chain.place(m_diffuser.writeIndex(), segments, diffuserLength);
    float* diffuser = m_diffuser.data();

    const int lineLength = m_lines[0].length();
    int write = m_lines[0].writeIndex();
    int taps[4];
    float distance = m_lineLength;
    for (int& tap : taps) {
        tap = dsp::DelayLine::wrapOnce(write + static_cast<int>(distance), lineLength);
        distance *= kLineRatio;
    }
    float* b1 = m_lines[0].data();
    float* b2 = m_lines[1].data();
    float* b3 = m_lines[2].data();
    float* b4 = m_lines[3].data();

    const float fb = m_feedback;
    const float dry = 1.0f - m_mix * m_mix;
    // Dividing by fb + 0.5 offsets the louder build-up of long tails: at full mix the wet gain is
    // 0.38 for a feedback of 0.16 and 0.22 for 0.66, while dry reaches 0.
    const float wet = m_mix * 0.25f / (fb + 0.5f);
    float a = m_out[0], b = m_out[1], c = m_out[2], d = m_out[3];
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const float x = m_highpass.process(
            m_lowpass.process(xL + xR + dsp::kDenormalOffset, m_lowpassCoefficient), m_highpassCoefficient);
        float y = chain.step(diffuser, 1, kDiffusion, x);
        y = chain.step(diffuser, 2, kDiffusion, y);
        y = chain.step(diffuser, 3, kDiffusion, y);
        y = chain.step(diffuser, 4, kDiffusion, y);
        chain.advance();

        const float a2 = b1[taps[0]] * fb + y;
        // b and c are still the previous frame's outputs, as d is in the next two writes, which is
        // why they must survive in m_out.
        b1[write] = b + c;
        const float b2new = b2[taps[1]] * fb + y;
        b2[write] = d + a2;
        const float rc = b3[taps[2]];
        const float c2 = rc * fb + y;
        b3[write] = a2 - d;
        const float rd = b4[taps[3]];
        const float d2 = rd * fb + y;
        b4[write] = b2new - c2;
        a = a2;
        b = b2new;
        c = c2;
        d = d2;

        frame[0] = xL * dry + (b + rc) * wet;
        frame[1] = xR * dry - (rd + a) * wet;

        write = dsp::DelayLine::stepDown(write, lineLength);
        for (int& tap : taps)
            tap = dsp::DelayLine::stepDown(tap, lineLength);
    }
    m_out[0] = a;
    m_out[1] = b;
    m_out[2] = c;
    m_out[3] = d;
    m_diffuser.setWriteIndex(chain.tap(0));
    for (dsp::DelayLine& line : m_lines)
        line.setWriteIndex(write);
    endTail(frames, count, idle);
}

void FX_Reverb::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[] = {"Mix", "", "Time", "Low EQ", "High EQ"};
    if (!fxparam::copyName(names, 5, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Reverb::getParameterText(int index, char* text, std::size_t size) const
{
    // Computed from the control value, not from m_feedback: 0.5 shows 1.69 s.
    if (index == kTime)
        fxreverb::timeText(m_value[kTime], text, size);
    else
        FX::getParameterText(index, text, size);
}
