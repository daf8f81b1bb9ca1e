/*
 * Filters the mono sum, delays and diffuses it, and injects it part of the way along four delay
 * lines that feed one another through a scaled feedback. The point of injection also closes an
 * allpass inside the line, so one tap serves both purposes. setParameter prepares the coefficients
 * and the two base lengths, while process derives the segment and tap distances from m_value at
 * the start of a block. The scaled line outputs are kept in m_out, because the first writes of a
 * sample use values from the sample before.
 */
#include "fx/reverb/FX_NuVerb.h"

#include "dsp/AllpassChain.h"
#include "dsp/Damping.h"
#include "dsp/Denormal.h"
#include "fx/FxParameterHelpers.h"
#include "fx/reverb/ReverbTexts.h"

#include <cmath>

namespace {

// Applied again from line to line, this gives lengths of 1, 0.78, 0.608 and 0.475 times the size.
constexpr float kLineRatio = 0.78f;
// Diffuser segments after the pre-delay, each a fraction of the one before.
constexpr float kSegmentRatios[3] = {0.7309f, 0.5127f, 0.7534f};

} // namespace

static const FX_Registration registration("FX_NuVerb", &fxCreate<FX_NuVerb>);

void FX_NuVerb::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_lowpass.reset();
    m_highpass.reset();
    m_damp3.reset();
    m_damp4.reset();
    for (float& out : m_out)
        out = 0.0f;
    m_ready = m_diffuser.allocate(static_cast<int>(0.5f * m_sampleRate));
    for (dsp::DelayLine& line : m_lines)
        m_ready = line.allocate(static_cast<int>(0.2f * m_sampleRate)) && m_ready;
    applyStoredValues();
}

void FX_NuVerb::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kTime:
        // The feedback rises from 0.16 to 0.66, quickly at first: 0.5 already gives 0.535.
        m_feedback = 0.66f - 0.5f * (1.0f - value) * (1.0f - value);
        break;
    case kHfDamping:
        m_dampingCoefficient = dsp::dampingCoefficient(5000.0f, 95000.0f, value, m_sampleRate);
        break;
    case kLowEq:
        m_highpassCoefficient = value * 4000.0f * m_inverseSampleRate;
        break;
    case kHighEq:
        m_lowpassCoefficient = dsp::dampingCoefficient(5000.0f, 95000.0f, value, m_sampleRate);
        break;
    default:
        break;
    }
    // These two depend on the sample rate alone, so any parameter call sets them: 2500 and 7358
    // samples at 48 kHz.
    m_diffuserLength = std::floor(0.05209f * m_sampleRate);
    m_lineLength = std::floor(0.15331f * m_sampleRate);
}

