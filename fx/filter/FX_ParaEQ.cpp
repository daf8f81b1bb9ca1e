/*
 * Filters stereo buffers through zero, one or two peaking bands in series, then scales them by the
 * output gain. setParameter only counts relevant changes in m_changes; the next process call sees
 * that m_seen differs and has updateBands rebuild the coefficients once, however many parameters
 * moved. updateBands packs the bands in use to the front, so process runs the first m_bands slots.
 * Each band's k then glides towards its target once per call, while q, t and the output gain
 * change at once.
 */
#include "fx/filter/FX_ParaEQ.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxDecibelText.h"
#include "fx/FxParameterHelpers.h"

#include <algorithm>
#include <cmath>

static const FX_Registration registration("FX_ParaEQ", &fxCreate<FX_ParaEQ>);

namespace {

const char* const kNames[FX::kParameterCount] = {
    "Output", nullptr, "Gain 1", "Freq 1", "Width 1", "Gain 2", "Freq 2", "Width 2"};

// The frequency coefficient over x = 20 F / rate (columns) and the width
// (rows): rows 1 to 4 serve a boost, rows 4 to 7 a cut.
constexpr int kColumns = 9;
constexpr int kRows = 7;
constexpr float kFrequencyTable[kRows][kColumns] = {
    {0, 0.312f, 0.609f, 0.892f, 1.151f, 1.388f, 1.583f, 1.73f, 1.849f},
    {0, 0.31f, 0.603f, 0.885f, 1.132f, 1.355f, 1.545f, 1.686f, 1.795f},
    {0, 0.308f, 0.591f, 0.86f, 1.092f, 1.301f, 1.472f, 1.597f, 1.691f},
    {0, 0.3f, 0.568f, 0.817f, 1.016f, 1.192f, 1.327f, 1.426f, 1.508f},
    {0, 0.292f, 0.527f, 0.727f, 0.878f, 1.003f, 1.095f, 1.158f, 1.201f},
    {0, 0.269f, 0.455f, 0.587f, 0.672f, 0.734f, 0.772f, 0.8f, 0.81f},
    {0, 0.23f, 0.343f, 0.402f, 0.433f, 0.45f, 0.459f, 0.465f, 0.46f},
};
// These count from one: boosts span table rows 0 to 3 and cuts rows 3 to 6, sharing row 3.
constexpr int kBoostFirstRow = 1;
constexpr int kCutFirstRow = 4;
constexpr float kHighestColumn = static_cast<float>(kColumns - 1);
constexpr float kColumnsPerHertz = 20.0f;

// A band whose |k| is no larger changes nothing worth filtering for.
constexpr float kInUse = 0.01f;
// The glide advances per process call, so its duration depends on the buffer size.
constexpr float kSmoothing = 0.1f;
constexpr float kSnap = 0.001f;

// 10^(2 v - 1): -20 dB to +20 dB, unity at 0.5.
float gainOf(float v)
{
    return std::exp(4.6052f * fxparam::unitValue(v) - 2.3026f);
}

} // namespace

float FX_ParaEQ::frequencyOf(float v)
{
    return std::exp(6.2383f * fxparam::unitValue(v) + 3.442f);
}

float FX_ParaEQ::frequencyCoefficient(float x, float w, bool boost)
{
    // x reaches the last column (rates up to 40 kHz with Freq near 1) and a
    // cut at full width the last row: the neighbours there have weight 0 and
    // are held to the table rather than read past it.
    x = x > 0.0f ? std::min(x, kHighestColumn) : 0.0f;
    w = fxparam::unitValue(w);
    // Bilinear lookup. For a boost with x = 2.5 and w = 0.5, column 2 and row 1 are each blended
    // halfway with the next: 0.744 and 0.7255 average to 0.735.
    const int column = static_cast<int>(x);
    const int nextColumn = std::min(column + 1, kColumns - 1);
    const float across = x - static_cast<float>(column);
    const float rows = 3.0f * w;
    const int row = (boost ? kBoostFirstRow : kCutFirstRow) + static_cast<int>(rows) - 1;
    const int nextRow = std::min(row + 1, kRows - 1);
    const float down = rows - std::floor(rows);
    auto along = [&](int r) {
        return kFrequencyTable[r][column] + (kFrequencyTable[r][nextColumn] - kFrequencyTable[r][column]) * across;
    };
    const float upper = along(row);
    return upper + (along(nextRow) - upper) * down;
}

FX_ParaEQ::Band FX_ParaEQ::bandFor(float gainValue, float frequency, float widthValue, float sampleRate)
{
    Band band;
    // Inverts gain = 1 - 2k, since s1 settles near -2x at the band's centre. +20 dB, a gain of 10,
    // gives -4.5; -20 dB gives 0.45.
    band.target = (gainOf(gainValue) - 1.0f) * -0.5f;
    const bool boost = band.target < 0.0f;
    const float w = fxparam::unitValue(widthValue);
    // 8^w / 2 for a cut, 8^w / 16 for a boost.
    band.q = std::exp(2.0794415f * w) * (boost ? 0.0625f : 0.5f);
    band.t = frequencyCoefficient(kColumnsPerHertz * frequency / sampleRate, w, boost);
    return band;
}

