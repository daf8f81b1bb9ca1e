/*
 * Filters the pre-delayed left and right signals separately and sends them into four allpass
 * tanks, left to tanks 0 and 2, right to 1 and 3, whose outputs return to one another's inputs one
 * sample later. The output blends a tap after the third step of each tank with the tank ends, as
 * Shape decides. setParameter stores ready-made coefficients, but process reads Size and Shape
 * from m_value itself, and Size passes through a hold. The tank outputs are kept in m_out between
 * blocks, since the feedback needs them.
 */
#include "fx/reverb/FX_Marnverb.h"

#include "dsp/AllpassChain.h"
#include "dsp/Damping.h"
#include "dsp/Denormal.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

namespace {

// Stage lengths of each tank in samples at 48 kHz for size factor 1.
constexpr float kStageLengths[FX_Marnverb::kTanks][FX_Marnverb::kStages] = {
    {487.0f / 48000.0f, 719.0f / 48000.0f, 1069.0f / 48000.0f, 1567.0f / 48000.0f, 2309.0f / 48000.0f,
        3407.0f / 48000.0f},
    {509.0f / 48000.0f, 761.0f / 48000.0f, 1123.0f / 48000.0f, 1657.0f / 48000.0f, 2447.0f / 48000.0f,
        3607.0f / 48000.0f},
    {659.0f / 48000.0f, 971.0f / 48000.0f, 1433.0f / 48000.0f, 2113.0f / 48000.0f, 3119.0f / 48000.0f,
        4603.0f / 48000.0f},
    {739.0f / 48000.0f, 1093.0f / 48000.0f, 1613.0f / 48000.0f, 2381.0f / 48000.0f, 3511.0f / 48000.0f,
        5179.0f / 48000.0f},
};
constexpr float kDiffusion[FX_Marnverb::kStages] = {0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f};

// Maps the knob to 0.1 to 1, so that the stages keep a length: at 48 kHz the shortest goes from
// 487 samples down to 48.
float sizeFactor(float v)
{
    return 0.9f * v + 0.1f;
}

} // namespace

static const FX_Registration registration("FX_Marnverb", &fxCreate<FX_Marnverb>);

void FX_Marnverb::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    for (int c = 0; c < 2; ++c) {
        m_lowpass[c].reset();
        m_highpass[c].reset();
    }
    for (float& out : m_out)
        out = 0.0f;
    // 0.33 s holds the longest tank at size 1, whose stages add up to 14516 samples at 48 kHz,
    // about 0.302 s. The pre-delay of up to 0.25 s fits too; its buffer is doubled for interleaved
    // left and right.
    const int length = static_cast<int>(0.33f * m_sampleRate);
    m_ready = m_preDelayLine.allocate(2 * length);
    for (dsp::DelayLine& tank : m_tanks)
        m_ready = tank.allocate(length) && m_ready;
    applyStoredValues();
    // setParameter starts the hold for kSize, so it is cleared after the values are applied and
    // the first block takes its size at once.
    m_holdCounter = 0;
    m_hasRun = false;
}

void FX_Marnverb::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kTime:
        // The feedback mix in process raises the level by the square root of 2, so 0.7 gives a
        // loop gain of about 0.99. A maximum above 0.707 could let the tail grow.
        m_feedback = 0.7f * value;
        break;
    case kPreDelay:
        m_preDelay = static_cast<int>(0.25f * m_sampleRate * value * value);
        break;
    case kDamping:
        m_dampingCoefficient = dsp::dampingCoefficient(10000.0f, 90000.0f, value, m_sampleRate);
        break;
    case kLowEq:
        m_highpassCoefficient = value * 2000.0f * m_inverseSampleRate;
        break;
    case kHighEq:
        m_lowpassCoefficient = dsp::dampingCoefficient(10000.0f, 90000.0f, value, m_sampleRate);
        break;
    case kSize:
        m_holdCounter = static_cast<int>(0.2f * m_sampleRate);
        break;
    default:
        break;
    }
}

