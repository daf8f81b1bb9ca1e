/*
 * Mixes a stereo input into one mono line and plays it back at two distances, one per output
 * channel. prepare sizes the line and applies the stored values; after that, setParameter and
 * setTempo both go through updateDelay, which turns sync, time, balance and tempo into two
 * whole-sample taps. process reads those taps, feeds the longer one back through the lowpass and
 * writes the result. With no line, process leaves the frames as they are.
 */
#include "fx/delay/FX_Delay.h"

#include "dsp/Denormal.h"
#include "fx/delay/EchoTime.h"

static const FX_Registration registration("FX_Delay", &fxCreate<FX_Delay>);

namespace {

// At full Feedback a pass still loses 0.5 percent, so the echoes die away.
constexpr float kFeedbackScale = 0.995f;
const char* const kNames[12] = {"Mix", "Sync", "Delay", "Feedback", "Balance", "HF Damp"};

} // namespace

FX_Delay::~FX_Delay() = default;

void FX_Delay::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tempo.setSampleRate(m_sampleRate);
    // The line gets its length before the stored values are applied, because updateDelay derives
    // the taps from that length.
    const int length = fxdelay::lineLength(m_lineSeconds, m_sampleRate);
    if (length > 0)
        m_line.allocate(length);
    else
        m_line.release();
    m_lowpass.reset();
    // The tail outlasts the longest echo.
    m_tailLength = kDefaultTailLength + m_line.length();
    applyStoredValues();
    // The glides are reset after the stored values because their targets are computed from m_mix;
    // the first block then starts at the right mix instead of sliding to it.
    m_wet.reset(wetTarget());
    m_dry.reset(dryTarget());
}

void FX_Delay::setTempo(float bpm, float beatsPerSample)
{
    m_tempo.setTempo(bpm, beatsPerSample);
    updateDelay();
}

void FX_Delay::updateDelay()
{
    const int length = m_line.length();
    const float delay =
        fxdelay::echoDelay(m_value[kSync] > 0.5f, m_value[kDelay], m_tempo.samplesPerBeat(), length, &m_fraction);
    const fxdelay::TapPair taps = fxdelay::balanceTaps(delay, m_value[kBalance], length);
    m_leftDelay = taps.left;
    m_rightDelay = taps.right;
}

void FX_Delay::setParameter(int index, float value)
{
    // updateDelay reads m_value and not the argument, so the base call has to come before the
    // switch.
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kSync:
    case kDelay:
    case kBalance:
        updateDelay();
        break;
    case kFeedback:
        m_feedback = kFeedbackScale * value;
        break;
    case kHFDamp:
        m_damp = fxdelay::hfDampCoefficient(value, m_sampleRate);
        break;
    default:
        break;
    }
}

void FX_Delay::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty() || !beginTail(count, idle))
        return;
    float* line = m_line.data();
    const int length = m_line.length();
    int w = m_line.writeIndex();
    int left = m_line.tapIndex(m_leftDelay);
    int right = m_line.tapIndex(m_rightDelay);
    // The longer tap feeds back, so the repeat time stays D when Balance shortens the other side.
    // With taps 750 and 1000 the right one feeds; equal taps hold the same sample, so the choice
    // does not matter.
    const bool leftFeeds = m_leftDelay > m_rightDelay;
    const float feedback = m_feedback;
    const float damp = m_damp;
    float s = m_lowpass.state;
    m_wet.beginBlock(wetTarget(), count);
    m_dry.beginBlock(dryTarget(), count);

    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const float tL = line[left];
        const float tR = line[right];
        const float wet = m_wet.value();
        const float dry = m_dry.value();
        frame[0] = xL * dry + tL * wet;
        frame[1] = xR * dry + tR * wet;
        m_wet.advance();
        m_dry.advance();
        // One-pole lowpass: damp 1 makes s the input itself, smaller values make it lag. The
        // offset keeps a fading state out of denormal numbers.
        s += ((xR + xL) * 0.5f + feedback * (leftFeeds ? tL : tR) + dsp::kDenormalOffset - s) * damp;
        line[w] = s;
        w = dsp::DelayLine::stepDown(w, length);
        left = dsp::DelayLine::stepDown(left, length);
        right = dsp::DelayLine::stepDown(right, length);
    }
    m_lowpass.state = s;
    m_line.setWriteIndex(w);
    endTail(frames, count, idle);
}

void FX_Delay::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxdelay::copyName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Delay::getParameterText(int index, char* text, std::size_t size) const
{
    switch (index) {
    case kDelay:
        fxdelay::formatEchoDelay(text, size, m_value[kSync] > 0.5f, m_value[kDelay], m_fraction, m_lineSeconds);
        break;
    case kBalance:
        fxdelay::formatBalance(text, size, m_value[kBalance]);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
