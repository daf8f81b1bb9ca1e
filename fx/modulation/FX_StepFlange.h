#pragma once

#include "dsp/ControlTick.h"
#include "dsp/DelayLine.h"
#include "dsp/ModulatedTap.h"
#include "dsp/TempoSync.h"
#include "fx/FX.h"

// A flanger whose delay moves partly in steps: at each step the tap jumps by
// a whole number of frames taken from the triangle sweep, blended from the
// old position over one control tick. Steps run free or on the song's
// position grid.
class FX_StepFlange : public FX {
public:
    enum Parameter {
        kMix = 0,
        kSync = 1,
        kRate = 2,
        kDepth = 3,
        kFeedback = 4,
        kPreDelay = 5,
        kStepRate = 6,
        kStepDepth = 7
    };
    static constexpr int kTickFrames = 64;

    void prepare(float sampleRate) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    bool synchronised() const { return m_sync; }
    // Steps per second when free.
    float stepRate() const { return m_stepRate; }
    // Steps per quarter note when synchronised.
    float syncFactor() const { return m_syncFactor; }

private:
    void setStepRate();
    void tick();

    dsp::DelayLine m_lines[2];
    dsp::ModulatedTap m_tap;
    dsp::TempoSync m_tempo;
    dsp::ControlTick<kTickFrames> m_tick;
    bool m_sync = false;
    int m_oldOffset = 0;
    int m_newOffset = 0;
    float m_fade = 0.0f;
    float m_fadeStep = 0.0f;
    float m_lfoIncrement = 0.0f;
    float m_lfoPhase = 0.0f;
    float m_preDelay = 0.0f;
    float m_depth = 0.0f;
    float m_feedback = 0.0f;
    float m_previous[2] = {};
    float m_mix = 0.0f;
    float m_stepRate = 0.0f;
    float m_stepPhase = 0.0f;
    float m_stepIncrement = 0.0f;
    float m_stepDepth = 0.0f;
    float m_syncFactor = 1.0f;
};
