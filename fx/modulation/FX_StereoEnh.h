#pragma once

#include "dsp/Allpass.h"
#include "fx/FX.h"

// Stereo enhancer: one to three first-order allpass stages per channel, the
// right channel's corners set higher than the left's, so the two sides
// differ in phase but not in level.
class FX_StereoEnh : public FX {
public:
    enum Parameter { kWidth = 0, kStage1 = 2, kStage2 = 3, kStage3 = 4, kStages = 5, kPanTrim = 6 };
    static constexpr int kMaxStages = 3;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    int stageCount() const { return m_stageCount; }
    // The coefficient a of stage 0..2 of a channel in y = (y1 - x) a + x1.
    float coefficient(int channel, int stage) const { return -m_coefficient[channel & 1][stage]; }

private:
    void setCoefficients();

    int m_stageCount = 1;
    float m_panTrim = 0.5f;
    // Stored negated: the kit's stage y = a x + s is the same allpass with -a.
    float m_coefficient[2][kMaxStages] = {};
    dsp::FirstOrderAllpass m_stage[2][kMaxStages];
};
