#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// A gated reverb: a short diffuser feeds integrating combs with the
// difference between the signal and itself a fixed time earlier, so every
// comb returns a finite train of echoes and the tail stops dead.
class FX_NonLinRev : public FX {
public:
    enum Parameter { kMix = 0, kTime = 2, kLowEq = 3, kHighEq = 4 };
    static constexpr int kCombs = 5;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    // The comb distances t1..t5 for the current Time.
    void combDistances(int (&distances)[kCombs]) const;

private:
    // Silence in every buffer and state, as a fresh prepare leaves them.
    void restart();

    dsp::DelayLine m_diffuser;
    dsp::DelayLine m_combs[kCombs];
    int m_multiplier = 1; // K
    float m_diffuserLength = 0.0f;
    bool m_restart = false;
    float m_mix = 0.0f;
    float m_lowpassCoefficient = 1.0f;
    float m_highpassCoefficient = 0.0f;
    dsp::OnePoleLowpass m_lowpass;
    dsp::OnePoleHighpass m_highpass;
    bool m_ready = false;
};