void FX_Marnverb::process(float* frames, int count, double, bool* idle)
{
    if (!m_ready || !beginTail(count, idle))
        return;

    // Each Size change restarts the count in setParameter. At 48 kHz it starts at 9600, so with
    // blocks of 512 frames the old size lasts for 19 blocks and the 20th takes the new one.
    if (m_holdCounter >= 1 && m_hasRun)
        m_holdCounter -= count;
    else
        m_heldSize = sizeFactor(m_value[kSize]);
    m_hasRun = true;
    const float size = m_heldSize * m_sampleRate;

    const int length = m_tanks[0].length();
    // The pre-delay has no write index of its own in use: it follows tank 0, counted in stereo
    // frames.
    int write = m_tanks[0].writeIndex();
    int preRead = dsp::DelayLine::wrapOnce(write + m_preDelay, length);
    float* pre = m_preDelayLine.data();

    dsp::AllpassChain<kStages> chains[kTanks];
    float* tanks[kTanks];
    for (int t = 0; t < kTanks; ++t) {
        int segments[kStages];
        for (int k = 0; k < kStages; ++k)
            segments[k] = static_cast<int>(size * kStageLengths[t][k]);
        chains[t].place(write, segments, length);
        tanks[t] = m_tanks[t].data();
    }

    const float f = m_feedback;
    float o1 = m_out[0], o2 = m_out[1], o3 = m_out[2], o4 = m_out[3];
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        pre[2 * write] = xL;
        pre[2 * write + 1] = xR;
        float h[2];
        for (int c = 0; c < 2; ++c)
            h[c] = m_highpass[c].process(
                m_lowpass[c].process(pre[2 * preRead + c] + dsp::kDenormalOffset, m_lowpassCoefficient),
                m_highpassCoefficient);

        // o1 to o4 still hold the previous sample's outputs here; they change after the four tanks
        // have run, so the order of the tanks does not matter.
        const float inputs[kTanks] = {
            h[0] + f * (o1 - o2), h[1] + f * (o3 - o4), h[0] - f * (o4 + o3), h[1] + f * (o1 + o2)};
        float middles[kTanks];
        float ends[kTanks];
        for (int t = 0; t < kTanks; ++t) {
            float y = inputs[t];
            for (int k = 1; k <= kStages; ++k) {
                y = chains[t].step(tanks[t], k, kDiffusion[k - 1], y);
                if (k == 3)
                    middles[t] = y;
            }
            ends[t] = y;
            chains[t].advance();
        }
        // Tanks 0 and 1 pass through a one-pole lowpass whose state is the output itself; a
        // coefficient of 1 lets the new value through unchanged.
        o1 += (ends[0] - o1) * m_dampingCoefficient;
        o2 += (ends[1] - o2) * m_dampingCoefficient;
        o3 = ends[2];
        o4 = ends[3];

        const float shape = m_value[kShape];
        // Shape 0 gives late 0 and early 1, shape 0.5 gives 0.75 for both, and shape 1 gives late
        // 1 and early 0.
        const float late = 2.0f * shape - shape * shape;
        const float early = 1.0f - shape * shape;
        frame[0] = xL + m_mix * ((o1 + o3) * late + (middles[0] + middles[2]) * early - xL);
        frame[1] = xR + m_mix * ((o4 + o2) * late + (middles[1] + middles[3]) * early - xR);

        write = dsp::DelayLine::stepDown(write, length);
        preRead = dsp::DelayLine::stepDown(preRead, length);
    }
    m_out[0] = o1;
    m_out[1] = o2;
    m_out[2] = o3;
    m_out[3] = o4;
    for (dsp::DelayLine& tank : m_tanks)
        tank.setWriteIndex(write);
    endTail(frames, count, idle);
}

void FX_Marnverb::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[] = {"Mix", "", "Time", "Pre Del", "Damping", "Low EQ", "High EQ", "Size", "Shape"};
    if (!fxparam::copyName(names, 9, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Marnverb::getParameterText(int index, char* text, std::size_t size) const
{
    // The shown time is a cubic curve of its own, 3.75 s at 0.5, and is not computed from
    // m_feedback. The pre-delay text below does match setParameter.
    if (index == kTime) {
        const float v = m_value[kTime];
        kiv::formatText(text, size, "%.1f sec", static_cast<double>(v * 30.0f * v * v));
    } else if (index == kPreDelay) {
        const float v = m_value[kPreDelay];
        kiv::formatText(text, size, "%.1f ms", static_cast<double>(v * 250.0f * v));
    } else {
        FX::getParameterText(index, text, size);
    }
}
