#pragma once

#include "dsp/Envelope.h"
#include "fx/FX.h"

// Punch: a peak compressor whose gain target falls as A / e + B above the
// threshold (a rational curve through unity at the threshold), approached
// with separate attack and release; the output level restores a full-scale
// peak to the Output level.
class FX_Punch : public FX {
public:
    enum Parameter { kOutput = 0, kDrive = 2, kRatio = 3, kAttack = 4, kRelease = 5 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float threshold() const { return m_threshold; }
    float curveA() const { return m_a; }
    float curveB() const { return m_b; }
    float level() const { return m_level; }
    float gain() const { return m_gain; }

private:
    void updateCurve();

    float m_exponent = -0.0001f; // x: the threshold is 0.25 e^x
    float m_threshold = 0.25f;
    float m_q = 1.0f;
    float m_a = 0.0f;
    float m_b = 1.0f;
    float m_level = 1.0f;
    float m_attack = 0.99f;
    float m_release = 0.99f;
    float m_decay = 1.0f;
    float m_gain = 1.0f;
    int m_changes = 0;
    int m_seen = 0;
    dsp::DecayingPeak m_peak;
};
