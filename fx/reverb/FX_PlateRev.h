#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// The plate: the hall's pre-delay and input stage, a longer six-step
// diffuser and four cross-coupled lines as in the plain reverb. HF Damp is
// stored but damps nothing: the plate's lines stay bright, as its patches
// were voiced.
class FX_PlateRev : public FX {
public:
    enum Parameter { kMix = 0, kTime = 2, kPreDelay = 3, kHfDamp = 4, kLowEq = 5, kHiEq = 6 };
    static constexpr int kDiffuserStages = 6;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    // The diffuser's segment lengths for a base length; their sum is the
    // span the diffuser buffer must hold.
    static void diffuserSegments(float baseLength, int (&segments)[kDiffuserStages]);
    int diffuserLength() const { return m_diffuser.length(); }

private:
    dsp::DelayLine m_preDelayLine;
    dsp::DelayLine m_diffuser;
    dsp::DelayLine m_lines[4];
    dsp::OnePoleLowpass m_lowpass;
    dsp::OnePoleHighpass m_highpass;
    float m_out[4] = {}; // a, b, c, d
    int m_preDelay = 0;
    float m_baseLength = 0.0f;
    float m_feedback = 0.0f;
    float m_mix = 0.0f;
    float m_lowpassCoefficient = 1.0f;
    float m_highpassCoefficient = 0.0f;
    bool m_ready = false;
};
