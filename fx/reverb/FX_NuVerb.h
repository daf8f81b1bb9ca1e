#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// The reverb with pre-delay, early-reflection length, diffusion and size:
// a pre-delayed diffuser into four lines that each hold an allpass and feed
// one another, two of them through a damping lowpass.
class FX_NuVerb : public FX {
public:
    enum Parameter {
        kMix = 0,
        kTime = 2,
        kPreDelay = 3,
        kHfDamping = 4,
        kLowEq = 5,
        kHighEq = 6,
        kErLength = 7,
        kDiffusion = 8,
        kSize = 9,
    };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

private:
    dsp::DelayLine m_diffuser;
    dsp::DelayLine m_lines[4];
    float m_diffuserLength = 0.0f; // d1
    float m_lineLength = 0.0f; // d2
    dsp::OnePoleLowpass m_lowpass;
    dsp::OnePoleHighpass m_highpass;
    float m_out[4] = {}; // a, b, c, d
    dsp::OnePoleLowpass m_damp3;
    dsp::OnePoleLowpass m_damp4;
    float m_mix = 0.0f;
    float m_feedback = 0.0f;
    float m_lowpassCoefficient = 1.0f;
    float m_highpassCoefficient = 0.0f;
    float m_dampingCoefficient = 1.0f;
    bool m_ready = false;
};
