/*
 * Excites up to seven feedback delay lines with the high-passed mono input, each tuned by its
 * length, and pans their outputs across the stereo field. updatePeriods() derives the lengths from
 * Root, Detune and Spacing; process() scales them once per block, optionally from the key input,
 * and computes the loop gains that give the bands a common decay rate. The buffers have equal
 * lengths and one common write position, which process() has to keep in step.
 */
#include "fx/reverb/FX_Resonators.h"

#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"
#include "parameters/kzValueDisplay.h"

#include <cmath>

namespace {

constexpr float kSemitone = 1.059463f;
constexpr float kLogSemitone = 0.057762265f; // ln 2 / 12
constexpr float kNoKey = -9.0f;
constexpr int kLowestRootKey = 24;
constexpr float kRootSteps = 72.9f;

} // namespace

static const FX_Registration registration("FX_Resonators", &fxCreate<FX_Resonators>);

void FX_Resonators::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_highpass.reset();
    for (dsp::OnePoleLowpass& state : m_damping)
        state.reset();
    const int length = static_cast<int>(0.032f * m_sampleRate);
    m_ready = true;
    for (dsp::DelayLine& buffer : m_buffers)
        m_ready = buffer.allocate(length, 2) && m_ready;
    applyStoredValues();
}

// Keeps the pointer and reads through it in each processed block, so the float must outlive that
// use; null means no key input.
void FX_Resonators::setControlInput(float* keyInput)
{
    m_key = keyInput;
}

void FX_Resonators::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kBands:
        m_bands = 1 + static_cast<int>(6.9f * value);
        break;
    case kRoot:
    case kDetune:
    case kSpacing:
        updatePeriods();
        break;
    case kDecay:
        // From about 992 dB/s at 0 down to 0.1 dB/s at 1. The input gain falls along with it, from
        // 0.18 to 0.02, because slowly decaying combs build up more level.
        m_decayRate = std::exp(6.9f - 9.2f * value);
        m_inputGain = std::exp(-1.693f - 2.2f * value);
        m_logDecay = std::log(std::pow(10.0f, -0.05f * m_decayRate * m_inverseSampleRate));
        break;
    case kLowEq:
        m_highpassCoefficient = 12000.0f * value * value * m_inverseSampleRate;
        break;
    case kHfDamp:
        m_dampingCoefficient = 1.0f - std::exp(-(10000.0f + 300000.0f * value * value * value) * m_inverseSampleRate);
        break;
    case kWidth:
        m_width = value;
        break;
    case kKeyRelease: {
        m_tracking = value > 0.505f;
        const float offset = value - 0.5f;
        // 0.04 times the fourth power of the offset: zero at the centre and positive on both
        // sides, up to 0.0025 per sample, so it can only speed up the decay.
        m_release = offset * 0.04f * offset * offset * offset;
        break;
    }
    default:
        break;
    }
}

void FX_Resonators::updatePeriods()
{
    const float n = std::floor(kRootSteps * m_value[kRoot]);
    const float spacing = m_value[kSpacing];
    // 0.0022727272 s is one period of 440 Hz. Root step 45 with Detune at 0.5 makes the exponent
    // zero and gives just that; step 0 with Detune at 0 gives the longest period, 31.5 ms, which
    // fits the 32 ms buffers.
    m_periods[0] = (0.0022727272f / std::exp((n + m_value[kDetune] - 45.5f) * kLogSemitone)) * m_sampleRate;
    const float q = std::exp(-0.12836047f * spacing);
    // A chord code of 0 keeps the bands evenly spaced; 4 (major) and 18
    // (minor) lift single bands by a semitone.
    int chord = 0;
    if (2.22222f * spacing > 2.0f)
        chord = spacing > 0.95f ? 4 : 18;
    // Major gives h = 2, which stretches period 3; minor gives h = 9, which stretches periods 2
    // and 5. Each period builds on the one before, so later bands shift too: with whole-tone steps
    // the bands lie at 0, 2, 4, 5, 7, 9, 11 semitones for major and 0, 2, 3, 5, 7, 8, 10 for
    // minor.
    const int h = chord >> 1;
    m_periods[1] = q * m_periods[0];
    m_periods[2] = q * m_periods[1] * ((h & 1) ? kSemitone : 1.0f);
    m_periods[3] = q * m_periods[2] * ((h & 2) ? kSemitone : 1.0f);
    m_periods[4] = q * m_periods[3];
    m_periods[5] = q * m_periods[4] * ((h >> 1) > 3 ? kSemitone : 1.0f);
    m_periods[6] = q * m_periods[5];
}

void FX_Resonators::updateScale(float key)
{
    if (m_tracking) {
        const float fromKey = 32.0f * std::exp(-key);
        // A key that gives no usable scale keeps the last one.
        if (std::isfinite(fromKey) && fromKey > 0.0f)
            m_scale = fromKey;
    }
}