void FX_ParaEQ::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.5f * m_sampleRate);
    m_bands = 0;
    // Starting from 0 makes each band fade in from a flat response.
    for (Band& band : m_band)
        band.k = 0.0f;
    clearStates();
    // Forces updateBands on the next process call, because t depends on the sample rate even if no
    // parameter changes.
    m_seen = m_changes - 1;
    applyStoredValues();
}

void FX_ParaEQ::setParameter(int index, float value)
{
    FX::setParameter(index, value);
    switch (index) {
    case kOutput:
        m_output = gainOf(value);
        break;
    case kFreq1:
    case kFreq2:
        m_frequency[index == kFreq1 ? 0 : 1] = frequencyOf(value);
        break;
    default:
        break;
    }
    // The output gain counts too: it alone decides whether the buffer passes
    // untouched or through one band that only scales it.
    if (index == kOutput || (index >= kGain1 && index <= kWidth2))
        ++m_changes;
}

void FX_ParaEQ::clearStates()
{
    for (auto& channel : m_state) {
        for (State& state : channel)
            state = State();
    }
}

void FX_ParaEQ::updateBands()
{
    Band made[kBandCount];
    for (int b = 0; b < kBandCount; ++b) {
        const int gain = b == 0 ? kGain1 : kGain2;
        // Width sits two indices after Gain for both bands (2 and 4, 5 and 7), so the enum order
        // matters here.
        made[b] = bandFor(m_value[gain], m_frequency[b], m_value[gain + 2], m_sampleRate);
    }
    // |k| = 0.01 is a gain within 2% of unity, about 0.17 dB.
    const bool first = std::fabs(made[0].target) > kInUse;
    const bool second = std::fabs(made[1].target) > kInUse;
    int bands = 0;
    if (first && second) {
        bands = 2;
    } else if (first || second) {
        bands = 1;
        // A single active band must sit in slot 0, the one process runs first.
        made[0] = made[first ? 0 : 1];
    } else if (std::fabs(m_output - 1.0f) > kInUse) {
        // The output gain alone: one band that adds nothing.
        bands = 1;
        made[0].target = 0.0f;
    }
    // k is left out on purpose: it is the smoothed value and must go on from where it was.
    for (int b = 0; b < kBandCount; ++b) {
        m_band[b].target = made[b].target;
        m_band[b].q = made[b].q;
        m_band[b].t = made[b].t;
    }
    // With another band count a slot may hold a different band, so its old state and k no longer
    // fit. Both restart from zero.
    if (bands != m_bands) {
        clearStates();
        for (Band& band : m_band)
            band.k = 0.0f;
        m_bands = bands;
    }
}

float FX_ParaEQ::filter(State& state, const Band& band, float x)
{
    // The input enters as the sum of this sample and the last. s2 is then fed by the already
    // updated s1, so these statements cannot be swapped.
    const float h = ((state.s1 + x + state.previous) * band.q + state.s2) * band.t;
    state.previous = x;
    state.s1 -= h;
    state.s2 += band.t * state.s1;
    return x + band.k * state.s1;
}

void FX_ParaEQ::process(float* frames, int count, double, bool* idle)
{
    // Comes before the tail check, so changes are taken up even for a buffer that is then skipped.
    if (m_seen != m_changes) {
        m_seen = m_changes;
        updateBands();
    }
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    for (int b = 0; b < kBandCount; ++b) {
        Band& band = m_band[b];
        // From 0 towards -4.5 the first two calls reach -0.45 and -0.855; the snap ends the glide
        // after about 80 calls. Unused slots jump straight to their target.
        band.k += (band.target - band.k) * kSmoothing;
        if (b >= m_bands || std::fabs(band.target - band.k) < kSnap)
            band.k = band.target;
    }
    if (m_bands == 0)
        return;
    const float g = m_output;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        for (int c = 0; c < 2; ++c) {
            // The offset keeps the decaying state out of denormal range. The second band gets it
            // through y.
            float y = filter(m_state[c][0], m_band[0], frame[c] + dsp::kDenormalOffset);
            if (m_bands == 2)
                y = filter(m_state[c][1], m_band[1], y);
            frame[c] = y * g;
        }
    }
}

void FX_ParaEQ::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_ParaEQ::getParameterText(int index, char* text, std::size_t size) const
{
    // An index out of range reads entry 0 here, but still reaches the base class unchanged through
    // the default case.
    const float v = m_value[index >= 0 && index < kParameterCount ? index : 0];
    switch (index) {
    case kOutput:
    case kGain1:
    case kGain2:
        fxSignedDecibels(text, size, 40.0 * static_cast<double>(v) - 20.0);
        break;
    case kFreq1:
    case kFreq2: {
        const double f = static_cast<double>(frequencyOf(v));
        if (f > 1000.0)
            kiv::formatText(text, size, "%.2f kHz", f / 1000.0);
        else
            kiv::formatText(text, size, "%.0f Hz", f);
        break;
    }
    case kWidth1:
    case kWidth2:
        // This is 2^(3v - 2) octaves: 0.25 at 0, 0.71 at 0.5 and 2 at 1.
        kiv::formatText(text, size, "%.2f oct", static_cast<double>(std::exp(2.0794f * v - 1.3863f)));
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
