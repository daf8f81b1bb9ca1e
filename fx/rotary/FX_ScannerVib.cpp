#include "fx/rotary/FX_ScannerVib.h"

#include "dsp/Denormal.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Tap positions in table units, one row per setting (V1/C1, V2/C2, V3/C3).
constexpr float kRows[3][FX_ScannerVib::kPositions] = {
    {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f},
    {0.0f, 1.0f, 2.0f, 4.0f, 6.0f, 8.0f, 9.0f, 10.0f, 12.0f},
    {0.0f, 3.4f, 3.0f, 7.8f, 9.6f, 12.0f, 13.0f, 14.0f, 15.0f},
};
constexpr float kModeSteps = 6.9f;
constexpr int kModeOffset = 3;
constexpr const char* kModeNames[] = {"V3", "V2", "V1", "OFF", "C1", "C2", "C3"};

constexpr float kLineSeconds = 0.01f;
constexpr float kTailSeconds = 0.01f;
constexpr float kLowpassCorner = 8800.0f;
constexpr float kVibratoGain = 1.3f;
constexpr float kDryPathGain = 1.875f;
// A tap reading beyond this is taken for garbage and muted.
constexpr float kTapLimit = 10.0f;
// A new setting takes over once the old one has faded below this.
constexpr float kFadedOut = 0.01f;
constexpr float kFadeOutTarget = 1e-8f;
constexpr float kFadedIn = 0.99f;

int modeIndex(float v)
{
    return std::min(static_cast<int>(kModeSteps * v), 2 * kModeOffset);
}

} // namespace

static const FX_Registration registration("FX_ScannerVib", &fxCreate<FX_ScannerVib>);

float FX_ScannerVib::rateHertz(float v)
{
    return 6.86667f * std::exp(1.386f * v - 0.693f);
}

void FX_ScannerVib::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(kTailSeconds * m_sampleRate);
    const int length = static_cast<int>(kLineSeconds * m_sampleRate);
    for (dsp::DelayLine& line : m_lines)
        line.allocate(length);
    m_step = 1;
    m_phase = 0.0f;
    // Both taps and both channels' filters: a second prepare starts exactly
    // like the first.
    m_current = Tap();
    m_previous = Tap();
    for (dsp::OnePoleLowpass& lowpass : m_lowpass)
        lowpass.reset();
    m_lowpassCoefficient = std::min(kLowpassCorner * m_inverseSampleRate, 1.0f);
    applyStoredValues();
    // The wet path starts where the setting wants it, so OFF passes the
    // input from the start.
    m_modeInUse = m_mode;
    m_fade.reset(m_mode != kOff ? 1.0f : 0.0f);
}

void FX_ScannerVib::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMode:
        m_mode = modeIndex(value) - kModeOffset;
        break;
    case kRate:
        m_increment = static_cast<float>(kSteps) * rateHertz(value) * m_inverseSampleRate;
        break;
    case kDepth:
        m_spacing = 0.000124f * m_sampleRate * value;
        break;
    case kGrit:
        m_grit = 7.0f * value * value + 1.0f;
        break;
    case kAmpMod:
        m_ampMod = 0.054f * value;
        break;
    default:
        break;
    }
}

float FX_ScannerVib::beginFade(int count)
{
    // A fade that has all but ended ends, so OFF passes the input exactly.
    if (std::fabs(m_fade.value()) < dsp::kFlushThreshold)
        m_fade.reset(0.0f);
    const float fade = m_fade.value();
    float target = m_mode != kOff ? 1.0f : 0.0f;
    if (m_modeInUse == m_mode) {
        // Only a fade in completes early: snapping a fade out back to 1
        // would hold it there in short blocks.
        if (target == 1.0f && fade > kFadedIn)
            m_fade.reset(1.0f);
    } else if (fade >= kFadedOut) {
        target = kFadeOutTarget; // out with the old setting first
    } else {
        m_modeInUse = m_mode;
    }
    m_fade.beginBlock(target, count);
    return target;
}

void FX_ScannerVib::nextStep()
{
    m_step = (m_step + 1) % kSteps;
    m_previous = m_current;
    float position = 0.0f;
    if (m_modeInUse != kOff) {
        // Up through the nine positions and back: 0, 1, ..., 8, 7, ..., 1.
        const int column = m_step < kPositions ? m_step : kSteps - m_step;
        position = kRows[std::abs(m_modeInUse) - 1][column];
    }
    m_current.gain = 1.0f - position * m_ampMod;
    m_current.distance = static_cast<int>(position * m_spacing);
}

void FX_ScannerVib::process(float* frames, int count, double, bool* idle)
{
    const float fadeTarget = beginFade(count);
    if (m_lines[0].empty()) {
        for (dsp::OnePoleLowpass& lowpass : m_lowpass)
            lowpass.reset();
        return;
    }
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    const bool chorus = m_modeInUse > 0;
    const float wetGain = chorus ? 0.45f + 0.08f * static_cast<float>(m_modeInUse) : kVibratoGain;
    const float dryGain = chorus ? kDryPathGain : 0.0f;
    for (int i = 0; i < count; ++i) {
        m_phase += m_increment;
        if (m_phase > 1.0f) {
            m_phase -= 1.0f;
            nextStep();
        }
        // The crossfade's smoothstep; more grit finishes it earlier in the step.
        const float s = m_phase * m_grit;
        const float shape = s > 1.0f ? 1.0f : (3.0f - 2.0f * s) * s * s;
        float* frame = frames + 2 * i;
        m_lines[0].write(frame[0]);
        m_lines[1].write(frame[1]);
        const float gain = ((m_current.gain - m_previous.gain) * shape + m_previous.gain) * wetGain;
        const float fade = m_fade.value();
        for (int channel = 0; channel < 2; ++channel) {
            const dsp::DelayLine& line = m_lines[channel];
            const float before = line.tap(m_previous.distance);
            float t = before + (line.tap(m_current.distance) - before) * shape;
            if (std::fabs(t) > kTapLimit)
                t = 0.0f;
            const float x = frame[channel];
            const float low = m_lowpass[channel].process(x + dsp::kDenormalOffset, m_lowpassCoefficient);
            frame[channel] = ((x - 0.68f * low) * dryGain + t * gain - x) * fade + x;
        }
        m_lines[0].advance();
        m_lines[1].advance();
        m_fade.advance();
    }
    m_fade.endBlock(fadeTarget);
    for (dsp::OnePoleLowpass& lowpass : m_lowpass)
        lowpass.flush();
}

void FX_ScannerVib::getParameterName(int index, char* text, std::size_t size) const
{
    switch (index) {
    case kMode:
        kiv::copyText(text, size, "Mode");
        break;
    case kGrit:
        kiv::copyText(text, size, "Grit");
        break;
    case kAmpMod:
        kiv::copyText(text, size, "Amp Mod");
        break;
    default:
        FX::getParameterName(index, text, size);
        break;
    }
}

void FX_ScannerVib::getParameterText(int index, char* text, std::size_t size) const
{
    switch (index) {
    case kMode:
        kiv::copyText(text, size, kModeNames[modeIndex(m_value[kMode])]);
        break;
    case kRate:
        kiv::formatText(text, size, "%.2f Hz", static_cast<double>(rateHertz(m_value[kRate])));
        break;
    case kDepth:
        kiv::formatText(text, size, "%.2f ms", static_cast<double>(2.0f * m_value[kDepth]));
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
