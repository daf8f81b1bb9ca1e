#pragma once

#include "dsp/DelayLine.h"
#include "dsp/GainGlide.h"
#include "fx/FX.h"

// A delay-line pitch shifter per channel: a read window slides through the
// line at a speed set by the ratio and is read at two taps one window apart
// that cross-fade. Detune plays the left channel slightly lower and the right
// slightly higher; FX_Pitch derives from it.
class FX_Detune : public FX {
public:
    enum Parameter { kMix, kUnused, kDetune, kLatency };
    enum Routing { kLeftToBoth, kStraight, kNoDelay, kCrossed, kRightToBoth };
    static constexpr float kLineSeconds = 1.2f;

    ~FX_Detune() override;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    int window() const { return m_window; }
    int extraDelay() const { return m_extraDelay; }

protected:
    float wetTarget() const { return 2.0f * m_mix - m_mix * m_mix; }
    float dryTarget() const { return 1.0f - m_mix * m_mix; }
    // W = trunc((0.035 v + 0.005) * sr), at least one sample.
    void setWindow(float v);

    float m_mix = 0.0f;
    float m_stepL = 0.0f; // change of the read delay per frame
    float m_stepR = 0.0f;
    float m_feedback = 0.0f;
    int m_routing = kStraight;
    int m_window = 1;
    int m_extraDelay = 0;
    dsp::GainGlide m_wet;
    dsp::GainGlide m_dry;
    dsp::DelayLine m_line[2];
    float m_positionL = 0.0f;
    float m_positionR = 0.0f;
    float m_lastL = 0.0f;
    float m_lastR = 0.0f;
};