void FX_Resonators::process(float* frames, int count, double, bool* idle)
{
    if (!m_ready || !beginTail(count, idle))
        return;

    float logDecay = m_logDecay;
    if (m_key) {
        const float key = *m_key;
        if (key <= kNoKey)
            logDecay -= m_release;
        else
            updateScale(key);
    }
    const int length = m_buffers[0].length();
    if (m_tracking) {
        // Whole octaves until the shortest period is at least two samples
        // and the longest fits the buffer. The scale is positive and finite,
        // so both loops end.
        while (m_scale * m_periods[6] < 2.0f)
            m_scale *= 2.0f;
        // With a scale of 32 and a longest period of 109 samples, 3488 exceeds the 1536 samples
        // available at 48 kHz; two halvings leave 872.
        while (m_scale * m_periods[0] > static_cast<float>(length))
            m_scale *= 0.5f;
    } else {
        m_scale = 1.0f;
    }

    const int write = m_buffers[0].writeIndex();
    int taps[kMaxBands];
    float gains[kMaxBands];
    float* buffers[kMaxBands];
    for (int k = 0; k < kMaxBands; ++k) {
        const float p = m_periods[k] * m_scale;
        int distance = static_cast<int>(p + 0.5f);
        if (distance > length)
            distance = length;
        // A distance equal to length lands on the write position itself, which still works because
        // the loop reads the tap before writing.
        taps[k] = dsp::DelayLine::wrapOnce(write + distance, length);
        // Uses the unrounded period. At 100 dB/s and 48 kHz, 480 samples last 10 ms and lose 1 dB,
        // a gain of 0.891.
        gains[k] = std::exp(p * logDecay);
        buffers[k] = m_buffers[k].data();
    }
    const int bands = m_bands;
    float pan = 0.5f;
    float panStep = 0.0f;
    if (bands >= 2) {
        // The position is the left share. Three bands at full width get 0, 0.5 and 1, so the first
        // sounds right and the last left; a single band stays in the centre.
        pan = 0.5f - 0.5f * m_width;
        panStep = m_width / static_cast<float>(bands - 1);
    }

    int w = write;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const float h = (xR + xL) * m_inputGain - m_highpass.state + 1e-8f;
        m_highpass.state += h * m_highpassCoefficient;
        float left = 0.0f;
        float right = 0.0f;
        float position = pan;
        float u = h;
        for (int j = 0; j < bands; ++j) {
            const float sigma = m_damping[j].process(buffers[j][taps[j]], m_dampingCoefficient);
            buffers[j][w] = sigma * gains[j] + u;
            u = -u;
            left += sigma * position;
            right += sigma * (1.0f - position);
            position += panStep;
            taps[j] = dsp::DelayLine::stepDown(taps[j], length);
        }
        // Silences the unused buffers so that raising Bands later does not replay old sound.
        for (int j = bands; j < kMaxBands; ++j)
            buffers[j][w] = 0.0f;
        frame[0] = xL + m_mix * (left - xL);
        frame[1] = xR + m_mix * (right - xR);
        w = dsp::DelayLine::stepDown(w, length);
    }
    for (dsp::DelayLine& buffer : m_buffers)
        buffer.setWriteIndex(w);
    endTail(frames, count, idle);
}

void FX_Resonators::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[] = {
        "Mix", "", "Bands", "Root", "Detune", "Spacing", "Decay", "Low EQ", "HF Damp", "Width", "Key/Rel"};
    // Key tracking needs a key input: without one the control has no name.
    if (index == kKeyRelease && !m_key) {
        kiv::copyText(text, size, "");
        return;
    }
    if (!fxparam::copyName(names, 11, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Resonators::getParameterText(int index, char* text, std::size_t size) const
{
    if (index < 0 || index >= kParameterCount) {
        FX::getParameterText(index, text, size);
        return;
    }
    const float v = m_value[index];
    switch (index) {
    case kBands:
        kiv::formatText(text, size, "%d", m_bands);
        break;
    case kRoot:
        formatNoteName(text, size, kLowestRootKey + static_cast<int>(kRootSteps * v));
        break;
    case kDetune:
        kiv::formatText(text, size, "%+.0f cent", static_cast<double>(v * 100.0f - 50.0f));
        break;
    case kSpacing:
        // Same split as in updatePeriods(): above 0.9 a chord replaces the even spacing, and 0.95
        // parts minor from major.
        if (v <= 0.9f)
            kiv::formatText(text, size, "%.0f cent", static_cast<double>(v * 222.22f));
        else
            kiv::copyText(text, size, v > 0.95f ? "Major" : "Minor");
        break;
    case kDecay:
        kiv::formatText(text, size, "%.1f dB/s", static_cast<double>(m_decayRate));
        break;
    case kKeyRelease:
        kiv::formatText(
            text, size, "%.0f %s", static_cast<double>(std::fabs(v - 0.5f) * 199.8f), m_tracking ? "Trk" : "Fix");
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
