/*
 * Cuts the recorded input into overlapping grains and plays them at their own speed, delay and
 * pan. Two grains sound at a time: m_a fades in while m_b fades out, and when the fade runs out
 * startGrain moves m_a to m_b and picks a new m_a. Delay, pitch, grain length and modulation
 * depths are used in startGrain, so a change to them is heard from the next grain on. The
 * highpassed grains go to the output and, with the input, back into the line.
 */
#include "fx/delay/FX_GrainDel.h"

#include "fx/delay/EchoTime.h"
#include "kiv/Text.h"
#include "parameters/kzParameterType.h"
#include "parameters/kzValueDisplay.h"

#include <cmath>

static const FX_Registration registration("FX_GrainDel", &fxCreate<FX_GrainDel>);

namespace {

constexpr float kFeedbackScale = 0.999f;
constexpr float kHighpassHertz = 20.0f;
constexpr float kLongestSyncedSeconds = 1.0f;
// Grain length 2 * 100^v ms = e^(4.60517 v + 0.69315) ms.
constexpr float kGrainLogSpan = 4.60517f;
constexpr float kGrainLogBase = 0.69315f;
// Below this Grain value a held key sets the grain length.
constexpr float kKeyTrackBelow = 0.01f;
constexpr float kNoKey = -9.0f;
// e^k * this is the frequency of key pitch k in Hz.
constexpr float kKeyHertz = 16.351599f;
const char* const kNames[12] = {
    "Mix", "Sync", "Delay", "Feedback", "Grain", "Pitch", "Pit Mod1", "Pit Mod2", "PM2 Rate", "Del Mod", "Pan Mod"};

float grainMilliseconds(float v)
{
    // For v = 0.5 this is 20 ms, for v = 1 it is 200 ms.
    return std::exp(kGrainLogSpan * v + kGrainLogBase);
}

const char* modulationName(float v, const char* above, const char* below)
{
    // The value 0.5 counts as above here but not in modulation; the depth is 0 there, so this has
    // no effect on the sound.
    return v >= 0.5f ? above : below;
}

} // namespace

FX_GrainDel::~FX_GrainDel() = default;

void FX_GrainDel::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tempo.setSampleRate(m_sampleRate);
    m_envelope = 0.0f;
    m_phase = 0.0f;
    for (dsp::OnePoleHighpass& highpass : m_highpass)
        highpass.reset();
    m_a = Grain{};
    m_a.delay = 100.0;
    m_b = m_a;
    m_toggle = false;
    // A fade below zero makes the first processed frame start a grain.
    m_fade = -1.0f;
    m_fadeStep = -1.0f;
    m_highpassCoefficient = std::fmin(kHighpassHertz * m_inverseSampleRate, 1.0f);
    const int length = fxdelay::lineLength(kLineSeconds, m_sampleRate);
    if (length <= 0 || !m_line.allocate(length))
        m_line.release();
    m_tailLength = kDefaultTailLength + m_line.length();
    applyStoredValues();
}

void FX_GrainDel::setControlInput(float* keyInput)
{
    m_key = keyInput;
}

void FX_GrainDel::setTempo(float bpm, float beatsPerSample)
{
    m_tempo.setTempo(bpm, beatsPerSample);
    updateDelay();
}

void FX_GrainDel::updateDelay()
{
    const float v = m_value[kDelay];
    if (m_value[kSync] > 0.5f)
        m_delay = dsp::halveToFit(m_tempo.secondsPerBeat() / syncFactor(1.0f - v), kLongestSyncedSeconds);
    else
        m_delay = v * 0.999f * v + 0.001f;
}

