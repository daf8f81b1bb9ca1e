/*
 * Thickens the input with three moving taps on a single mono delay line. Once per 32 frames tick()
 * advances one shared phase and derives a target delay for each tap from a slow sine plus a
 * faster, smaller one. process() pushes the mono sum, reads the taps, and spreads them over left
 * and right by the Width setting. The line must be allocated by prepare() first; until then the
 * audio passes unchanged.
 */
#include "fx/modulation/FX_Ensemble.h"

#include "dsp/LfoPhase.h"
#include "dsp/RateLaw.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;
// Radians per tick of 32 frames: 5.2915 f radians per second.
constexpr float kPhasePerTick = 169.3247f;

} // namespace

static const FX_Registration registration("FX_Ensemble", &fxCreate<FX_Ensemble>);

void FX_Ensemble::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    // The delays need at most 3 times the largest depth, 0.018 s, so 0.05 s leaves room.
    m_line.allocate(static_cast<int>(0.05f * m_sampleRate));
    for (dsp::ModulatedTap& tap : m_taps)
        tap.reset();
    m_phase = 0.0f;
    m_tick.reset();
    applyStoredValues();
}

void FX_Ensemble::setRate(float value)
{
    m_rate = dsp::modulationRate(value);
    m_increment = kPhasePerTick * m_rate * m_inverseSampleRate;
}

void FX_Ensemble::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kRateAlias:
    case kRate:
    case kDepth: {
        // The rate has to be set before the depth below, which divides by it. A Depth change keeps
        // the rate and only recomputes the depth.
        if (index != kDepth)
            setRate(value);
        const float d = m_value[kDepth];
        m_depth = std::min(0.02f / m_rate, 0.024f) * m_sampleRate * d * d * 0.25f;
        break;
    }
    case kShimmer:
        m_shimmer = value * value * 0.25f;
        break;
    case kWidth:
        m_width = 1.2f * value;
        break;
    default:
        break;
    }
}

void FX_Ensemble::tick()
{
    // The multipliers 9, 8 and 7 below must stay whole numbers: only then do the fast sines
    // continue smoothly when the phase wraps by one turn.
    m_phase = dsp::wrapPhase(m_phase + m_increment, kTwoPi, kTwoPi);
    const float p = m_phase;
    const float s = m_shimmer;
    // The offsets 0, 2 and 4 radians put the taps roughly a third of a turn apart. The constants
    // keep the delays from going negative: the first two bottom out at 0.5 depth, the third at 0.
    const float targets[kTaps] = {
        ((std::sin(9.0f * p) + 1.0f) * s + std::sin(p) + 1.5f) * m_depth,
        ((std::sin(8.0f * (p + 2.0f)) + 1.0f) * s + std::sin(p + 2.0f) + 1.5f) * m_depth,
        // The third sits lower: its slow sine swings about 1, not 1.5.
        ((std::sin(7.0f * (p + 4.0f)) + 1.0f) * s + std::sin(p + 4.0f) + 1.0f) * m_depth,
    };
    // The tick runs before the push, so this is the slot the current frame will fill.
    const int write = m_line.writeIndex();
    for (int k = 0; k < kTaps; ++k)
        m_taps[k].glide(targets[k], write, m_line.length(), kTickFrames);
}

void FX_Ensemble::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty() || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    // At full mix each tap gets 0.2 of the summed channels; at 0.5 the gain is 0.15, with 0.75
    // dry.
    const float wet = (2.0f * m_mix - m_mix * m_mix) * 0.2f;
    const float dry = 1.0f - m_mix * m_mix;
    const int length = m_line.length();
    const float* line = m_line.data();
    for (int i = 0; i < count; ++i) {
        if (m_tick.due())
            tick();
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        // Written before the taps read, so a distance of 0 is this frame.
        m_line.push(xL + xR);
        float t[kTaps];
        for (int k = 0; k < kTaps; ++k) {
            t[k] = m_taps[k].read(line, length);
            m_taps[k].advance(length);
        }
        const float sum = t[0] + t[1] + t[2];
        // Width 0 gives both sides the same wet signal. At the full 1.2 the left gets 2.2 of the
        // first tap and -0.2 of the second, the right the reverse; the third stays central.
        const float diff = (t[0] - t[1]) * m_width;
        frame[0] = (sum + diff) * wet + xL * dry;
        frame[1] = (sum - diff) * wet + xR * dry;
    }
}

void FX_Ensemble::getParameterName(int index, char* text, std::size_t size) const
{
    if (index == kShimmer)
        kiv::copyText(text, size, "Shimmer");
    else if (index == kWidth)
        kiv::copyText(text, size, "Width");
    else
        FX::getParameterName(index, text, size);
}
