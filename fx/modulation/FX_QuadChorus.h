#pragma once

#include "dsp/ControlTick.h"
#include "dsp/DelayLine.h"
#include "dsp/ModulatedTap.h"
#include "dsp/TwoIntegratorFilter.h"
#include "fx/FX.h"

// Four taps on one mono line, two per side, swept by two triangles in
// opposite pairs; the taps feed back through a low- or high-pass tone filter.
class FX_QuadChorus : public FX {
public:
    enum Parameter { kMix = 0, kRateAlias = 1, kRate = 2, kDepth = 3, kPreDelay = 4, kTone = 5, kFeedback = 6 };
    static constexpr int kTickFrames = 256;
    static constexpr int kTaps = 4;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float toneCoefficient() const { return m_toneCoefficient; }
    bool toneIsHighPass() const { return m_highPass; }
    float feedbackGain() const { return m_feedback; }

private:
    void setRate(float value);
    void tick();

    dsp::DelayLine m_line;
    dsp::ModulatedTap m_taps[kTaps];
    dsp::ControlTick<kTickFrames> m_tick;
    float m_phase[2] = {};
    float m_increment = 0.0f;
    float m_rateValue = 0.0f;
    float m_baseDelay = 1.0f;
    float m_depth = 0.0f;
    float m_mix = 0.0f;
    dsp::TwoIntegratorFilter m_tone;
    float m_toneCoefficient = 0.0f;
    bool m_highPass = false;
    float m_feedback = -0.01f;
};
