#pragma once

#include "engine/util/KZStrataRelaxed.h"

// Offset codes: the part's offsets and edit-knob destinations that elements
// receive (the same numbers name the knob destinations and their texts).
enum KZStrataOffsetCode : int {
    kOffsetWave = 0,
    kOffsetLfoRate = 1,
    kOffsetCutoff = 2,
    kOffsetResonance = 3,
    kOffsetFilterEnv = 4,
    kOffsetFilterAttack = 5,
    kOffsetFilterDecay = 6, // also the Filt Env release
    kOffsetAttack = 7,
    kOffsetDecay = 8,
    kOffsetRelease = 9,
    kOffsetStart = 10,
    kOffsetGlide = 11,
    kOffsetRotarySpeed = 12, // drives the rotary speaker effects, not the elements
    kOffsetSustain = 13,
    kOffsetFilterSustain = 14,
    kOffsetCodeCount = 15,
};

// Entries of the part control block.
enum KZStrataControlEntry : int {
    kControlOffsetAmount = 0, // + offset code: amount a (-1..1)
    kControlOffsetValue = 15, // + offset code: value o
    kControlVoiceMode = 30, // choice of 3
    kControlQuality = 31, // choice of 3
    kControlExpression = 32,
    kControlTempoRatio = 33, // 120 / tempo
    kControlTempo = 34, // beats per minute
    kControlBeatsPerSample = 35,
    kControlLfoRateSwitch = 36,
    kControlKeyInputSwitch = 37, // effects get the key input while below 0.5
    kControlKeyPitch = 38, // log pitch of the part's current key, -10 when none
    kControlKeyInputAux = 39, // the second float of the effects' key input
    kControlLayer = 40,
    kControlVariant = 41,
    kControlChanged = 42, // elements set it after item, filter-mode and slot changes
    kControlVelocity = 43,
    kControlCount = 44,
};

// The 44 floats of a part engine that its elements read (and entry 42 that
// they set). Any thread may read or write the entries; entries 38 and 39 are
// the two floats handed to effects as their key input (FX::setControlInput)
// and belong to the audio thread.
class KZStrataPartControls {
public:
    // The entries of a new part: quality 0.5, expression 1, tempo 120 at
    // 44.1 kHz, no key held, layer control 0.375, all others 0.
    KZStrataPartControls();
    KZStrataPartControls(const KZStrataPartControls&) = delete;
    KZStrataPartControls& operator=(const KZStrataPartControls&) = delete;

    // 0 for entries outside 0..43.
    float get(int entry) const;
    // Entries outside 0..43 are ignored.
    void set(int entry, float value);

    // Entries 38 and 39 as the effects read them.
    float* keyInput() { return m_keyInput; }

private:
    strata::Relaxed<float> m_entries[kControlCount];
    float m_keyInput[2] = {};
};
