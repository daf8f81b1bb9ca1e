/*
 * Keeps a part's control values under their entry numbers, with entries 38 and 39 held as a
 * separate plain pair that keyInput hands out as one pointer.
 */
#include "engine/part/KZStrataPartControls.h"

KZStrataPartControls::KZStrataPartControls()
{
    set(kControlQuality, 0.5f);
    set(kControlExpression, 1.0f);
    set(kControlTempoRatio, 1.0f);
    set(kControlTempo, 120.0f);
    set(kControlBeatsPerSample, 2.0f / 44100.0f);
    set(kControlKeyPitch, -10.0f);
    set(kControlLayer, 0.375f);
}

float KZStrataPartControls::get(int entry) const
{
    // Entry 38 is m_keyInput[0] and 39 is m_keyInput[1].
    if (entry == kControlKeyPitch || entry == kControlKeyInputAux)
        return m_keyInput[entry - kControlKeyPitch];
    return entry >= 0 && entry < kControlCount ? m_entries[entry].get() : 0.0f;
}

void KZStrataPartControls::set(int entry, float value)
{
    if (entry == kControlKeyPitch || entry == kControlKeyInputAux)
        m_keyInput[entry - kControlKeyPitch] = value;
    else if (entry >= 0 && entry < kControlCount)
        m_entries[entry].set(value);
}
