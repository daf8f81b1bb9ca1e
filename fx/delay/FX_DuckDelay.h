#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "dsp/TempoSync.h"
#include "fx/FX.h"

// A two-tap echo whose level follows the input: a loud input ducks the
// echoes (Depth above the middle) or opens them (below), with a threshold
// that also follows whether a key is held.
class FX_DuckDelay : public FX {
public:
    enum Parameter {
        kMix,
        kSync,
        kDelay,
        kFeedback,
        kBalance,
        kLoDamp,
        kHFDamp,
        kDepth,
        kThreshold,
        kAttack,
        kRelease
    };
    static constexpr float kLineSeconds = 1.51f;

    ~FX_DuckDelay() override;

    void prepare(float sampleRate) override;
    void setControlInput(float* keyInput) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    int leftDelay() const { return m_leftDelay; }
    int rightDelay() const { return m_rightDelay; }
    // The echo gain the next frame applies.
    float echoGain() const { return m_duck + m_depthOffset; }

private:
    void updateDelay();

    const float* m_key = nullptr;
    dsp::DelayLine m_line;
    int m_leftDelay = 0;
    int m_rightDelay = 0;
    float m_fraction = 0.0f;
    float m_feedback = 0.0f;
    float m_damp = 1.0f;
    dsp::OnePoleLowpass m_lowpass;
    float m_mix = 0.0f;
    dsp::TempoSync m_tempo;
    dsp::OnePoleLowpass m_lowDamp;
    float m_lowDampCoefficient = 0.0f;
    float m_lowDampAmount = 0.0f;
    float m_duck = 0.0f;
    float m_threshold = 0.03f;
    float m_depthOffset = 1.0f;
    float m_depthTarget = 1.0f;
    float m_attack = 0.0f;
    float m_release = 0.0f;
};
