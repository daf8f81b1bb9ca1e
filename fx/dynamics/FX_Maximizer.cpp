#include "fx/dynamics/FX_Maximizer.h"

#include "dsp/Envelope.h"
#include "fx/FXText.h"
#include "fx/FxDecibelText.h"
#include "fx/FxParameterHelpers.h"

#include <algorithm>
#include <cmath>

static const FX_Registration registration("FX_Maximizer", &fxCreate<FX_Maximizer>);

namespace {

const char* const kNames[FX::kParameterCount] = {"Drive", nullptr, "Output", "Look-Ahead", "Release"};

// The weight of each stored segment peak by its age, the newest first. A
// segment closed five, six or seven segments ago reaches the output during
// the next two gain ramps and weighs fully; younger ones fade their share in
// by sevenths, so the gain comes down gradually across the look-ahead and
// stands at its target when the peak leaves the line. (Weights that fall with
// age instead leave a peak at 2/7 when it reaches the output, held down only
// by the output gain's release: a +20 dB click came out 1.1 to 2.5 times
// above the ceiling.)
constexpr float kWeights[FX_Maximizer::kSegments] = {
    2.0f / 7.0f, 3.0f / 7.0f, 4.0f / 7.0f, 5.0f / 7.0f, 6.0f / 7.0f, 1.0f, 1.0f, 1.0f};

} // namespace

FX_Maximizer::~FX_Maximizer() = default;

void FX_Maximizer::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    const int length = static_cast<int>(0.025f * m_sampleRate);
    m_lineLength = 0;
    if (m_line[0].allocate(length) && m_line[1].allocate(length)) {
        m_line[0].clear();
        m_line[1].clear();
        m_lineLength = length;
    } else {
        m_line[0].release();
        m_line[1].release();
    }
    m_tailLength = length;
    clearHistory();
    applyStoredValues();
}

void FX_Maximizer::clearHistory()
{
    m_counter = 0;
    m_running = 0.0f;
    std::fill(std::begin(m_peaks), std::end(m_peaks), 0.0f);
    m_next = 0;
    m_gain = 1.0f;
    m_step = 0.0f;
    m_outputGain = 1.0f;
    m_speed = 0.0f;
}

void FX_Maximizer::setSegmentLength()
{
    // In double precision, so that whole frame counts (220.5 at 44.1 kHz and
    // 0.5, 240 at 48 kHz) do not round down a frame.
    const double v = fxparam::unitValue(m_value[kLookAhead]);
    const int segment = std::max(1, static_cast<int>(0.02 * m_sampleRate * v * v) / kSegments);
    // The look-ahead must stay inside the line (the law leaves room at every
    // rate; this guards rates of a few hundred Hz).
    const int longest = std::max(1, (m_lineLength - 1) / kLookAheadSegments);
    m_segment = std::min(segment, longest);
}

void FX_Maximizer::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    const float v = fxparam::unitValue(value);
    switch (index) {
    case kDrive:
        m_drive = std::exp(3.45f * v);
        break;
    case kOutput:
        m_ceiling = 2.0f * std::exp((v - 1.0f) * 2.3f);
        break;
    case kLookAhead:
        setSegmentLength();
        break;
    case kRelease:
        m_release = 1.0f - std::exp(-std::exp(4.0f - 4.0f * v) * m_inverseSampleRate);
        break;
    default:
        break;
    }
}

void FX_Maximizer::closeSegment()
{
    m_counter = 0;
    m_peaks[m_next] = m_running;
    m_running = 0.0f;
    const int newest = m_next;
    m_next = (m_next + 1) % kSegments;
    float estimate = 0.0f;
    for (int age = 0; age < kSegments; ++age)
        estimate = std::max(estimate, m_peaks[(newest - age + kSegments) % kSegments] * kWeights[age]);
    const float target = estimate > 1.0f ? 1.0f / estimate : 1.0f;
    m_step = (target - m_gain) / static_cast<float>(m_segment);
}

void FX_Maximizer::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    if (m_lineLength == 0)
        return;
    const float scale = m_drive / m_ceiling;
    const int delay = latency();
    const float rc = m_release;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        float delayed[2];
        for (int c = 0; c < 2; ++c) {
            dsp::DelayLine& line = m_line[c];
            delayed[c] = line.tap(delay);
            line.push(frame[c] * scale);
        }
        m_running = std::max(m_running, dsp::stereoPeak(frame[0] * scale, frame[1] * scale));
        if (++m_counter >= m_segment)
            closeSegment();

        m_gain += m_step;
        if (m_gain >= m_outputGain) {
            m_outputGain += (1.0f - m_outputGain) * m_speed;
            m_speed += (rc - m_speed) * rc;
        } else {
            m_outputGain = m_gain;
            m_speed = 0.0f;
        }
        const float out = m_outputGain * m_ceiling;
        frame[0] = out * delayed[0];
        frame[1] = out * delayed[1];
    }
}

void FX_Maximizer::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Maximizer::getParameterText(int index, char* text, std::size_t size) const
{
    const double v = static_cast<double>(m_value[index >= 0 && index < kParameterCount ? index : 0]);
    switch (index) {
    case kDrive:
        fxDecibelText(text, size, "%.1f dB", 30.0 * v);
        break;
    case kOutput:
        fxDecibelText(text, size, "%.1f dB", 20.0 * v - 20.0);
        break;
    case kLookAhead:
        kiv::formatText(text, size, "%.1f ms", 20.0 * v * v);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
