#pragma once

#include "dsp/Allpass.h"
#include "dsp/ControlTick.h"
#include "dsp/LinearRamp.h"
#include "fx/FX.h"
#include "fx/modulation/PhaserLaws.h"

// The deep phaser: the mono sum through twelve allpass stages with negative
// feedback. The left sweep bends with the input's envelope; the right output
// taps the chain after its eleventh stage and adds one stage of its own,
// swept half a cycle apart.
class FX_DeepPhaser : public FX {
public:
    enum Parameter {
        kMix = 0,
        kRateAlias = 1,
        kRate = 2,
        kDepth = 3,
        kFeedback = 4,
        kCentre = 5,
        kEnvMod = 6,
        kEnvRate = 7
    };
    static constexpr int kStages = 12;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float coefficient(int channel) const { return m_coefficient[channel & 1].value(); }

private:
    void tick();

    phaser::Lfo m_lfo;
    dsp::ControlTick<phaser::kTickFrames> m_tick;
    float m_centre = 0.0f;
    float m_depth = 0.0f;
    float m_feedback = 0.0f;
    float m_mix = 0.0f;
    dsp::LinearRamp m_coefficient[2];
    dsp::FirstOrderAllpass m_left[kStages];
    dsp::FirstOrderAllpass m_right;
    float m_feedbackState = 0.0f;
    float m_accumulator = 0.0f;
    float m_envelope = 0.0f;
    float m_envMod = 0.0f;
    float m_envRate = 0.0f;
    float m_upperBound = 1.0f;
};
