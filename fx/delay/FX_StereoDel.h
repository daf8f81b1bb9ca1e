#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "dsp/TempoSync.h"
#include "fx/FX.h"

// Two echo lines, left and right, whose feedback runs straight (each line
// into itself) or crossed (ping-pong), with a signed feedback amount.
class FX_StereoDel : public FX {
public:
    enum Parameter { kMix, kSync, kDelay, kFeedback, kBalance, kHFDamp };
    static constexpr float kLineSeconds = 1.5f;

    ~FX_StereoDel() override;

    void prepare(float sampleRate) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    int leftDelay() const { return m_leftDelay; }
    int rightDelay() const { return m_rightDelay; }

private:
    void updateDelay();

    dsp::DelayLine m_line[2];
    int m_leftDelay = 0;
    int m_rightDelay = 0;
    float m_fraction = 0.0f;
    float m_feedback = 0.0f; // signed: above 0 straight, else crossed
    float m_damp = 1.0f;
    dsp::OnePoleLowpass m_lowpass[2];
    float m_mix = 0.0f;
    dsp::TempoSync m_tempo;
};
