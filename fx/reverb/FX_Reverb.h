#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// The plain reverb: the mono sum, filtered, through four chained allpass
// steps into four cross-coupled recirculating lines.
class FX_Reverb : public FX {
public:
    enum Parameter { kMix = 0, kTime = 2, kLowEq = 3, kHighEq = 4 };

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
    float m_mix = 0.0f;
    float m_feedback = 0.0f;
    float m_lowpassCoefficient = 1.0f;
    float m_highpassCoefficient = 0.0f;
    bool m_ready = false;
};
