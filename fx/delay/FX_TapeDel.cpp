/*
 * Plays four taps of one long line as tape heads and records the input plus the feedback of heads
 * 3 and 4 back into it. On the way to the line the signal passes a highpass, a lowpass and a short
 * ring whose read delay drifts at random. An envelope follower divides the feedback when the
 * echoes are loud. updateHeads turns delay, tempo and head controls into tap distances, and
 * prepare sets the line and the wobble limit before it applies the stored values that depend on
 * them.
 */
#include "fx/delay/FX_TapeDel.h"

#include "fx/delay/EchoTime.h"
#include "kiv/Text.h"
#include "parameters/kzValueDisplay.h"

#include <cmath>

static const FX_Registration registration("FX_TapeDel", &fxCreate<FX_TapeDel>);

namespace {

constexpr float kFeedbackScale = 0.25f;
constexpr float kWobbleSeconds = 0.0013f;
const char* const kNames[12] = {
    "Mix", "Sync", "Delay", "Feedback", "Vintage", "Head 1", "Head 2", "Head 3", "Head 4", "Pan 3+4", "Vol 3+4"};

// Heads sit from 12.5 % to 100 % of the loop.
float headShare(float v)
{
    return v * 0.875f + 0.125f;
}

// NaN fails both comparisons and gives the low end, so the result lies in the range whenever low
// does not exceed high.
float clampTo(float x, float low, float high)
{
    return x > high ? high : (x > low ? x : low);
}

} // namespace

FX_TapeDel::~FX_TapeDel() = default;

void FX_TapeDel::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tempo.setSampleRate(m_sampleRate);
    const int length = fxdelay::lineLength(kLineSeconds, m_sampleRate);
    if (length <= 0 || !m_line.allocate(length))
        m_line.release();
    m_ring.allocate(kRingLength);
    m_highpass.reset();
    m_lowpass.reset();
    // The first frame after this draws a wobble target at once; from then on one is drawn every
    // 256 frames.
    m_ringCountdown = 0;
    m_wobble = 1.0f;
    m_wobbleStep = 0.0f;
    m_envelope = 1.0f;
    // At 44100 Hz this is 57.3 samples. The upper limit of 254 takes hold only above about 195
    // kHz. It has to be known before the Vintage value is applied, which scales the wobble depth
    // by it.
    m_longestWobble = clampTo(kWobbleSeconds * m_sampleRate, 1.0f, kLongestWobble);
    m_wobbleDepth = 0.0f;
    m_tailLength = kDefaultTailLength + m_line.length();
    applyStoredValues();
}

void FX_TapeDel::setTempo(float bpm, float beatsPerSample)
{
    m_tempo.setTempo(bpm, beatsPerSample);
    updateHeads();
}

void FX_TapeDel::updateHeads()
{
    const float v = m_value[kDelay];
    // Unsynced, the loop runs from 0.05 s to 3 s, with 0.7875 s at the middle.
    const float loop = m_value[kSync] > 0.5f ? m_tempo.samplesPerBeat() / syncFactor(1.0f - v)
                                             : (v * 2.95f * v + 0.05f) * m_sampleRate;
    // Halved while it is at least the line's length.
    const int length = m_line.length();
    // nextafter gives the largest float below the length, so a loop exactly as long as the line is
    // halved too.
    m_loop = length > 0 ? dsp::halveToFit(loop, std::nextafter(static_cast<float>(length), 0.0f)) : 0.0f;
    for (int k = 0; k < 4; ++k)
        m_head[k] = fxdelay::toTap(headShare(m_value[kHead1 + k]) * m_loop, length);
    // 0 gives 0.5, heads 3 and 4 both in the centre; 1 gives 0, head 4 on the left and head 3 on
    // the right.
    m_pan34 = 0.5f - 0.5f * m_value[kPan34];
    m_gain34 = 2.0f * m_value[kVol34] * m_value[kVol34];
}

void FX_TapeDel::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kFeedback:
        m_feedback = kFeedbackScale * value * value;
        break;
    case kVintage:
        // More Vintage darkens the sound: at 44100 Hz the lowpass coefficient falls from 0.725 at
        // 0 to 0.147 at 1, while the highpass coefficient rises from 0.
        m_lowpassCoefficient = 1.0f - std::exp((50000.0f * value - 57000.0f) * m_inverseSampleRate);
        m_highpassCoefficient = 1.0f - std::exp(-5000.0f * value * m_inverseSampleRate);
        // The envelope's time constant shrinks from 1 s at 0 to about 1 ms at 1.
        m_envelopeCoefficient = 1.0f - std::exp(-std::exp(6.9f * value) * m_inverseSampleRate);
        m_wobbleDepth = 0.02f * value * m_longestWobble;
        break;
    case kSync:
    case kDelay:
    case kHead1:
    case kHead2:
    case kHead3:
    case kHead4:
    case kPan34:
    case kVol34:
        updateHeads();
        break;
    default:
        break;
    }
}

