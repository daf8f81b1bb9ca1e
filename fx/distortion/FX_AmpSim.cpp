/*
 * Distorts the input with a resonant pre-filter and a clipped drive, adds two short cabinet taps
 * and shapes the result with a tone stack. The output also goes through a lowpass into a feedback
 * line, whose tap lies one period of the held key back, so the amplifier rings at that pitch.
 * process calls updateKey first, then picks the feedback gain from the key state, then runs the
 * mono or the stereo loop. Model coefficients depend on the sample rate, so prepare works them out
 * again through the stored values.
 */
#include "fx/distortion/FX_AmpSim.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

static const FX_Registration registration("FX_AmpSim", &fxCreate<FX_AmpSim>);

namespace {

// The first two entries are null because FX names those parameters.
const char* const kNames[FX::kParameterCount] = {nullptr, nullptr, "Model", "Drive", "Feedback", "Treble", "Mode"};

// The models: tone-stack and pre-filter frequencies in rad/s, cabinet taps in
// seconds.
struct Model {
    const char* name;
    float c7Radians;
    float c8;
    float c9;
    float svRadians;
    float damping;
    float tap1Seconds;
    float tap2Seconds;
    float gain1;
    float gain2;
};
// The cabinet line holds 5 ms, so taps have to stay below that; the longest here is 1.8 ms, 79
// samples at 44100 Hz.
constexpr Model kModels[FX_AmpSim::kModelCount] = {
    {"Brit", 22000.0f, 0.8f, 0.5f, 628.0f, 1.0f, 0.00034f, 0.00056f, 1.41f, 1.03f},
    {"Vint", 17200.0f, 0.84f, 1.0f, 208.0f, 0.38f, 0.0004f, 0.00036f, 1.57f, -0.18f},
    {"2x12", 22000.0f, 0.48f, 0.42f, 424.0f, 0.55f, 0.0004f, 0.00036f, 0.952f, 0.952f},
    {"4x12", 22000.0f, 0.5f, 0.5f, 126.0f, 0.28f, 0.00088f, 0.00048f, 0.76f, 1.41f},
    {"Scoop", 15000.0f, 0.43f, 1.0f, 628.0f, 0.22f, 0.0018f, 0.001f, 0.8f, 0.4f},
    {"Bass1", 20200.0f, 0.53f, 0.25f, 1500.0f, 0.83f, 0.0f, 0.0f, 1.52f, 0.0f},
    {"Bass2", 22000.0f, 0.73f, 0.33f, 733.0f, 0.44f, 0.0011f, 0.00008f, 0.8f, 1.0f},
    {"Radio", 17200.0f, 0.74f, 1.0f, 5600.0f, 0.54f, 0.00072f, 0.00048f, 0.0f, -1.0f},
};

constexpr float kCabinetSeconds = 0.005f;
// One period at 20 Hz, the lowest key that can be tuned exactly.
constexpr float kFeedbackSeconds = 0.05f;
constexpr float kFeedbackLowHertz = 2000.0f;
// The key pitch is ln(frequency * this).
constexpr double kKeyScale = 0.061156098;
// The key pitch the part writes for a released key.
constexpr float kReleased = -10.0f;

int modelIndex(float v)
{
    // 7.9 belongs to the eight models: 1 gives 7 and 0.5 gives 3, "4x12". With a ninth row and the
    // same factor, the new model could not be selected.
    const float n = 7.9f * v;
    return n > 0.0f ? std::min(static_cast<int>(n), FX_AmpSim::kModelCount - 1) : 0;
}

} // namespace

void FX_AmpSim::Channel::clearStates()
{
    a = b = d2 = d3 = d4 = d5 = d6 = 0.0f;
}

void FX_AmpSim::Channel::flushStates()
{
    for (float* state : {&a, &b, &d2, &d3, &d4, &d5, &d6})
        *state = dsp::flushTiny(*state);
}

float FX_AmpSim::Channel::amp(float s, float drive, const Coefficients& k)
{
    // The clipped drive is added to the plain input, so loud sound keeps its shape underneath. The
    // uneven limits bend the two half-waves differently: with a drive of 20, an input of 0.1 adds
    // 0.6 but -0.1 adds only -0.3.
    const float h = s - b - a * k.damping + std::clamp(drive * s, -0.3f, 0.6f);
    a += k.sv * h;
    // Uses the a just updated; taking the old one would change how the filter damps its resonance.
    b += k.sv * a;
    cabinet.write(h);
    const float y = k.gain1 * cabinet.tap(k.tap1) + h + k.gain2 * cabinet.tap(k.tap2);
    // Moves on only after both taps, which are counted from the frame just written.
    cabinet.advance();
    return y;
}

