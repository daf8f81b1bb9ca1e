#include "engine/part/KZStrataArp.h"

#include "engine/util/KZStrataLaws.h"

namespace {

// Defaults of the 17 settings (normalised).
constexpr float kDefaults[KZStrataArp::kParameterCount] = {
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.55f, 0.5f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};

} // namespace

KZStrataArp::KZStrataArp()
{
    for (int i = 0; i < kParameterCount; ++i)
        m_parameters[i] = kDefaults[i];
}

void KZStrataArp::setParameter(int index, float x)
{
    if (index < 0 || index >= kParameterCount)
        return;
    m_parameters[index] = x;
    if (index == 0)
        m_on = strata::choice(x, 2) != 0;
    else if (index == 2)
        m_mode = strata::choice(x, 16);
}

float KZStrataArp::getParameter(int index) const
{
    return index >= 0 && index < kParameterCount ? m_parameters[index].get() : 0.0f;
}

bool KZStrataArp::noteInput(const MidiMessage*)
{
    return false;
}

int KZStrataArp::processBlock(int frames, double, MidiMessage*)
{
    return frames;
}

void KZStrataArp::setPendingPhrase(const std::uint8_t* phrase, std::uint32_t bytes)
{
    m_pendingBytes = phrase ? bytes : 0;
    m_pendingPhrase.store(phrase, std::memory_order_release);
}
