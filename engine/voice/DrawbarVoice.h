#pragma once

#include "engine/voice/VoiceNoise.h"

#include <cstdint>

struct KZStrataVoice;
struct KZStrataVoiceKind;

// The drawbar organ voice's own state: three read positions in the item's
// tonewheel table (octave, fifth and third partials), the drawbar levels
// that glide one at a time toward their targets, the percussion and the key
// click.
struct KZStrataOrganVoiceState {
    static constexpr int kDrawbars = 9;
    static constexpr int kPositions = 3; // A octaves, B fifths, C the third

    // The item's 16-bit values; null when the item cannot be played.
    const std::uint8_t* table = nullptr;
    int position[kPositions] = {}; // in 16-bit values from the item start
    int end[kPositions] = {};
    int length[kPositions] = {};
    std::uint32_t phase = 0; // the low 16 bits are the fraction between two frames
    std::int32_t step = 0; // 65536 per frame
    int target[kDrawbars + 1] = {}; // the tenth word stays 0
    int level[kDrawbars] = {};
    int moving = -1; // the drawbar that glides; -1 takes all targets at once
    int direction = 0;
    int shift = 0; // how far folded drawbars are lowered: 0 or 1
    int fold[4] = {}; // A, B (0 to 3), C, D: which drawbars fold back an octave
    int stamp = 0; // the element's parameter stamp of the loaded drawbars
    float percussion = 0.0f;
    float decay = 1.0f; // per control tick
    float split = 0.0f; // 0 on the second harmonic, 1 on the third
    int percussionA = 0;
    int percussionB = 0;
    int click = 0; // control ticks left
    float clickLevel = 0.0f;
    float clickCoefficient = 0.0f;
    float clickState = 0.0f;
    float scale = 0.0f;
    KZStrataVoiceNoise noise;
};

// The drawbar organ voice (element type Drawbar): its start and render mode 5.
const KZStrataVoiceKind& strataDrawbarVoiceKind();
// A released organ voice restarts its key click as a softer, darker release click.
void strataDrawbarRelease(KZStrataVoice& v);
