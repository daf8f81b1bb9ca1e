#pragma once

#include "dsp/DcBlocker.h"
#include "fx/FX.h"

// Overdrive: an asymmetric square law, bent softly on its positive side,
// with its DC removed.
class FX_Overdrive : public FX {
public:
    enum Parameter { kMix = 0, kDrive = 2, kBias = 3, kOut = 4 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

private:
    float m_drive = 1.0f;
    float m_bias = 0.0f;
    float m_biasOffset = 0.0f; // the curve's output at silence, taken off before the DC blocker
    float m_gain = 0.0f;
    float m_mix = 0.0f;
    dsp::DcBlocker m_dc[2];
};
