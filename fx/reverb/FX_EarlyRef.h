#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// A room's first reflections: five short allpass steps in one buffer, the
// left output after the fifth and the right after the fourth.
class FX_EarlyRef : public FX {
public:
    enum Parameter { kMix = 0, kTime = 2, kLowEq = 3, kHighEq = 4 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float baseLength() const { return m_baseLength; }
    float diffusion() const { return m_diffusion; }

private:
    dsp::DelayLine m_buffer;
    float m_baseLength = 10.0f;
    float m_diffusion = 0.9f;
    float m_mix = 0.0f;
    float m_lowpassCoefficient = 1.0f;
    float m_highpassCoefficient = 0.0f;
    dsp::OnePoleLowpass m_lowpass;
    dsp::OnePoleHighpass m_highpass;
};