float FX_AmpSim::Channel::toneStack(float y, const Coefficients& k, bool stereo, float& v)
{
    // y and d4, the previous y, are summed, which cancels sound at half the sample rate. v is also
    // handed back for the treble control.
    v = d2 * k.c8 + y + d3 + d4;
    d4 = y;
    // Mono scales v by the rate-dependent c7 and stereo does not, so the two modes differ in tone
    // as well as in width.
    d2 -= stereo ? v : k.c7 * v;
    d3 += k.c7 * d2;
    d5 -= (d3 + d5 + d6) * k.c9;
    d6 += d5 * k.c9;
    return d6;
}

void FX_AmpSim::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    for (Channel& channel : m_channel) {
        channel.clearStates();
        channel.cabinet.allocate(static_cast<int>(kCabinetSeconds * m_sampleRate));
    }
    const int feedbackLength = static_cast<int>(kFeedbackSeconds * m_sampleRate);
    // Compared before allocate changes the length. A tap set for a longer line could lie outside
    // the new one, while 1 fits.
    if (feedbackLength != m_feedbackLine.length())
        m_feedbackTap = 1;
    m_feedbackLine.allocate(feedbackLength);
    m_feedbackLow = 0.0f;
    m_gate = 0.0f;
    // A key still held is tuned again to the new rate by the next block.
    m_lastKey = kReleased;
    m_tailLength = static_cast<std::int32_t>(0.1f * m_sampleRate);
    // The cap keeps the lowpass from overshooting its input at rates below 2000 Hz.
    m_feedbackLowCoefficient = std::min(kFeedbackLowHertz * m_inverseSampleRate, 1.0f);
    applyStoredValues();
}

void FX_AmpSim::setControlInput(float* keyInput)
{
    m_key = keyInput;
}

void FX_AmpSim::setModel(float v)
{
    m_model = modelIndex(v);
    const Model& model = kModels[m_model];
    m_k.c7 = model.c7Radians * m_inverseSampleRate;
    m_k.c8 = model.c8;
    m_k.c9 = model.c9;
    m_k.sv = model.svRadians * m_inverseSampleRate;
    m_k.damping = model.damping;
    // Cut to whole samples: 0.00034 s at 44100 Hz is 14.99 and becomes 14.
    m_k.tap1 = static_cast<int>(model.tap1Seconds * m_sampleRate);
    m_k.tap2 = static_cast<int>(model.tap2Seconds * m_sampleRate);
    m_k.gain1 = model.gain1;
    m_k.gain2 = model.gain2;
}

void FX_AmpSim::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kModel:
        setModel(value);
        break;
    case kDrive:
        // Rises from 1 at 0 through about 20 at the middle to about 403 at 1.
        m_drive = std::exp(6.0f * value);
        break;
    case kFeedback:
        m_feedback = 0.06f * value * value;
        break;
    case kTreble:
        // A square that keeps its sign: 0.5 gives 0, 1 gives 0.025 and 0 gives -0.025, so fine
        // steps lie around the middle and the lower half inverts the treble.
        m_treble = std::fabs(value - 0.5f) * (value - 0.5f) * 0.1f;
        break;
    case kMode:
        m_stereo = value > 0.5f;
        break;
    default:
        break;
    }
}

// A new key tunes the feedback line to one period of it and opens the gate; a
// release closes it.
void FX_AmpSim::updateKey(bool* idle)
{
    if (!m_key)
        return;
    const float key = *m_key;
    if (key == m_lastKey)
        return;
    m_lastKey = key;
    // Written as a negation so that NaN counts as a release too.
    if (!(key > kNoKey)) {
        m_gate = 0.0f;
        return;
    }
    m_gate = kGate;
    const double limit = static_cast<double>(m_feedbackLine.length());
    // At 44100 Hz a key of 440 Hz gives 100.227 frames: a tap of 100 and a fraction of 0.227.
    double period = kKeyScale / std::exp(static_cast<double>(key)) * static_cast<double>(m_sampleRate);
    // A key above the sample rate (or a pitch too high to hold) still reads
    // one frame back.
    if (!(period >= 1.0))
        period = 1.0;
    const double whole = std::floor(period);
    m_feedbackTap = static_cast<int>(std::min(whole, limit));
    m_tapFraction = static_cast<float>(period - whole);
    // A new key can start the ring over silent input, so the block must not be skipped as idle;
    // this has to happen before beginTail looks at the flag.
    if (idle)
        *idle = false;
}

