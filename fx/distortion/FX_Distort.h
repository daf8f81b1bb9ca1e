#pragma once

#include "fx/FX.h"

// Distortion: a tone filter (lowpass below the middle of Tone, highpass
// above it) before a hard-clipped cubic whose shape Bias sets.
class FX_Distort : public FX {
public:
    enum Parameter { kMix = 0, kDrive = 2, kBias = 3, kOut = 4, kTone = 5 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

private:
    void setTone(float v);

    float m_drive = 1.0f;
    float m_shape = 1.0f; // k: 1 the clamped input itself, 0 a pure cube
    float m_gain = 0.0f;
    float m_mix = 0.0f;
    float m_state[2] = {};
    float m_toneCoefficient = 1.0f;
    bool m_highpass = false;
};
