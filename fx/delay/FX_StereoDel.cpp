/*
 * Sums each input channel with an echo tap, lowpasses the sum into a delay line and blends the
 * taps with the dry sound. Tempo and control changes go through updateDelay, which leaves one tap
 * distance per line for process to read. Both lines work with one length and one write index.
 * prepare allocates before it applies the stored values, because the distances depend on the line
 * length and the damping on the sample rate.
 */
#include "fx/delay/FX_StereoDel.h"

#include "dsp/Denormal.h"
#include "fx/delay/EchoTime.h"
#include "kiv/Text.h"

#include <cmath>

static const FX_Registration registration("FX_StereoDel", &fxCreate<FX_StereoDel>);

namespace {

enum Channel { kLeft, kRight };
const char* const kNames[12] = {"Mix", "Sync", "Delay", "Feedback", "Balance", "HF Damp"};

} // namespace

FX_StereoDel::~FX_StereoDel() = default;

void FX_StereoDel::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tempo.setSampleRate(m_sampleRate);
    const int length = fxdelay::lineLength(kLineSeconds, m_sampleRate);
    for (dsp::DelayLine& line : m_line) {
        if (length <= 0 || !line.allocate(length))
            line.release();
    }
    // Both lines or neither: process tests only the left one, so a failed right line has to empty
    // it too.
    if (m_line[kLeft].empty() != m_line[kRight].empty())
        m_line[kLeft].release();
    for (dsp::OnePoleLowpass& lowpass : m_lowpass)
        lowpass.reset();
    // The tail covers the whole line, so an echo at the longest delay is still played after the
    // input stops.
    m_tailLength = kDefaultTailLength + m_line[kLeft].length();
    applyStoredValues();
}

void FX_StereoDel::setTempo(float bpm, float beatsPerSample)
{
    m_tempo.setTempo(bpm, beatsPerSample);
    updateDelay();
}

void FX_StereoDel::updateDelay()
{
    const int length = m_line[kLeft].length();
    const float delay =
        fxdelay::echoDelay(m_value[kSync] > 0.5f, m_value[kDelay], m_tempo.samplesPerBeat(), length, &m_fraction);
    // The balance splits one delay into two tap distances; m_fraction from the call above is kept
    // for the display text only.
    const fxdelay::TapPair taps = fxdelay::balanceTaps(delay, m_value[kBalance], length);
    m_leftDelay = taps.left;
    m_rightDelay = taps.right;
}

void FX_StereoDel::setParameter(int index, float value)
{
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
        // 0 gives -0.99, 0.5 gives 0 and 0.75 gives 0.495. The size stays below one, so the echoes
        // die away.
        m_feedback = value * 1.98f - 0.99f;
        break;
    case kHFDamp:
        m_damp = fxdelay::hfDampCoefficient(value, m_sampleRate);
        break;
    default:
        break;
    }
}

void FX_StereoDel::process(float* frames, int count, double, bool* idle)
{
    if (m_line[kLeft].empty() || !beginTail(count, idle))
        return;
    float* lineL = m_line[kLeft].data();
    float* lineR = m_line[kRight].data();
    const int length = m_line[kLeft].length();
    // One index serves both lines. It runs downwards, so older samples lie above it and wrap round
    // at the end.
    int w = m_line[kLeft].writeIndex();
    int left = m_line[kLeft].tapIndex(m_leftDelay);
    int right = m_line[kRight].tapIndex(m_rightDelay);

    // Exactly 0 counts as crossed, so at the middle setting each side still plays the other side's
    // line.
    const bool straight = m_feedback > 0.0f;
    const float amount = std::fabs(m_feedback);
    float gainL = amount;
    float gainR = amount;
    // Straight lines of different lengths: the shorter one feeds back more
    // weakly per pass so that both die away at similar rates.
    const float balance = m_value[kBalance];
    if (straight && balance != 0.5f) {
        // The gain moves from the amount towards its square root as the balance leaves the middle.
        // With amount 0.49 and balance 1 it is 0.49 + 0.21 = 0.7, so two passes through this line
        // lose as much as one pass through the other.
        const float shorter = amount + (std::sqrt(amount) - amount) * 2.0f * std::fabs(balance - 0.5f);
        (balance > 0.5f ? gainR : gainL) = shorter;
    }
    // At mix 0.5 both gains are 0.75, so the middle of the control keeps more level than a
    // straight cross-fade.
    const float wet = 2.0f * m_mix - m_mix * m_mix;
    const float dry = 1.0f - m_mix * m_mix;
    const float damp = m_damp;
    float sL = m_lowpass[kLeft].state;
    float sR = m_lowpass[kRight].state;

    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const float tL = lineL[left];
        const float tR = lineR[right];
        const float srcL = straight ? tL : tR;
        const float srcR = straight ? tR : tL;
        // The filter sits inside the loop, so an echo loses more treble with each pass; a damp of
        // 1 lets the sum through unchanged.
        sL += (srcL * gainL + xL - sL) * damp;
        sR += (srcR * gainR + xR - sR) * damp;
        // The offset keeps a fading echo from sinking into denormal numbers in the line; the
        // filter states are flushed once per block, after the loop.
        lineL[w] = sL + dsp::kDenormalOffset;
        lineR[w] = sR + dsp::kDenormalOffset;
        frame[0] = srcL * wet + xL * dry;
        frame[1] = srcR * wet + xR * dry;
        w = dsp::DelayLine::stepDown(w, length);
        left = dsp::DelayLine::stepDown(left, length);
        right = dsp::DelayLine::stepDown(right, length);
    }
    m_lowpass[kLeft].state = sL;
    m_lowpass[kRight].state = sR;
    m_lowpass[kLeft].flush();
    m_lowpass[kRight].flush();
    m_line[kLeft].setWriteIndex(w);
    // The right line needs the same index, since its next tap is taken from its own write
    // position.
    m_line[kRight].setWriteIndex(w);
    endTail(frames, count, idle);
}

void FX_StereoDel::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxdelay::copyName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_StereoDel::getParameterText(int index, char* text, std::size_t size) const
{
    const float v = index >= 0 && index < kParameterCount ? m_value[index] : 0.0f;
    switch (index) {
    case kDelay:
        fxdelay::formatEchoDelay(text, size, m_value[kSync] > 0.5f, v, m_fraction, kLineSeconds);
        break;
    case kFeedback:
        // The side letters show the routing: 0.75 reads "L/R 50%" and 0.25 reads "R/L 50%".
        if (v >= 0.5f)
            kiv::formatText(text, size, "L/R %.0f%%", static_cast<double>((v - 0.5f) * 200.0f));
        else
            kiv::formatText(text, size, "R/L %.0f%%", static_cast<double>((0.5f - v) * 200.0f));
        break;
    case kBalance:
        fxdelay::formatBalance(text, size, v);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
