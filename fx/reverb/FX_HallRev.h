/*
 * Declares the delay lines, filter states and derived coefficients that prepare sets up,
 * setParameter updates and process carries from block to block.
 */
#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// The hall: a pre-delay of up to 0.4 s, four allpass steps and six parallel
// damped combs whose loop inverts.
class FX_HallRev : public FX {
public:
    enum Parameter { kMix = 0, kTime = 2, kPreDelay = 3, kHfDamp = 4, kLowEq = 5, kHiEq = 6 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

private:
    static constexpr int kCombs = 6;

    dsp::DelayLine m_preDelayLine;
    dsp::DelayLine m_diffuser;
    dsp::DelayLine m_combs[kCombs];
    dsp::OnePoleLowpass m_damping[kCombs];
    dsp::OnePoleLowpass m_lowpass;
    dsp::OnePoleHighpass m_highpass;
    // In samples, and kept below the length of m_preDelayLine.
    int m_preDelay = 0;
    float m_baseLength = 0.0f;
    // Negative once Time has been applied, so successive echoes of a comb alternate in sign.
    float m_feedback = 0.0f;
    float m_mix = 0.0f;
    float m_lowpassCoefficient = 1.0f;
    float m_highpassCoefficient = 0.0f;
    float m_dampingCoefficient = 1.0f;
    // False until the buffers have been allocated; process then returns and leaves the frames as
    // they are.
    bool m_ready = false;
};