void FX_GrainDel::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kSync:
    case kDelay:
        updateDelay();
        break;
    case kFeedback:
        m_feedback = kFeedbackScale * value;
        break;
    case kGrain:
        // The fade falls by this much per frame: 20 ms at 48 kHz is 960 frames, so the step is
        // -1/960.
        m_grainStep = -999.99994f / (grainMilliseconds(value) * m_sampleRate);
        break;
    case kModRate: {
        // 0.05 Hz to 20 Hz.
        m_phaseStep = std::exp(5.991464f * value - 2.995732f) * m_inverseSampleRate;
        const float slow = 1.0f - value;
        // The envelope slows down as the rate goes up: its time constant is about 0.2 ms at value
        // 0 and 100 ms at value 1.
        m_envelopeCoefficient = 1.0f - std::exp((-10.0f - 5000.0f * slow * slow) * m_inverseSampleRate);
        break;
    }
    default:
        break;
    }
}

float FX_GrainDel::modulation(float depth)
{
    // Above the middle each call draws a new random value; otherwise the result alternates between
    // 1 and 0 from grain to grain, the same for every modulation of one grain.
    if (depth > 0.0f)
        return m_random.unit();
    return m_toggle ? 1.0f : 0.0f;
}

void FX_GrainDel::startGrain()
{
    m_fade = 1.0f;
    if (m_value[kGrain] < kKeyTrackBelow && m_key) {
        // One key period per grain; without a held key the length stays.
        const float key = m_key[0];
        if (key > kNoKey)
            m_fadeStep = -(std::exp(key) * kKeyHertz) * m_inverseSampleRate;
    } else {
        m_fadeStep = m_grainStep;
    }
    // The old grain ends its fade-in at full weight and carries on as m_b at full weight, while
    // the new one starts at zero, so the handover makes no jump. This copy must come before m_a is
    // changed.
    m_b = m_a;
    m_toggle = !m_toggle;

    const float d1 = m_value[kPitchMod1] - 0.5f;
    // The playback speed is minus the step. Without modulation, Pitch 0.75 gives -1, normal speed;
    // 1 gives -2, double speed; 0.5 gives 0, a held sample; and 0 gives 2, double speed backwards.
    float step = 2.0f - (8.0f * d1 * d1 * (modulation(d1) - 0.5f) + 4.0f * m_value[kPitch]);
    const float d2 = m_value[kPitchMod2] - 0.5f;
    const float mu = d2 > 0.0f ? std::sin(m_phase) : 2.0f * m_envelope;
    step -= 4.0f * d2 * d2 * mu;
    // The limit also keeps the distance estimate below valid, which holds up to double speed.
    step = step > 2.0f ? 2.0f : (step > -2.0f ? step : -2.0f);
    m_a.step = step;

    const float d3 = m_value[kDelayMod] - 0.5f;
    double delay = static_cast<double>((1.996f * d3 * d3 * modulation(d3) + m_delay) * m_sampleRate);
    // A grain faster than the recording closes in on the write index: it
    // starts far enough back that it does not overtake it during its two
    // fade lengths (step / fade step bounds that distance for steps of -2..-1).
    const double reach = static_cast<double>(step) / static_cast<double>(m_fadeStep) + 1.0;
    if (delay < reach)
        delay = reach;
    const double longest = static_cast<double>(m_line.length() - 2);
    // Applied last, so the end of the line wins over the distance needed above.
    if (delay > longest)
        delay = longest;
    m_a.delay = delay;

    const float d4 = m_value[kPanMod] - 0.5f;
    // The pan is the right channel's share. At Pan Mod 1 it spans 0 to 1, at 0.5 it stays at 0.5,
    // and at 0 grains alternate between hard right and hard left.
    m_a.pan = 2.0f * d4 * (modulation(d4) - 0.5f) + 0.5f;
}

