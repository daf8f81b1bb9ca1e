/*
 * Implements what effects share: the sample rate, twelve stored parameters with their names and
 * texts, the silence tail and creation by type number. FX::create looks up the table row, has the
 * factory build the class and copies the row's kinds and defaults in; later edits arrive through
 * setParameter. The kinds then choose how the base names and prints each value. A subclass
 * brackets its processing with beginTail and endTail, which share m_tailCounter.
 */
#include "fx/FX.h"

#include "kiv/Text.h"
#include "parameters/kzParameterType.h"

#include <cmath>

namespace {

bool isParameterIndex(int index)
{
    return index >= 0 && index < FX::kParameterCount;
}

} // namespace

FX::~FX() = default;

void FX::prepare(float sampleRate)
{
    if (!std::isfinite(sampleRate) || !(sampleRate > 0.0f))
        return;
    m_sampleRate = sampleRate;
    m_inverseSampleRate = 1.0f / sampleRate;
}

void FX::setControlInput(float*) { }

void FX::setTempo(float, float) { }

void FX::process(float*, int, double, bool*) { }

void FX::setParameter(int index, float value)
{
    if (isParameterIndex(index))
        m_value[index] = value;
}

float FX::getParameter(int index) const
{
    return isParameterIndex(index) ? m_value[index] : 0.0f;
}

void FX::getParameterName(int index, char* text, std::size_t size) const
{
    if (index == -1) {
        kiv::copyText(text, size, m_info ? m_info->displayName : "");
        return;
    }
    if (!isParameterIndex(index)) {
        kiv::copyText(text, size, "");
        return;
    }
    kindName(m_kind[index], text, size);
}

void FX::getParameterText(int index, char* text, std::size_t size) const
{
    if (!isParameterIndex(index)) {
        kiv::copyText(text, size, "");
        return;
    }
    kindText(m_kind[index], m_value[index], text, size);
}

FX_ParamType FX::kind(int index) const
{
    return isParameterIndex(index) ? static_cast<FX_ParamType>(m_kind[index]) : kFxParamNone;
}

void FX::kindName(std::uint32_t kind, char* text, std::size_t size)
{
    // Indexed by the enum value, so the order must follow FX_ParamType.
    static const char* const names[] = {
        "", "Mix", "Sync", "Rate", "Depth", "Delay", "Gain", "Feedback", "Phase", "HF Damp"};
    kiv::copyText(text, size, kind <= kFxParamHFDamp ? names[kind] : "");
}

void FX::kindText(std::uint32_t kind, float v, char* text, std::size_t size)
{
    // ln 400: the rate law spans 20 s to 20 Hz with 1 s / 1 Hz in the middle.
    constexpr float kRateSpan = 5.9914646f;
    switch (kind) {
    case kFxParamSync:
        kiv::copyText(text, size, v > 0.5f ? "ON" : "OFF");
        return;
    case kFxParamRate:
        // Exactly 0.5 falls on the seconds side and prints "1.00 s"; 0.75 gives exp(1.498), "4.47
        // Hz".
        if (v > 0.5f)
            kiv::formatText(text, size, "%.2f Hz", static_cast<double>(std::exp((v - 0.5f) * kRateSpan)));
        else
            kiv::formatText(text, size, "%.2f s", static_cast<double>(std::exp((0.5f - v) * kRateSpan)));
        return;
    case kFxParamDelay:
        // Quadratic, for finer steps at short times: 0.5 gives 10.0 ms, 1 gives 40.0 ms.
        kiv::formatText(text, size, "%.1f ms", static_cast<double>(v * 40.0f * v));
        break;
    case kFxParamGain:
        kiv::formatText(text, size, "%.1f dB", static_cast<double>(v * 36.0f - 18.0f));
        break;
    case kFxParamPhase:
        // The degree sign is the single Windows-1252 byte 0xB0.
        kiv::formatText(text, size, "%.0f\xB0", static_cast<double>(v * 360.0f));
        break;
    case kFxParamHFDamp:
        kiv::formatText(text, size, "%.0f %%", static_cast<double>((1.0f - v) * 100.0f));
        break;
    default: // none, Mix, Depth, Feedback and unknown kinds
        kiv::formatText(text, size, "%.0f %%", static_cast<double>(v * 100.0f));
        break;
    }
    // A gain value of 0.499 comes to -0.036 dB, which formats as "-0.0 dB". Sync and Rate return
    // earlier because they cannot print a negative zero.
    tidyZeroSign(text);
}

bool FX::beginTail(int count, bool* idle)
{
    if (idle && *idle) {
        // Tested before the subtraction, so the block that takes the counter below zero is still
        // processed. From 200000 with blocks of 512, 391 silent blocks run and the next is
        // skipped; the counter then stays put and cannot overflow.
        if (m_tailCounter < 0)
            return false;
        m_tailCounter -= count > 0 ? count : 0;
    } else {
        reloadTail();
    }
    return true;
}

void FX::endTail(const float* frames, int count, bool* idle)
{
    if (!idle || !*idle || !frames)
        return;
    const double audible = static_cast<double>(kAudibleLevel);
    for (int i = 0; i < count; ++i) {
        const double level =
            std::fabs(static_cast<double>(frames[2 * i])) + std::fabs(static_cast<double>(frames[2 * i + 1]));
        // The channels are summed: 6e-6 on both sides gives 1.2e-5 and counts as audible.
        if (level > audible) {
            reloadTail();
            *idle = false;
            return;
        }
    }
}

void FX::applyStoredValues()
{
    // The call is virtual, so a subclass recomputes its coefficients from the unchanged values.
    for (int i = 0; i < kParameterCount; ++i)
        setParameter(i, m_value[i]);
}

void FX::applyTypeDefaults(const FX_TypeInfo& info)
{
    // The pointer is kept, so the row must outlive the effect. Values are written directly,
    // without setParameter, so nothing derived from them is updated here.
    m_info = &info;
    for (int i = 0; i < kParameterCount; ++i) {
        m_kind[i] = info.kinds[i];
        m_value[i] = info.defaults[i];
    }
    m_tailCounter = 0;
}

FX* FX::create(int type)
{
    const FX_TypeInfo* info = findType(type);
    if (!info)
        return nullptr;
    FX* fx = FX_Factory::create(info->className);
    if (fx)
        fx->applyTypeDefaults(*info);
    return fx;
}
