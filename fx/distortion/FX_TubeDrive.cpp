#include "fx/distortion/FX_TubeDrive.h"

#include "dsp/BitClip.h"
#include "dsp/Denormal.h"
#include "fx/FXText.h"

#include <algorithm>

static const FX_Registration registration("FX_TubeDrive", &fxCreate<FX_TubeDrive>);

namespace {

const char* const kNames[FX::kParameterCount] = {nullptr, nullptr, "Drive", "Clip", "Bias", "Hi Cut", "Lo Cut", "Mode"};

// A one-pole coefficient above 1 overshoots and, at low sample rates, turns
// the high cut into a boost at the top of the band.
inline float poleCoefficient(float c)
{
    return std::min(c, 1.0f);
}

} // namespace

void FX_TubeDrive::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.1f * m_sampleRate);
    applyStoredValues();
    m_drive.reset(m_targetDrive);
    for (Channel& channel : m_channel) {
        channel.highCut.reset();
        channel.lowCut.state = m_bias * 0.25f - m_silentLevel;
    }
}

// The low cut keeps what it follows: the bias moves it as before.
void FX_TubeDrive::setSilentLevel()
{
    const float level = curve(m_bias);
    for (Channel& channel : m_channel)
        channel.lowCut.state += m_silentLevel - level;
    m_silentLevel = level;
}

void FX_TubeDrive::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kDrive:
        m_targetDrive = 100.0f * value * value * value + 8.0f;
        break;
    case kClip:
        m_soft = value > 0.5f;
        setSilentLevel();
        break;
    case kBias:
        m_bias = -2.0f * value;
        setSilentLevel();
        break;
    case kHiCut:
        m_highCut = poleCoefficient((34000.0f * value + 10000.0f) * m_inverseSampleRate);
        break;
    case kLoCut:
        m_lowCut = poleCoefficient((10000.0f * value * value + 20.0f) * m_inverseSampleRate);
        break;
    case kMode:
        m_stereo = value > 0.5f;
        break;
    default:
        break;
    }
}

// Both curves reach 0.25 at +-2.
float FX_TubeDrive::curve(float u) const
{
    u = dsp::clipToTwo(u);
    return m_soft ? (u - u * u * u * 0.083333336f) * 0.1875f : 0.125f * u;
}

// The curve less its value at silence: the low cut then settles to exactly 0
// instead of stalling a rounding step away from the bias, which would keep a
// tiny offset at the output for ever.
float FX_TubeDrive::shape(float x, float drive) const
{
    return curve(drive * x + m_bias) - m_silentLevel;
}

void FX_TubeDrive::processMono(float* frames, int count)
{
    Channel& left = m_channel[0];
    dsp::forFramesFlushing(
        count,
        [&](int i) {
            float* frame = frames + 2 * i;
            const float x = frame[0];
            const float u = shape(x, m_drive.value());
            m_drive.advance();
            const float h = left.lowCut.process(u - x, m_lowCut);
            const float l = left.highCut.process(u - h, m_highCut);
            frame[0] = frame[1] = x + m_mix * (l - x);
        },
        [this] { flushStates(); });
}

void FX_TubeDrive::processStereo(float* frames, int count)
{
    dsp::forFramesFlushing(
        count,
        [&](int i) {
            float* frame = frames + 2 * i;
            const float drive = m_drive.value();
            m_drive.advance();
            for (int c = 0; c < 2; ++c) {
                Channel& channel = m_channel[c];
                const float x = frame[c];
                const float u = shape(x, drive);
                const float h = channel.lowCut.process(u - x, m_lowCut);
                const float l = channel.highCut.process(u - h, m_highCut);
                frame[c] = x + m_mix * (l - x);
            }
        },
        [this] { flushStates(); });
}

void FX_TubeDrive::flushStates()
{
    for (Channel& channel : m_channel) {
        channel.lowCut.flush();
        channel.highCut.flush();
    }
}

void FX_TubeDrive::process(float* frames, int count, double, bool* idle)
{
    if (idle && *idle && m_tailCounter < 0)
        m_drive.reset(m_targetDrive);
    if (!beginTail(count, idle))
        return;
    if (count > 0) {
        m_drive.beginBlock(m_targetDrive, count);
        if (m_stereo)
            processStereo(frames, count);
        else
            processMono(frames, count);
        m_drive.endBlock(m_targetDrive);
    }
    // A low Lo Cut settles for longer than the tail: while the output is
    // audible the tail must not run out, or it would stop with a click.
    endTail(frames, count, idle);
    if (idle)
        *idle = false;
}

void FX_TubeDrive::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_TubeDrive::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kClip)
        kiv::copyText(text, size, m_value[index] > 0.5f ? "Soft" : "Hard");
    else if (index == kMode)
        kiv::copyText(text, size, m_value[index] > 0.5f ? "Stereo" : "Mono");
    else
        FX::getParameterText(index, text, size);
}
