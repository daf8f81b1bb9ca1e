/*
 * Cuts a reverb tail off after a fixed time. The filtered mono sum runs through four allpass
 * steps; the first comb buffer serves as a plain delay that subtracts the signal again one gate
 * time later, and the other four repeat what they hold without loss until that subtraction empties
 * them. This works only while the gate distance is a whole multiple of each echo distance, which
 * combDistances keeps true. A new Time makes process clear the buffers before it uses the new
 * distances.
 */
#include "fx/reverb/FX_NonLinRev.h"

#include "dsp/AllpassChain.h"
#include "dsp/Damping.h"
#include "dsp/Denormal.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <cmath>

namespace {

constexpr float kDiffuserRatio = 0.79f;
constexpr float kDiffusion = 0.5f;
// The first comb's distance and the others' per unit of the multiplier;
// 2520 is a whole multiple of each of the others.
constexpr int kGateUnit = 2520;
// At the same multiplier these divide 2520 into 5, 7, 8 and 9 echoes.
constexpr int kEchoUnits[4] = {504, 360, 315, 280};

} // namespace

static const FX_Registration registration("FX_NonLinRev", &fxCreate<FX_NonLinRev>);

void FX_NonLinRev::restart()
{
    m_lowpass.reset();
    m_highpass.reset();
    m_diffuser.clear();
    for (dsp::DelayLine& comb : m_combs)
        comb.clear();
}

void FX_NonLinRev::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_lowpass.reset();
    m_highpass.reset();
    m_ready = m_diffuser.allocate(static_cast<int>(0.5f * m_sampleRate));
    for (dsp::DelayLine& comb : m_combs)
        m_ready = comb.allocate(static_cast<int>(m_sampleRate)) && m_ready;
    applyStoredValues();
}

void FX_NonLinRev::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kTime:
        // 2520 times this is 0.45 * value + 0.05 seconds before the cut to a whole number. At 48
        // kHz, value 0.5 gives 5.24, so 5, and a gate of 12600 samples; value 0 gives 0.95 and is
        // raised to 1, since 0 would leave no distance.
        m_multiplier = static_cast<int>((value * 0.00017857143f + 1.984127e-5f) * m_sampleRate);
        if (m_multiplier == 0)
            m_multiplier = 1;
        m_diffuserLength = std::floor((value * 0.0229196f + 0.0052090003f) * m_sampleRate);
        // A new time starts the gate from silence.
        m_restart = true;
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

void FX_NonLinRev::combDistances(int (&distances)[kCombs]) const
{
    // Above 5 the echoes use half the multiplier, which doubles their number, and the multiplier
    // is made even so that the half is exact. For 9, k becomes 8 and echo 4: the gate is 20160
    // samples and the first echo distance 2016, exactly 10 echoes.
    int k = m_multiplier;
    if (k > 5)
        k &= ~1;
    const int echo = k > 5 ? k >> 1 : k;
    distances[0] = kGateUnit * k;
    for (int j = 0; j < 4; ++j)
        distances[j + 1] = kEchoUnits[j] * echo;
}

void FX_NonLinRev::process(float* frames, int count, double, bool* idle)
{
    // The combs repeat at full gain, so old content whose cancelling part no longer arrives at the
    // right moment would circulate without end. Clearing comes before the early return, so a
    // skipped block does not lose the request.
    if (m_restart) {
        restart();
        m_restart = false;
    }
    if (!m_ready || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    int segments[4];
    float segment = m_diffuserLength;
    segments[0] = static_cast<int>(segment);
    for (int k = 1; k < 4; ++k) {
        segment *= kDiffuserRatio;
        segments[k] = static_cast<int>(segment);
    }
    dsp::AllpassChain<4> chain;
    chain.place(m_diffuser.writeIndex(), segments, m_diffuser.length());
    float* diffuser = m_diffuser.data();

    const int length = m_combs[0].length();
    int write = m_combs[0].writeIndex();
    int distances[kCombs];
    combDistances(distances);
    int taps[kCombs];
    float* combs[kCombs];
    for (int k = 0; k < kCombs; ++k) {
        // A distance is at most half the buffer: one wrap brings it in.
        taps[k] = dsp::DelayLine::wrapOnce(write + (distances[k] < length ? distances[k] : length - 1), length);
        combs[k] = m_combs[k].data();
    }

    // Both gains follow the square of Mix: 0.5 gives dry 0.75 and wet 0.05.
    const float dry = 1.0f - m_mix * m_mix;
    const float wet = 0.2f * m_mix * m_mix;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const float h = m_highpass.process(
            m_lowpass.process(xR + xL + dsp::kDenormalOffset, m_lowpassCoefficient), m_highpassCoefficient);
        float y = h;
        for (int k = 1; k <= 4; ++k)
            y = chain.step(diffuser, k, kDiffusion, y);
        chain.advance();

        // q is the new signal minus the one a gate time ago. A pulse enters the combs as +1 and
        // later as -1, which meets the last echo on its way back into the buffer and leaves 0
        // there.
        const float q = y - combs[0][taps[0]];
        combs[0][write] = y;
        float r[kCombs];
        for (int k = 1; k < kCombs; ++k) {
            r[k] = combs[k][taps[k]];
            combs[k][write] = r[k] + q;
        }
        // The part common to both sides; r[4] and r[3] alone make left and right differ.
        const float c = r[1] + y - r[2];
        frame[0] = xL * dry + (r[4] + c) * wet;
        frame[1] = xR * dry + (r[3] + c) * wet;

        write = dsp::DelayLine::stepDown(write, length);
        for (int& tap : taps)
            tap = dsp::DelayLine::stepDown(tap, length);
    }
    m_diffuser.setWriteIndex(chain.tap(0));
    for (dsp::DelayLine& comb : m_combs)
        comb.setWriteIndex(write);
}

void FX_NonLinRev::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[] = {"Mix", "", "Time", "Low EQ", "High EQ"};
    if (!fxparam::copyName(names, 5, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_NonLinRev::getParameterText(int index, char* text, std::size_t size) const
{
    // Shows the time before setParameter cuts it to whole multiplier steps.
    if (index == kTime)
        kiv::formatText(text, size, "%.2f s", static_cast<double>(m_value[kTime] * 0.45f + 0.05f));
    else
        FX::getParameterText(index, text, size);
}
