/*
 * Validates and stores the tempo and fits synced lengths to a limit; once a host tempo is
 * accepted, sample-rate changes no longer touch it.
 */
#include "dsp/TempoSync.h"

#include <cmath>

namespace dsp {

bool TempoSync::isUsable(float bpm, float beatsPerSample)
{
    // The reciprocals are tested too: a denormal value is finite and positive, yet dividing by it
    // can overflow to infinity.
    return std::isfinite(bpm) && bpm > 0.0f && std::isfinite(beatsPerSample) && beatsPerSample > 0.0f &&
        std::isfinite(1.0f / beatsPerSample) && std::isfinite(60.0f / bpm);
}

bool TempoSync::setTempo(float bpm, float beatsPerSample)
{
    if (!isUsable(bpm, beatsPerSample))
        return false;
    m_bpm = bpm;
    m_beatsPerSample = beatsPerSample;
    m_fromHost = true;
    return true;
}

void TempoSync::setSampleRate(float sampleRate)
{
    if (m_fromHost || !std::isfinite(sampleRate) || !(sampleRate > 0.0f))
        return;
    m_beatsPerSample = kDefaultBpm / 60.0f / sampleRate;
}

float halveToFit(float length, float limit)
{
    if (!(limit > 0.0f) || !std::isfinite(limit) || !(length > 0.0f))
        return 0.0f;
    // Halving infinity leaves infinity, so the loop below would never end.
    if (std::isinf(length))
        return limit;
    // A finite float above a positive limit needs fewer than 300 halvings.
    while (length > limit)
        length *= 0.5f;
    return length;
}

} // namespace dsp
