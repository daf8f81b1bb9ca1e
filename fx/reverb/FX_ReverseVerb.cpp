/*
 * Records the stereo input and plays it back one window later, while a diffused mono copy sounds
 * at once, joined by the recording at 0.85 of the window. updateWindow() only sets a target;
 * process() adopts it at the start of a block and glides the wet gain towards its own target.
 * m_window and m_allpass share one write position, stored in m_allpass alone, with m_window
 * counted in stereo frames.
 */
#include "fx/reverb/FX_ReverseVerb.h"

#include "dsp/AllpassChain.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"
#include "parameters/kzValueDisplay.h"

namespace {

constexpr float kStageRatio = 0.78f;
// Each group of four stages starts at this fraction of the window.
constexpr float kGroupLengths[3] = {0.15f, 0.1f, 0.035f};
constexpr float kTailDiffusion = 0.5f;
constexpr float kWetGlide = 0.0001f;

} // namespace

static const FX_Registration registration("FX_ReverseVerb", &fxCreate<FX_ReverseVerb>);

void FX_ReverseVerb::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tempo.setSampleRate(m_sampleRate);
    const int length = bufferLength();
    m_ready = m_window.allocate(2 * length);
    m_ready = m_allpass.allocate(length) && m_ready;
    applyStoredValues();
    // Starts at the targets, so the first block neither holds nor fades in.
    m_currentWindow = m_targetWindow;
    m_wetGain = m_wetTarget;
    m_holdCounter = 1;
}

void FX_ReverseVerb::setTempo(float bpm, float beatsPerSample)
{
    // A tempo of 0 or one that is not finite is refused: the window keeps
    // the last usable tempo (120 bpm until one arrives).
    m_tempo.setTempo(bpm, beatsPerSample);
    updateWindow();
}

void FX_ReverseVerb::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_dryGain = 1.0f - value * value;
        updateGains();
        break;
    case kSync:
    case kTime:
        updateWindow();
        break;
    case kDiffusion:
        m_diffusion = 0.45f * value + 0.05f;
        break;
    case kWetMix:
    case kDryMix:
        updateGains();
        break;
    default:
        break;
    }
}

void FX_ReverseVerb::updateGains()
{
    const float mix = m_value[kMix];
    m_wetTarget = m_value[kWetMix] * 0.4f * mix + 1e-8f;
    m_delayedDryGain = m_value[kDryMix] * mix;
}

void FX_ReverseVerb::updateWindow()
{
    // The free window runs from 20 ms to one second, the whole buffer; process() subtracts one
    // sample for the dry tap, so even that stays within reach.
    const float v = m_value[kTime];
    if (m_value[kSync] > 0.5f)
        m_targetWindow =
            dsp::halveToFit(m_tempo.samplesPerBeat() / syncFactor(1.0f - v), static_cast<float>(bufferLength() - 1));
    else
        m_targetWindow = (0.98f * v + 0.02f) * m_sampleRate;
    m_tailLength = static_cast<int>(m_targetWindow);
}

void FX_ReverseVerb::process(float* frames, int count, double, bool* idle)
{
    if (!m_ready || !beginTail(count, idle))
        return;
    // Reports activity for each block it works on; no endTail() call follows.
    if (idle)
        *idle = false;

    // A new window makes the taps jump, so the wet gain drops to 0 and climbs back. Further
    // changes wait a quarter second: at 48 kHz the counter starts at -12000 and, with 512-frame
    // blocks, reaches 288 in the 24th, after which the latest target is taken.
    if (m_targetWindow != m_currentWindow && m_holdCounter >= 1) {
        m_currentWindow = m_targetWindow;
        m_holdCounter = -(bufferLength() / 4);
        m_wetGain = 0.0f;
    }
    // Counted only up to the first frame past the hold, so it cannot overflow.
    if (m_holdCounter < 1)
        m_holdCounter += count;

    const int length = m_allpass.length();
    const int write = m_allpass.writeIndex();
    const float window = m_currentWindow;
    int reverseTap = dsp::DelayLine::wrapOnce(write + static_cast<int>(0.85f * window), length);
    int dryTap = dsp::DelayLine::wrapOnce(write + static_cast<int>(window) - 1, length);
    // A window shorter than one sample puts the tap at write - 1, which is -1 when write is 0.
    if (dryTap < 0)
        dryTap += length;
    int segments[kStages];
    for (int group = 0; group < 3; ++group) {
        // The twelve segments total about 0.82 of the window, so the chain fits wherever the
        // window does.
        float segment = kGroupLengths[group] * window;
        for (int k = 0; k < 4; ++k) {
            segments[4 * group + k] = static_cast<int>(segment);
            segment *= kStageRatio;
        }
    }
    dsp::AllpassChain<kStages> chain;
    chain.place(write, segments, length);
    float* allpass = m_allpass.data();
    float* held = m_window.data();

    const float g = m_diffusion;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const int w = chain.tap(0);
        held[2 * w] = xL;
        held[2 * w + 1] = xR;
        float y = xL + xR;
        for (int k = 1; k <= 8; ++k)
            y = chain.step(allpass, k, g, y);
        // The gain sits between the stages, so the last four ring on after it drops to 0.
        y = (2.0f * y + held[2 * reverseTap] + held[2 * reverseTap + 1]) * m_wetGain;
        // Covers about 63 percent of the way in 10000 samples, 0.21 s at 48 kHz.
        m_wetGain += (m_wetTarget - m_wetGain) * kWetGlide;
        for (int k = 9; k <= kStages; ++k)
            y = chain.step(allpass, k, kTailDiffusion, y);
        chain.advance();

        // The reverb is added alike to both sides; only the two dry paths are stereo.
        frame[0] = held[2 * dryTap] * m_delayedDryGain + xL * m_dryGain + y;
        frame[1] = held[2 * dryTap + 1] * m_delayedDryGain + xR * m_dryGain + y;

        reverseTap = dsp::DelayLine::stepDown(reverseTap, length);
        dryTap = dsp::DelayLine::stepDown(dryTap, length);
    }
    m_allpass.setWriteIndex(chain.tap(0));
}

void FX_ReverseVerb::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[] = {"Mix", "Sync", "Time", "Diffusion", "Wet Mix", "Dry Mix"};
    if (!fxparam::copyName(names, 6, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_ReverseVerb::getParameterText(int index, char* text, std::size_t size) const
{
    if (index != kTime) {
        FX::getParameterText(index, text, size);
        return;
    }
    const float v = m_value[kTime];
    // 1 - v matches updateWindow(), so the text names the division in use.
    if (m_value[kSync] > 0.5f)
        formatSyncDivision(text, size, 1.0f - v);
    else
        kiv::formatText(text, size, "%.0f ms", static_cast<double>(v * 1000.0f));
}