void FX_GrainDel::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty() || !beginTail(count, idle))
        return;
    const double length = static_cast<double>(m_line.length());
    const float wet = 2.0f * m_mix - m_mix * m_mix;
    const float dry = 1.0f - m_mix * m_mix;
    const float highpass = m_highpassCoefficient;

    // Reads a grain and moves it on; its delay wraps around the line.
    auto readGrain = [this, length](Grain& grain) {
        const double whole = std::floor(grain.delay);
        const float value = m_line.read(static_cast<int>(whole), static_cast<float>(grain.delay - whole));
        // The write index moves on by one each frame, hence the added 1: at step -1 the distance
        // stays fixed.
        grain.delay += static_cast<double>(grain.step) + 1.0;
        if (grain.delay < 0.0)
            grain.delay += length;
        else if (grain.delay >= length)
            grain.delay -= length;
        return value;
    };

    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const float s = xL + xR;
        m_envelope = dsp::flushTiny(m_envelope + (std::fabs(s) - m_envelope) * m_envelopeCoefficient);
        m_phase += m_phaseStep;
        if (m_phase >= 1.0f)
            m_phase -= std::floor(m_phase);

        m_fade += m_fadeStep;
        if (m_fade <= 0.0f)
            startGrain();
        const float fade = m_fade * m_fade;

        // The weights of the two grains, 1 - fade² and fade², add up to 1. Mix is applied here,
        // before the feedback is taken, so it also scales how much recirculates.
        const float a = readGrain(m_a) * (1.0f - fade) * wet;
        const float aR = a * m_a.pan;
        const float aL = a - aR;
        const float b = readGrain(m_b) * fade * wet;
        const float right = aR + m_b.pan * b;
        const float left = aL + (1.0f - m_b.pan) * b;

        // The highpass sits inside the feedback loop and so keeps a constant offset from building
        // up over the repeats.
        const float hL = m_highpass[0].process(left, highpass);
        const float hR = m_highpass[1].process(right, highpass);
        // Tiny states and line samples are cleared every frame: the
        // feedback would otherwise decay into denormal numbers.
        m_highpass[0].flush();
        m_highpass[1].flush();
        m_line.push(dsp::flushTiny((hR + hL) * m_feedback + s));
        frame[0] = xL * dry + hL;
        frame[1] = xR * dry + hR;
    }
    endTail(frames, count, idle);
}

void FX_GrainDel::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxdelay::copyName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_GrainDel::getParameterText(int index, char* text, std::size_t size) const
{
    const float v = index >= 0 && index < kParameterCount ? m_value[index] : 0.0f;
    const float depth = (v - 0.5f) * (v - 0.5f);
    switch (index) {
    case kDelay:
        // Cases that return skip the sign tidying at the end; those that break can print a signed
        // or rounded zero and need it.
        if (m_value[kSync] > 0.5f)
            formatSyncDivision(text, size, 1.0f - v);
        else
            kiv::formatText(text, size, "%.0f ms", static_cast<double>(m_delay * 1000.0f));
        return;
    case kGrain:
        if (m_key && v < kKeyTrackBelow)
            kiv::copyText(text, size, "Keytrack");
        else
            kiv::formatText(text, size, "%.1f ms", static_cast<double>(grainMilliseconds(v)));
        return;
    case kPitch:
        // Shows the speed: 0.75 reads +100.0 %, matching a step of -1.
        kiv::formatText(text, size, "%+.1f %%", static_cast<double>(v * 400.0f - 200.0f));
        break;
    case kPitchMod1:
        kiv::formatText(text, size, "%s %.1f%%", modulationName(v, "Rnd", "Alt"), static_cast<double>(depth * 400.0f));
        break;
    case kPitchMod2:
        kiv::formatText(text, size, "%s %.1f%%", modulationName(v, "LFO", "Env"), static_cast<double>(depth * 400.0f));
        break;
    case kDelayMod:
        kiv::formatText(text, size, "%s %.1fms", modulationName(v, "Rnd", "Alt"), static_cast<double>(depth * 1996.0f));
        break;
    case kPanMod:
        kiv::formatText(text, size, "%s %.1f%%", modulationName(v, "Rnd", "Alt"),
            static_cast<double>(std::fabs(v * 200.0f - 100.0f)));
        break;
    default:
        FX::getParameterText(index, text, size);
        return;
    }
    tidyZeroSign(text);
}
