#pragma once

#include "dsp/ControlTick.h"
#include "dsp/DelayLine.h"
#include "dsp/ModulatedTap.h"
#include "fx/FX.h"

// A short stereo line with negative feedback, read by one tap whose delay
// follows |sin| around a pre-delay; the tap is subtracted from the dry signal.
class FX_Flanger : public FX {
public:
    enum Parameter { kMix = 0, kRateAlias = 1, kRate = 2, kDepth = 3, kFeedback = 4, kPreDelay = 5 };
    static constexpr int kTickFrames = 256;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float feedbackGain() const { return m_feedback; }

private:
    // Left and right halves of the stereo line; they share the write index.
    dsp::DelayLine m_lines[2];
    dsp::ModulatedTap m_tap;
    dsp::ControlTick<kTickFrames> m_tick;
    float m_phase = 0.0f;
    float m_increment = 0.0f;
    float m_preDelay = 0.0f;
    float m_depth = 0.0f;
    float m_feedback = 0.0f;
    float m_previous[2] = {};
    float m_mix = 0.0f;
};
