#pragma once

#include "dsp/OnePole.h"
#include "fx/FX.h"

// Enhancer: adds a tuned treble band taken from a two-integrator filter of
// each channel, and a low band of the channel sum shared by both channels.
class FX_Enhancer : public FX {
public:
    enum Parameter { kHiDepth = 0, kHiTune = 2, kLoDepth = 3, kLoTune = 4 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float tuneCoefficient() const { return m_c; }
    float tuneDamping() const { return m_d; }

private:
    struct Channel {
        float band = 0.0f;
        float low = 0.0f;
        float previous = 0.0f;
    };

    float m_hiDepth = 0.0f;
    float m_t = 0.5f; // 1 - Hi Tune
    float m_c = 0.0f;
    float m_d = 0.9f;
    float m_loDepth = 0.0f;
    float m_loCoefficient = 0.0f;
    Channel m_channel[2];
    dsp::OnePoleLowpass m_sum[2]; // two low-pass stages of left + right
};
