#pragma once

#include "dsp/ControlTick.h"
#include "dsp/LinearRamp.h"
#include "fx/FX.h"

// Tremolo and auto-pan: each channel's gain follows a shaped triangle, the
// right one offset in phase; the gains ramp linearly between ticks.
class FX_PanTrem : public FX {
public:
    enum Parameter { kMix = 0, kRateAlias = 1, kRate = 2, kPhase = 3, kShape = 4 };
    static constexpr int kTickFrames = 256;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

private:
    struct Shape {
        float top;
        float scale;
        float lift;
    };
    float gainTarget(float phase, const Shape& shape) const;

    dsp::ControlTick<kTickFrames> m_tick;
    float m_phase = 0.0f;
    float m_increment = 0.0f;
    float m_rightOffset = 0.0f;
    float m_shape = 0.0f;
    float m_depth = 0.0f;
    dsp::LinearRamp m_gain[2];
};
