#pragma once

#include "dsp/DelayLine.h"
#include "fx/FX.h"

// Amp simulator: a pre-filter with a driven clip, a two-tap cabinet and a
// tone stack, in eight models, with a feedback line tuned to the part's held
// key that sustains the amp's output while the key is held.
class FX_AmpSim : public FX {
public:
    enum Parameter { kMix = 0, kModel = 2, kDrive = 3, kFeedback = 4, kTreble = 5, kMode = 6 };
    static constexpr int kModelCount = 8;
    // The part writes this key pitch (or below) when no key is held.
    static constexpr float kNoKey = -9.0f;
    static constexpr float kGate = 0.99f;

    void prepare(float sampleRate) override;
    void setControlInput(float* keyInput) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    int model() const { return m_model; }

private:
    struct Coefficients {
        float c7 = 0.0f, c8 = 0.0f, c9 = 0.0f; // tone stack
        float sv = 0.0f, damping = 0.0f; // pre-filter
        int tap1 = 0, tap2 = 0; // cabinet taps, frames
        float gain1 = 0.0f, gain2 = 0.0f;
    };
    struct Channel {
        float a = 0.0f, b = 0.0f; // pre-filter
        float d2 = 0.0f, d3 = 0.0f, d4 = 0.0f, d5 = 0.0f, d6 = 0.0f; // tone stack
        dsp::DelayLine cabinet;

        void clearStates();
        void flushStates();
        // Pre-filter, clip and cabinet on the amp's input s: the cabinet's output.
        float amp(float s, float drive, const Coefficients& k);
        // The tone stack on y; v is its first sum, which the treble adds in.
        float toneStack(float y, const Coefficients& k, bool stereo, float& v);
    };

    void updateKey(bool* idle);
    void setModel(float v);
    void processMono(float* frames, int count, float feedback);
    void processStereo(float* frames, int count, float feedback);
    void flushStates();

    float m_mix = 0.0f;
    float m_drive = 1.0f;
    int m_model = 0;
    Coefficients m_k;
    Channel m_channel[2];
    dsp::DelayLine m_feedbackLine;
    int m_feedbackTap = 1;
    float m_tapFraction = 0.0f;
    float m_feedbackLow = 0.0f;
    float m_feedbackLowCoefficient = 0.0f;
    float* m_key = nullptr;
    float m_lastKey = -10.0f;
    float m_feedback = 0.0f;
    float m_gate = 0.0f;
    float m_treble = 0.0f;
    bool m_stereo = false;
};
