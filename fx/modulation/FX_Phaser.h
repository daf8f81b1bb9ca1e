#pragma once

#include "dsp/Allpass.h"
#include "dsp/ControlTick.h"
#include "dsp/LinearRamp.h"
#include "fx/FX.h"
#include "fx/modulation/PhaserLaws.h"

// The phaser: four first-order allpass stages per channel, with feedback,
// swept by a parabolic oscillator; the right channel's sweep can run up to a
// whole cycle apart from the left's.
class FX_Phaser : public FX {
public:
    enum Parameter { kMix = 0, kRateAlias = 1, kRate = 2, kDepth = 3, kFeedback = 4, kStereo = 5, kCentre = 6 };
    static constexpr int kStages = 4;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;

    // The allpass coefficient of a channel (0 left, 1 right) now.
    float coefficient(int channel) const { return m_coefficient[channel & 1].value(); }

protected:
    struct Chain {
        dsp::FirstOrderAllpass stage[kStages];

        float process(float x, float a)
        {
            for (dsp::FirstOrderAllpass& s : stage)
                x = s.process(x, a);
            return x;
        }
        void reset()
        {
            for (dsp::FirstOrderAllpass& s : stage)
                s.reset();
        }
    };

    // The sweep, the feedback chains and the mix; when second is given, each
    // channel's mixed output runs through second[channel] and is mixed again.
    void render(float* frames, int count, Chain* second);

private:
    void tick();

    phaser::Lfo m_lfo;
    dsp::ControlTick<phaser::kTickFrames> m_tick;
    float m_centre = 0.0f;
    float m_depth = 0.0f;
    float m_stereoOffset = 0.0f;
    float m_feedback = 0.0f;
    float m_mix = 0.0f;
    dsp::LinearRamp m_coefficient[2];
    Chain m_chain[2];
    float m_feedbackState[2] = {};
};
