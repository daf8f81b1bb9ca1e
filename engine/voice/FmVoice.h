#pragma once

#include <cstdint>

struct KZStrataVoiceKind;

// The FM voice's own state: two operators shaped by u - u^3 that modulate
// the phase of a polynomial carrier.
struct KZStrataFmVoiceState {
    static constexpr std::int32_t kOperatorCycle = 1 << 23;

    std::int32_t phase[2] = {}; // operator phases, 2^23 per cycle
    std::int32_t step[2] = {};
    float ratio[2] = {}; // operator frequency ratios times 2^22 (per voice increment)
    float level1 = 0.0f; // operator 1 heard directly
    float depth1 = 0.0f; // operator 1 modulating the carrier
    float index = 0.0f; // operator 2's modulation index, moving toward its target
    float indexTarget = 0.0f;
    float smoothing = 1.0f; // of the index, per control tick
    float fixedStep = -1.0f; // a fixed carrier increment per sample; below 0 off
    float carrier = 0.0f; // carrier phase, -1..1
    float indexScale = 1.0f; // from the wave position
};

// The FM voice (element type FM): its start and render mode 8.
const KZStrataVoiceKind& strataFmVoiceKind();
