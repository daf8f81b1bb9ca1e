/*
 * Passes each channel through its own cascade of up to three allpass stages and then a balance
 * gain. setCoefficients() places the stages from the stored width and stage values, while the
 * stage count and trim are derived separately. process() runs the active stages in series, keeps
 * the inactive ones cleared, and flushes tiny states through a second callback.
 */
#include "fx/modulation/FX_StereoEnh.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <cmath>

namespace {

// Stage value v gives F = 100^v (1..100), shown as F * 100 Hz.
float stageFactor(float v)
{
    // The constant is ln 100, so 0.5 gives 10, shown as 1000 Hz.
    return std::exp(v * 4.6052f);
}

// (1 - tan(1.57 x)) / (1 + tan(1.57 x)) with x held to 0.005..0.999.
float allpassCoefficient(float x)
{
    // The upper bound keeps the angle under pi / 2, where the tangent jumps to negative infinity.
    // Together the bounds hold the result between about -0.995 and 0.984, so the recursive stage
    // decays. Both are reached in normal use: at 48000 a factor of 1 asks for 0.0031, and a factor
    // of 100 at full width asks for 3.125.
    x = x < 0.005f ? 0.005f : (x > 0.999f ? 0.999f : x);
    const double t = std::tan(1.57 * static_cast<double>(x));
    return static_cast<float>((1.0 - t) / (1.0 + t));
}

} // namespace

static const FX_Registration registration("FX_StereoEnh", &fxCreate<FX_StereoEnh>);

void FX_StereoEnh::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.05f * m_sampleRate);
    for (auto& channel : m_stage) {
        for (dsp::FirstOrderAllpass& stage : channel)
            stage.reset();
    }
    applyStoredValues();
}

void FX_StereoEnh::setCoefficients()
{
    const float w = m_value[kWidth];
    const float stageValues[kMaxStages] = {m_value[kStage1], m_value[kStage2], m_value[kStage3]};
    // All the stages are computed, not just the active ones, so raising the stage count needs no
    // recalculation.
    for (int i = 0; i < kMaxStages; ++i) {
        const float f = stageFactor(stageValues[i]);
        m_coefficient[0][i] = -allpassCoefficient(f * 150.0f * m_inverseSampleRate);
        // The right side's factor is 1 + 9 w^2 times the left's: equal at width 0, 3.25 times at
        // 0.5 and ten times at 1. The text display shows this ratio.
        m_coefficient[1][i] = -allpassCoefficient(f * (150.0f + 1350.0f * w * w) * m_inverseSampleRate);
    }
}

void FX_StereoEnh::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    // The value has to be stored first, because setCoefficients() reads everything from m_value.
    FX::setParameter(index, value);
    switch (index) {
    case kWidth:
    case kStage1:
    case kStage2:
    case kStage3:
        setCoefficients();
        break;
    case kStages:
        // Staying under 3 keeps a value of 1 at three stages; 0.5 gives 1 + 1 = 2.
        m_stageCount = 1 + static_cast<int>(2.9f * value);
        break;
    case kPanTrim:
        m_panTrim = 0.3f * value + 0.35f;
        break;
    default:
        break;
    }
}

void FX_StereoEnh::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    // The gains add up to 2, with 0.5 as the neutral trim. The ends, 0.35 and 0.65, give 1.3 / 0.7
    // and 0.7 / 1.3.
    const float gain[2] = {2.0f - 2.0f * m_panTrim, 2.0f * m_panTrim};
    const int stages = m_stageCount;
    // A stage switched on again later then starts from silence, not from the state it was left
    // with.
    for (auto& channel : m_stage) {
        for (int k = stages; k < kMaxStages; ++k)
            channel[k].reset();
    }
    dsp::forFramesFlushing(
        count,
        [&](int i) {
            float* frame = frames + 2 * i;
            for (int c = 0; c < 2; ++c) {
                float y = frame[c];
                for (int k = 0; k < stages; ++k)
                    y = m_stage[c][k].process(y, m_coefficient[c][k]);
                frame[c] = y * gain[c];
            }
        },
        [this] {
            for (auto& channel : m_stage) {
                for (dsp::FirstOrderAllpass& stage : channel)
                    stage.state = dsp::flushTiny(stage.state);
            }
        });
}

void FX_StereoEnh::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[FX::kParameterCount] = {
        "Width", nullptr, "Stage 1", "Stage 2", "Stage 3", "Stages", "Pan Trim"};
    if (!fxTableName(names, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_StereoEnh::getParameterText(int index, char* text, std::size_t size) const
{
    switch (index) {
    case kWidth:
        kiv::formatText(text, size, "R x %.2f", static_cast<double>(9.0f * m_value[kWidth] * m_value[kWidth] + 1.0f));
        break;
    case kStage1:
    case kStage2:
    case kStage3:
        kiv::formatText(text, size, "%.0f Hz", static_cast<double>(stageFactor(m_value[index]) * 100.0f));
        break;
    case kStages:
        kiv::formatText(text, size, "%d", m_stageCount);
        break;
    case kPanTrim:
        // The range is -50..50, and 0 is the setting where both gains are 1.
        kiv::formatText(text, size, "%.0f", fxWholeNumber(static_cast<double>(m_value[kPanTrim] * 100.0f - 50.0f)));
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
