#pragma once

#include "dsp/LfoPhase.h"

// The sweep shared by the phasers: a phase p in -1..1 advanced once per
// control tick, read as p^2, so one sweep down and up takes 1 / f seconds,
// and the laws that turn it into a first-order allpass coefficient.
namespace phaser {

constexpr int kTickFrames = 32;

// The allpass stages y = a x + s, s = x - a y have their pole at -a: at
// |a| >= 1 they ring up without bound. The centre and depth laws reach
// 51772 / sr - 1, above 1 below about 26 kHz, so every coefficient is held
// inside this bound.
constexpr float kCoefficientLimit = 0.999f;

inline float limitCoefficient(float a)
{
    return a < kCoefficientLimit ? (a > -kCoefficientLimit ? a : -kCoefficientLimit) : kCoefficientLimit;
}

// Depth d: the sweep's span of the coefficient.
inline float depthSpan(float d, float sampleRate)
{
    return d * d * 25600.0f / sampleRate;
}

// Centre c: the coefficient at the bottom of the sweep.
inline float centreCoefficient(float c, float sampleRate)
{
    return (c * c * c * 25672.375f + 500.0f) / sampleRate - 1.0f;
}

class Lfo {
public:
    void reset() { m_phase = 0.0f; }
    // f Hz: f * 64 / sr per tick of 32 frames, two per cycle.
    void setRate(float hertz, float sampleRate) { m_increment = hertz * 64.0f / sampleRate; }
    void tick() { m_phase = dsp::wrapPhase(m_phase + m_increment, 1.0f, 2.0f); }

    float phase() const { return m_phase; }
    // The sweep value of the phase shifted by offset (0..2).
    float sweep(float offset = 0.0f) const
    {
        const float q = dsp::wrapPhase(m_phase + offset, 1.0f, 2.0f);
        return q * q;
    }

private:
    float m_phase = 0.0f;
    float m_increment = 0.0f;
};

} // namespace phaser
