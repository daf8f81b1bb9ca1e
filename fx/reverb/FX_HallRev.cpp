/*
 * Sums the two channels into a pre-delay, filters the delayed signal, spreads it through four
 * allpass steps in series and feeds the result to six parallel combs, three for each output side.
 * prepare sizes the buffers, setParameter turns knob values into lengths and coefficients, and
 * process uses them block by block. The write positions move downwards through the buffers, so
 * older samples lie at higher indices and a delay is added to the write index to find its tap.
 */
#include "fx/reverb/FX_HallRev.h"

#include "dsp/AllpassChain.h"
#include "dsp/Damping.h"
#include "dsp/Denormal.h"
#include "fx/FxParameterHelpers.h"
#include "fx/reverb/ReverbTexts.h"

namespace {

// Each comb's length as a fraction of the one before, from the first (the base length).
constexpr float kCombRatios[6] = {1.0f, 0.9231f, 0.9444f, 0.8971f, 0.918f, 0.8929f};
// Unlike the comb ratios these are not cumulative: each one scales the same spread. At 48 kHz the
// spread is 1654.56 samples and the segments are 619, 467, 1209 and 1654, together 3949, which
// fits the 4800 requested in prepare.
constexpr float kDiffuserRatios[4] = {0.3747f, 0.2823f, 0.7309f, 1.0f};
constexpr float kDiffusion[4] = {0.833f, 0.833f, 0.65f, 0.65f};
constexpr float kInputGain = 0.2f;

} // namespace

static const FX_Registration registration("FX_HallRev", &fxCreate<FX_HallRev>);

void FX_HallRev::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_lowpass.reset();
    m_highpass.reset();
    for (dsp::OnePoleLowpass& state : m_damping)
        state.reset();
    const int length = static_cast<int>(0.1f * m_sampleRate);
    m_ready = m_preDelayLine.allocate(4 * length);
    // allocate stands left of && so that it still runs after an earlier failure, while a single
    // failure keeps m_ready false.
    m_ready = m_diffuser.allocate(length) && m_ready;
    for (dsp::DelayLine& comb : m_combs)
        m_ready = comb.allocate(length) && m_ready;
    applyStoredValues();
}

void FX_HallRev::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kTime:
        m_baseLength = 0.09f * m_sampleRate;
        // The feedback runs from -0.58 to -0.98; its size stays below 1, so the combs die away. At
        // 0.5 it is -0.78, and the first two echoes of a pulse are scaled by -0.78 and about 0.61
        // before damping.
        m_feedback = -0.58f - 0.4f * value;
        break;
    case kPreDelay:
        // The square gives finer steps at short delays, and the maximum of 0.399 s stays inside
        // the 0.4 s buffer.
        m_preDelay = static_cast<int>(0.399f * m_sampleRate * value * value);
        break;
    case kHfDamp:
        m_dampingCoefficient = dsp::dampingCoefficient(10000.0f, 90000.0f, value, m_sampleRate);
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

void FX_HallRev::process(float* frames, int count, double, bool* idle)
{
    if (!m_ready || !beginTail(count, idle))
        return;

    const int length = m_diffuser.length();
    const float spread = 0.383f * m_baseLength;
    int segments[4];
    for (int k = 0; k < 4; ++k)
        segments[k] = static_cast<int>(spread * kDiffuserRatios[k]);
    dsp::AllpassChain<4> chain;
    chain.place(m_diffuser.writeIndex(), segments, length);
    float* diffuser = m_diffuser.data();

    // One write index serves the six combs and the loop wraps them with the diffuser's length, so
    // prepare must request the same size for these seven buffers.
    int write = m_combs[0].writeIndex();
    int taps[kCombs];
    float* combs[kCombs];
    float combLength = m_baseLength;
    for (int k = 0; k < kCombs; ++k) {
        combLength *= kCombRatios[k];
        taps[k] = m_combs[k].tapIndex(static_cast<int>(combLength));
        combs[k] = m_combs[k].data();
    }

    const int preLength = m_preDelayLine.length();
    int preWrite = m_preDelayLine.writeIndex();
    int preRead = (preWrite + m_preDelay) % preLength;
    float* pre = m_preDelayLine.data();

    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        // Written before the read below, so that a pre-delay of 0 returns the current sample.
        pre[preWrite] = xL + xR + dsp::kDenormalOffset;
        const float x = m_highpass.process(
            m_lowpass.process(pre[preRead] * kInputGain, m_lowpassCoefficient), m_highpassCoefficient);
        float y = x;
        for (int k = 1; k <= 4; ++k)
            y = chain.step(diffuser, k, kDiffusion[k - 1], y);
        chain.advance();

        float o[kCombs];
        for (int k = kCombs - 1; k >= 0; --k) {
            o[k] = m_feedback * combs[k][taps[k]];
            combs[k][write] = m_damping[k].process(o[k], m_dampingCoefficient) + y;
            taps[k] = dsp::DelayLine::stepDown(taps[k], length);
        }
        write = dsp::DelayLine::stepDown(write, length);

        frame[0] = xL + m_mix * (o[4] + o[2] + o[0] + y - xL);
        frame[1] = xR + m_mix * (o[5] + o[3] + o[1] + y - xR);

        preWrite = dsp::DelayLine::stepDown(preWrite, preLength);
        preRead = dsp::DelayLine::stepDown(preRead, preLength);
    }
    m_diffuser.setWriteIndex(chain.tap(0));
    for (dsp::DelayLine& comb : m_combs)
        comb.setWriteIndex(write);
    m_preDelayLine.setWriteIndex(preWrite);
    endTail(frames, count, idle);
}

void FX_HallRev::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxparam::copyName(fxreverb::kHallNames, fxreverb::kHallNameCount, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_HallRev::getParameterText(int index, char* text, std::size_t size) const
{
    // The range test must come first, because m_value[index] is read to make the call to hallText.
    if (index < 0 || index >= kParameterCount || !fxreverb::hallText(index, m_value[index], text, size))
        FX::getParameterText(index, text, size);
}
