/*
 * Turns the stored control values into the read steps, window, feedback, routing and extra delay
 * that the pitch shifter runs on. Sync, Delay and the tempo meet in updateExtraDelay, which also
 * depends on the window and the line length. The text functions format the same stored values, so
 * routingOf serves both the sound and its display.
 */
#include "fx/delay/FX_Pitch.h"

#include "fx/delay/EchoTime.h"
#include "kiv/Text.h"
#include "parameters/kzParameterType.h"
#include "parameters/kzValueDisplay.h"

#include <cmath>

static const FX_Registration registration("FX_Pitch", &fxCreate<FX_Pitch>);

namespace {

// Feedback runs from 0 to -0.999: inverted, and short of one in size at the top of the control.
constexpr float kFeedbackScale = -0.999f;
const char* const kNames[12] = {"Mix", "Sync", "Left", "Right", "Latency", "Delay", "Feedback", "Routing"};
const char* const kRoutingNames[5] = {"L>L, L>R", "L>L, R>R", "No Delay", "R>L, L>R", "R>L, R>R"};

// Speed 2^(2 v - 1): an octave down at 0, an octave up at 1.
float readStep(float v)
{
    // The result is one minus that speed: 0.5 at v = 0, 0 (no shift) at 0.5 and -1 at 1.
    return 1.0f - std::exp(1.38629f * v - 0.693147f);
}

int routingOf(float v)
{
    // The middle, 0.5, gives 2.45 and so 2, "No Delay". NaN fails both tests below and gives 0.
    const float r = 4.9f * v;
    return r >= 4.0f ? 4 : (r > 0.0f ? static_cast<int>(r) : 0);
}

} // namespace

void FX_Pitch::prepare(float sampleRate)
{
    m_tempo.setSampleRate(sampleRate);
    FX_Detune::prepare(sampleRate);
}

void FX_Pitch::setTempo(float bpm, float beatsPerSample)
{
    m_tempo.setTempo(bpm, beatsPerSample);
    updateExtraDelay();
}

void FX_Pitch::updateExtraDelay()
{
    // Unsynced, the square curve runs from 1 ms to 1 s, with about 0.251 s at 0.5. A synced delay
    // is halved to fit one second, which keeps it in time with the beat.
    const float v = m_value[kDelay];
    const float delay = m_value[kSync] > 0.5f
        ? dsp::halveToFit(m_tempo.samplesPerBeat() / syncFactor(1.0f - v), m_sampleRate)
        : (v * 0.999f * v + 0.001f) * m_sampleRate;
    // Held inside the line with room for the two taps of the window.
    const int length = m_line[0].length();
    const int whole = fxdelay::toTap(delay, length > 0 ? length - 2 * m_window : 0);
    // With a window of 400 samples, a delay of 1000 becomes 800, while 300 is shorter than the
    // window and becomes 0.
    m_extraDelay = whole >= m_window ? whole - m_window / 2 : 0;
}

void FX_Pitch::setParameter(int index, float value)
{
    // Stored first, since updateExtraDelay reads m_value and not the argument.
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kSync:
    case kDelay:
        updateExtraDelay();
        break;
    case kLeft:
        m_stepL = readStep(value);
        break;
    case kRight:
        m_stepR = readStep(value);
        break;
    case kLatency:
        // The extra delay keeps its value until Sync or Delay changes.
        setWindow(value);
        break;
    case kFeedback:
        m_feedback = kFeedbackScale * value;
        break;
    case kRouting:
        m_routing = routingOf(value);
        break;
    default:
        break;
    }
}

void FX_Pitch::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxdelay::copyName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Pitch::getParameterText(int index, char* text, std::size_t size) const
{
    const float v = index >= 0 && index < kParameterCount ? m_value[index] : 0.0f;
    switch (index) {
    case kLeft:
    case kRight:
        // Just below the middle a value such as -0.0024 prints as "-0.00", hence the tidying
        // afterwards.
        kiv::formatText(text, size, "%4.2f", static_cast<double>(v * 24.0f - 12.0f));
        tidyZeroSign(text);
        break;
    case kLatency:
        kiv::formatText(text, size, "%4.0f ms", static_cast<double>(v * 35.0f + 5.0f));
        break;
    case kDelay:
        if (m_value[kSync] > 0.5f)
            formatSyncDivision(text, size, 1.0f - v);
        else
            kiv::formatText(text, size, "%.3f s", static_cast<double>(v * v));
        break;
    case kRouting:
        kiv::copyText(text, size, kRoutingNames[routingOf(v)]);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
