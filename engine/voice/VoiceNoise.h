#pragma once

#include <cstdint>
#include <cstring>

// The synthesised voices' noise: a float just above a power of two whose low
// 16 mantissa bits run a multiplicative generator, so that the float itself
// is the noise sample (128 + 0..1 in steps of 2^-16, or 64 + 0..0.5).
struct KZStrataVoiceNoise {
    std::uint32_t bits = 0;

    // An odd seed: a multiplier of 91 keeps odd values odd, so the generator
    // never falls onto its zero cycle.
    void seed(float start)
    {
        std::memcpy(&bits, &start, sizeof bits);
        bits |= 1u;
    }
    float value() const
    {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    void multiply() { bits = (bits & 0xFFFF0000u) | ((bits * 91u) & 0xFFFFu); }
    void increment() { bits = (bits & 0xFFFF0000u) | ((bits + 1u) & 0xFFFFu); }
};
