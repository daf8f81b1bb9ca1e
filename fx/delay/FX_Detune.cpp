/*
 * Shifts the pitch of both channels in opposite directions by reading two delay lines at slowly
 * changing distances. setParameter turns Detune into a step per frame for each side and Latency
 * into the window length, and process passes both to readVoice. The last output of each voice can
 * return to either line according to m_routing. This class leaves routing, feedback and extra
 * delay at their defaults, which gives straight routing without feedback; a derived class can set
 * them.
 */
#include "fx/delay/FX_Detune.h"

#include "dsp/Denormal.h"
#include "fx/delay/EchoTime.h"
#include "kiv/Text.h"

#include <cmath>

static const FX_Registration registration("FX_Detune", &fxCreate<FX_Detune>);

namespace {

enum Channel { kLeft, kRight };
// 2^(v^2 / 24): up to half a semitone.
constexpr float kDetuneLog = 0.028881133f;
const char* const kNames[12] = {"Mix", "", "Detune", "Latency"};

// One voice: slides its window position by step, cross-fades the two taps
// one window apart and answers the output.
float readVoice(const dsp::DelayLine& line, float& position, float step, int window, float inverseWindow, int extra)
{
    // The position moves by step and is wrapped once, so a step must not be larger than the
    // window.
    const float w = static_cast<float>(window);
    position += step;
    if (position < 0.0f)
        position += w;
    else if (position > w)
        position -= w;
    const float a = 1.0f - position * inverseWindow;
    const float a2 = a * a;
    // At position 0 the fade is 1 and just the far tap sounds, at delay W; at position W it is 0
    // and just the near tap sounds, also at delay W. Both ends of the window therefore play the
    // same sample, and the wrap makes no click. Halfway the fade is 0.4375.
    const float fade = 2.0f * a2 - a2 * a2;
    const int whole = static_cast<int>(position);
    const float fraction = position - static_cast<float>(whole);
    const float near = line.read(whole + extra, fraction);
    const float far = line.read(whole + extra + window, fraction);
    return near + (far - near) * fade;
}

} // namespace

FX_Detune::~FX_Detune() = default;

void FX_Detune::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_positionL = 0.0f;
    m_positionR = 0.0f;
    m_lastL = 0.0f;
    m_lastR = 0.0f;
    const int length = fxdelay::lineLength(kLineSeconds, m_sampleRate);
    for (dsp::DelayLine& line : m_line) {
        if (length <= 0 || !line.allocate(length))
            line.release();
    }
    // Releasing the right line when the left has none lets process test the right one alone.
    if (m_line[kLeft].empty())
        m_line[kRight].release();
    // Comes after the allocation because setWindow limits the window by the line length.
    applyStoredValues();
    m_wet.reset(wetTarget());
    m_dry.reset(dryTarget());
}

void FX_Detune::setWindow(float v)
{
    const float samples = (0.035f * v + 0.005f) * m_sampleRate;
    // The longest window leaves room for two windows and the extra delay.
    const int longest = m_line[kLeft].length() / 4;
    // The value is bounded before the cast, as a float beyond the int range has no defined
    // conversion. The minimum of 1 keeps the division by m_window in process valid. At 48 kHz, v =
    // 0.5 gives 0.0225 * 48000 = 1080 samples.
    m_window = samples >= 1.0f ? static_cast<int>(std::fmin(samples, 1e9f)) : 1;
    if (longest >= 1 && m_window > longest)
        m_window = longest;
}

void FX_Detune::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kDetune: {
        const float ratio = std::exp(kDetuneLog * value * value);
        // A growing delay lowers the pitch and a shrinking one raises it. At v = 1 the ratio is
        // about 1.0293, so the left delay grows by 0.0293 per frame and the right one shrinks by
        // 0.0285.
        m_stepL = ratio - 1.0f;
        m_stepR = 1.0f / ratio - 1.0f;
        break;
    }
    case kLatency:
        setWindow(value);
        break;
    default:
        break;
    }
}

void FX_Detune::process(float* frames, int count, double, bool* idle)
{
    if (m_line[kRight].empty() || !beginTail(count, idle))
        return;
    // The tail runs its full length without a scan of the output.
    if (idle)
        *idle = false;
    const bool noDelay = m_routing == kNoDelay;
    if (noDelay) {
        m_lastL = 0.0f;
        m_lastR = 0.0f;
    }
    // Which last output feeds each line.
    const bool leftFromRight = m_routing == kCrossed || m_routing == kRightToBoth;
    const bool rightFromRight = m_routing == kStraight || m_routing == kRightToBoth;
    const float feedback = noDelay ? 0.0f : m_feedback;
    const int extra = noDelay ? 0 : m_extraDelay;
    const float inverse = 1.0f / static_cast<float>(m_window);
    dsp::DelayLine& lineL = m_line[kLeft];
    dsp::DelayLine& lineR = m_line[kRight];
    m_wet.beginBlock(wetTarget(), count);
    m_dry.beginBlock(dryTarget(), count);

    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        lineL.advance();
        lineR.advance();
        // Tiny samples are cleared: the feedback would otherwise decay into
        // denormal numbers.
        lineL.write(dsp::flushTiny((leftFromRight ? m_lastR : m_lastL) * feedback + xL));
        // Both lines are written before either last output is replaced, so crossed routing sees
        // the same frame on both sides.
        lineR.write(dsp::flushTiny((rightFromRight ? m_lastR : m_lastL) * feedback + xR));
        m_lastL = readVoice(lineL, m_positionL, m_stepL, m_window, inverse, extra);
        m_lastR = readVoice(lineR, m_positionR, m_stepR, m_window, inverse, extra);
        const float wet = m_wet.value();
        const float dry = m_dry.value();
        frame[0] = m_lastL * wet + xL * dry;
        frame[1] = m_lastR * wet + xR * dry;
        m_wet.advance();
        m_dry.advance();
    }
}

void FX_Detune::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxdelay::copyName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Detune::getParameterText(int index, char* text, std::size_t size) const
{
    // Checks the index before reading the array, since the base class may also be asked about
    // other indices.
    const float v = index >= 0 && index < kParameterCount ? m_value[index] : 0.0f;
    switch (index) {
    case kDetune:
        kiv::formatText(text, size, "%4.1f cent", static_cast<double>(v * 50.0f * v));
        break;
    case kLatency:
        kiv::formatText(text, size, "%4.0f ms", static_cast<double>(v * 35.0f + 5.0f));
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
