#pragma once

#include "fx/FX.h"

// Compressor: follows the stereo peak with a fast attack and a release that
// starts held and accelerates, and above the threshold divides the gain by a
// line through the threshold whose slope is the ratio.
class FX_Compressor : public FX {
public:
    enum Parameter { kOutput = 0, kThresh = 2, kRatio = 3, kAttack = 4, kRelease = 5 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float envelope() const { return m_envelope; }
    float holdFactor() const { return m_hold; }
    float threshold() const { return m_threshold; }
    float outputGain() const { return m_output; }

private:
    float m_output = 1.0f;
    float m_threshold = 1.0f;
    float m_slope = 0.0f;
    float m_attack = 1.0f;
    float m_release = 1.0f; // the per-frame factor the release accelerates to
    float m_envelope = 0.0f;
    float m_hold = 1.0f;
};
