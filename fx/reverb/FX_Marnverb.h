#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// A true-stereo reverb of four cross-coupled tanks of six allpass steps each,
// after a stereo pre-delay. A Size change waits until the knob has rested
// for 0.2 s, so that moving it does not smear the tanks.
class FX_Marnverb : public FX {
public:
    enum Parameter { kMix = 0, kTime = 2, kPreDelay = 3, kDamping = 4, kLowEq = 5, kHighEq = 6, kSize = 7, kShape = 8 };
    static constexpr int kTanks = 4;
    static constexpr int kStages = 6;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    // The size factor the tanks use now.
    float heldSize() const { return m_heldSize; }

private:
    dsp::DelayLine m_preDelayLine; // stereo frames
    dsp::DelayLine m_tanks[kTanks];
    int m_preDelay = 0;
    float m_heldSize = 0.1f;
    int m_holdCounter = 0;
    bool m_hasRun = false;
    float m_mix = 0.0f;
    float m_feedback = 0.0f;
    float m_dampingCoefficient = 1.0f;
    float m_lowpassCoefficient = 1.0f;
    float m_highpassCoefficient = 0.0f;
    dsp::OnePoleLowpass m_lowpass[2];
    dsp::OnePoleHighpass m_highpass[2];
    float m_out[kTanks] = {}; // o1, o2 (damped), o3, o4
    bool m_ready = false;
};