void FX_TapeDel::drawWobbleTarget()
{
    // Each target starts from the current delay, so the wobble is a random walk held in its range.
    // With Vintage at 0 the depth is 0 and the delay stands still.
    const float target = clampTo(m_wobble + m_random.bipolar() * m_wobbleDepth, 1.0f, m_longestWobble);
    // Spread over the 256 frames until the next draw, so the delay glides and does not jump.
    m_wobbleStep = (target - m_wobble) * (1.0f / static_cast<float>(kRingLength));
}

void FX_TapeDel::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty() || !beginTail(count, idle))
        return;
    float* line = m_line.data();
    const int length = m_line.length();
    int w = m_line.writeIndex();
    int h[4];
    for (int k = 0; k < 4; ++k)
        h[k] = m_line.tapIndex(m_head[k]);
    const float vintage = m_value[kVintage];
    const float colour = vintage * vintage + 1.0f;
    const float out = colour * m_mix * 0.25f;
    const float feedback = colour * m_feedback;
    const float dry = 1.0f - m_mix * m_mix;
    const float pan = m_pan34;
    const float gain34 = m_gain34;

    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const float t4 = line[h[3]];
        const float t3 = line[h[2]];
        // Only heads 3 and 4 feed back, and before their volume is applied: with Vol 3+4 at 0 they
        // are silent but the echoes still repeat.
        const float q = t3 + t4;
        const float u = t4 + (t3 - t4) * pan;
        frame[0] = (gain34 * u + line[h[1]]) * out + xL * dry;
        frame[1] = (gain34 * (q - u) + line[h[0]]) * out + xR * dry;

        // Loud echoes raise the envelope, which divides the feedback.
        const float loud = 3.0f * std::fabs(q);
        // The target is the loudness or 1, so the envelope never falls below 1 and the division
        // can only weaken the feedback. A steady q of 1 takes it towards 3, leaving a third.
        m_envelope += ((loud > m_envelope ? loud : 1.0f) - m_envelope) * m_envelopeCoefficient;
        const float phi = q * feedback / m_envelope;
        // Tiny states are cleared every frame: the line would otherwise
        // carry a decaying tail down into denormal numbers.
        const float h0 = m_highpass.process(xL + xR + phi, m_highpassCoefficient);
        m_highpass.flush();
        // The feedback enters a second time here, past the highpass, so echoes keep more bass than
        // new input does.
        m_lowpass.process(h0 + phi, m_lowpassCoefficient);
        m_lowpass.flush();
        const float toned = m_lowpass.state;

        m_ring.push(toned);
        if (--m_ringCountdown < 0) {
            m_ringCountdown = kRingLength - 1;
            drawWobbleTarget();
        }
        // Held to the range against rounding over the 256 steps.
        m_wobble = clampTo(m_wobble + m_wobbleStep, 1.0f, m_longestWobble);
        // The moving delay bends the pitch on the way into the line, so each pass round the loop
        // adds more wobble.
        line[w] = m_ring.read(m_wobble);

        w = dsp::DelayLine::stepDown(w, length);
        for (int& head : h)
            head = dsp::DelayLine::stepDown(head, length);
    }
    m_line.setWriteIndex(w);
    endTail(frames, count, idle);
}

void FX_TapeDel::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxdelay::copyName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_TapeDel::getParameterText(int index, char* text, std::size_t size) const
{
    // m_value is read only in cases that name a parameter, so an index out of range goes straight
    // to FX.
    switch (index) {
    case kDelay: {
        const float v = m_value[kDelay];
        if (m_value[kSync] > 0.5f)
            formatSyncDivision(text, size, 1.0f - v);
        else
            kiv::formatText(text, size, "%.3f s", static_cast<double>(v * 2.95f * v + 0.05f));
        break;
    }
    case kHead1:
    case kHead2:
    case kHead3:
    case kHead4:
        kiv::formatText(text, size, "%.1f %%", static_cast<double>(m_value[index] * 87.5f + 12.5f));
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