void FX_AmpSim::processMono(float* frames, int count, float feedback)
{
    Channel& left = m_channel[0];
    const float delay = static_cast<float>(m_feedbackTap) + m_tapFraction;
    dsp::forFramesFlushing(
        count,
        [&](int i) {
            float* frame = frames + 2 * i;
            const float f = m_feedbackLine.read(delay);
            const float y = left.amp(frame[0] + frame[1] + f, m_drive, m_k);
            float v;
            const float o = left.toneStack(y, m_k, false, v) * 0.05f - m_treble * v;
            m_feedbackLow += (o - m_feedbackLow) * m_feedbackLowCoefficient;
            // With no key held both factors are 0, so only silence enters the line and the ring
            // ends once the old samples have passed the tap.
            m_feedbackLine.push(m_feedbackLow * feedback - f * m_gate);
            frame[0] += m_mix * (o - frame[0]);
            frame[1] += m_mix * (o - frame[1]);
        },
        [this] { flushStates(); });
}

void FX_AmpSim::processStereo(float* frames, int count, float feedback)
{
    const float delay = static_cast<float>(m_feedbackTap) + m_tapFraction;
    dsp::forFramesFlushing(
        count,
        [&](int i) {
            float* frame = frames + 2 * i;
            const float f = m_feedbackLine.read(delay);
            float o[2];
            for (int c = 0; c < 2; ++c) {
                Channel& channel = m_channel[c];
                // Doubled to match mono, where both sides are summed: a centred sound drives the
                // amplifier equally hard in either mode.
                const float y = channel.amp(2.0f * frame[c] + f, m_drive, m_k);
                float v;
                o[c] = channel.toneStack(y, m_k, true, v) * 0.05f - m_treble * v;
            }
            // Both channels share one feedback line, fed with their average, so the ring returns
            // equally to both sides.
            m_feedbackLow += ((o[1] + o[0]) * 0.5f - m_feedbackLow) * m_feedbackLowCoefficient;
            m_feedbackLine.push(m_feedbackLow * feedback - f * m_gate);
            frame[0] += m_mix * (o[0] - frame[0]);
            frame[1] += m_mix * (o[1] - frame[1]);
        },
        [this] { flushStates(); });
}

void FX_AmpSim::flushStates()
{
    for (Channel& channel : m_channel)
        channel.flushStates();
    // This state belongs to no channel, so it is flushed here.
    m_feedbackLow = dsp::flushTiny(m_feedbackLow);
}

void FX_AmpSim::process(float* frames, int count, double, bool* idle)
{
    // At mix 0 the key is not read either; a change made meanwhile is noticed by the first block
    // after the mix is raised.
    if (m_mix == 0.0f || m_feedbackLine.empty() || m_channel[0].cabinet.empty())
        return;
    updateKey(idle);
    const float feedback = m_lastKey > kNoKey ? m_feedback : 0.0f;
    if (!beginTail(count, idle))
        return;
    if (m_stereo)
        processStereo(frames, count, feedback);
    else
        processMono(frames, count, feedback);
    // The pre-filter settles slowly and a held key sustains the ring after
    // the input stopped: while the output is audible the tail must not run
    // out, or the sound would stop with a click.
    endTail(frames, count, idle);
    // Set after endTail so that this value is the one that stands.
    if (idle)
        *idle = false;
}

void FX_AmpSim::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_AmpSim::getParameterText(int index, char* text, std::size_t size) const
{
    // An index out of range reads entry 0, which does no harm because the default case below
    // ignores v.
    const float v = m_value[index >= 0 && index < kParameterCount ? index : 0];
    switch (index) {
    case kModel:
        kiv::copyText(text, size, kModels[modelIndex(v)].name);
        break;
    case kTreble:
        // 0.75 reads "50 %" and 0.25 "Inv 50 %"; the exact middle reads "Inv 0 %".
        if (v > 0.5f)
            kiv::formatText(text, size, "%.0f %%", fxWholeNumber(static_cast<double>(v * 200.0f - 100.0f)));
        else
            kiv::formatText(text, size, "Inv %.0f %%", fxWholeNumber(static_cast<double>(100.0f - v * 200.0f)));
        break;
    case kMode:
        kiv::copyText(text, size, v > 0.5f ? "Stereo" : "Mono");
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