void FX_NuVerb::process(float* frames, int count, double, bool* idle)
{
    if (!m_ready || !beginTail(count, idle))
        return;

    // Pre-delay, early-reflection length, diffusion, size and the lines'
    // allpass are read once per block.
    const float preDelay = (0.9f * m_value[kPreDelay] + 0.1f) * m_diffuserLength;
    // At most 0.153 s, inside the 0.2 s lines, so one wrap is enough for the taps below.
    const float size = (0.3f + 0.7f * m_value[kSize]) * m_lineLength;
    const float early = 0.9f * m_value[kErLength];
    const float g1 = 0.8f * m_value[kDiffusion];
    const float g2 = 0.7f * m_value[kTime] + 0.1f;

    int segments[4];
    // The later segments are fractions of the pre-delay, so that knob stretches the whole diffuser
    // and not just its first part.
    float segment = preDelay;
    segments[0] = static_cast<int>(segment);
    for (int k = 0; k < 3; ++k) {
        segment *= kSegmentRatios[k];
        segments[k + 1] = static_cast<int>(segment);
    }
    dsp::AllpassChain<4> chain;
    chain.place(m_diffuser.writeIndex(), segments, m_diffuser.length());
    float* diffuser = m_diffuser.data();

    const int lineLength = m_lines[0].length();
    int write = m_lines[0].writeIndex();
    int outputTaps[4];
    int injectionTaps[4];
    float outputDistance = size;
    // New signal travels from the injection tap to the output tap, for the first line (0.05 +
    // early) * size. ER Length 0.5 gives early 0.45, so both taps lie half the size apart; at 0
    // the way is 0.05 and at 1 it is 0.95 of the size.
    float injectionDistance = (0.95f - early) * size;
    for (int k = 0; k < 4; ++k) {
        outputTaps[k] = dsp::DelayLine::wrapOnce(write + static_cast<int>(outputDistance), lineLength);
        injectionTaps[k] = dsp::DelayLine::wrapOnce(write + static_cast<int>(injectionDistance), lineLength);
        outputDistance *= kLineRatio;
        injectionDistance *= kLineRatio;
    }
    float* lines[4];
    for (int k = 0; k < 4; ++k)
        lines[k] = m_lines[k].data();

    const float fb = m_feedback;
    const float dry = 1.0f - m_mix * m_mix;
    // More feedback makes the tail louder, so the wet gain falls with it: at full Mix from about
    // 0.38 at feedback 0.16 to 0.22 at 0.66.
    const float wet = m_mix * 0.25f / (fb + 0.5f);
    float a = m_out[0], b = m_out[1], c = m_out[2], d = m_out[3];
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const float x = m_highpass.process(
            m_lowpass.process(xL + xR + dsp::kDenormalOffset, m_lowpassCoefficient), m_highpassCoefficient);
        // The first segment is a plain delay, read at tap 1 and written at tap 0; the allpass
        // steps start with the second.
        const float u = diffuser[chain.tap(1)];
        diffuser[chain.tap(0)] = x;
        float y = chain.step(diffuser, 2, g1, u);
        y = chain.step(diffuser, 3, g1, y);
        y = chain.step(diffuser, 4, g1, y);
        chain.advance();

        float o[4];
        for (int k = 0; k < 4; ++k) {
            float* line = lines[k];
            // z is what the line fed back to this point. The output takes z away, scaled by g2,
            // and the line gets the output back with the same g2, which forms the allpass between
            // the two taps; y joins at the same place.
            const float z = line[injectionTaps[k]];
            o[k] = line[outputTaps[k]] - z * g2;
            line[injectionTaps[k]] = o[k] * g2 + z + y;
        }
        lines[0][write] = b + c;
        a = o[0] * fb;
        lines[1][write] = a + d;
        b = o[1] * fb;
        c = o[2] * fb;
        lines[2][write] = m_damp3.process(a - d, m_dampingCoefficient);
        frame[0] = xL * dry + (o[3] + y + o[1]) * wet;
        // The wet part is subtracted on the right, so y has opposite signs on the two sides and
        // cancels when they are added.
        frame[1] = xR * dry - (o[0] + o[2] + y) * wet;
        d = o[3] * fb;
        lines[3][write] = m_damp4.process(b - c, m_dampingCoefficient);

        write = dsp::DelayLine::stepDown(write, lineLength);
        for (int k = 0; k < 4; ++k) {
            outputTaps[k] = dsp::DelayLine::stepDown(outputTaps[k], lineLength);
            injectionTaps[k] = dsp::DelayLine::stepDown(injectionTaps[k], lineLength);
        }
    }
    // Needed by the first line writes of the next block; without them the feedback would break at
    // the block edge.
    m_out[0] = a;
    m_out[1] = b;
    m_out[2] = c;
    m_out[3] = d;
    m_damp3.flush();
    m_damp4.flush();
    m_diffuser.setWriteIndex(chain.tap(0));
    for (dsp::DelayLine& line : m_lines)
        line.setWriteIndex(write);
    endTail(frames, count, idle);
}

void FX_NuVerb::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[] = {
        "Mix", "", "Time", "Pre Delay", "HF Damping", "Low EQ", "High EQ", "ER Length", "Diffusion", "Size"};
    if (!fxparam::copyName(names, 10, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_NuVerb::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kTime)
        fxreverb::timeText(m_value[kTime], text, size);
    else
        FX::getParameterText(index, text, size);
}
