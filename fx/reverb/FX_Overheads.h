#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// Overhead room sound: two chains of four allpass steps in one buffer whose
// segments grow by the room factor, combined into a wide stereo pair.
class FX_Overheads : public FX {
public:
    enum Parameter { kMix = 0, kTime = 2, kLowEq = 3, kHighEq = 4, kDiffusion = 5, kRoomSize = 6 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

private:
    dsp::DelayLine m_buffer;
    float m_baseLength = 10.0f;
    float m_diffusion = 0.3f;
    float m_room = 0.75f;
    float m_mix = 0.0f;
    float m_lowpassCoefficient = 1.0f;
    float m_highpassCoefficient = 0.0f;
    dsp::OnePoleLowpass m_lowpass;
    dsp::OnePoleHighpass m_highpass;
};
