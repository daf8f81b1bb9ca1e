#pragma once

#include "dsp/ControlTick.h"
#include "dsp/DelayLine.h"
#include "dsp/GainGlide.h"
#include "dsp/ModulatedTap.h"
#include "fx/FX.h"

// The stereo chorus: the mono sum read back by two gliding taps whose
// delays follow a sine (left) and a cosine 1.41 times as fast (right).
class FX_Chorus : public FX {
public:
    enum Parameter { kMix = 0, kRateAlias = 1, kRate = 2, kDepth = 3, kPreDelay = 4 };
    // Frames per control tick: the taps glide to a new target once per tick.
    static constexpr int kTickFrames = 256;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    // The rate law of the chorus and flanger effects: 400^v / 20 Hz.
    static float rateHertz(float v);
    // The sweep amplitude in frames for a rate in Hz, a Depth value and a
    // sample rate; it shrinks as the rate rises above 0.83 Hz.
    static float sweepDepth(float rateHz, float depth, float sampleRate);

    float rate() const { return m_rate; }
    float depthFrames() const { return m_depth; }
    float baseDelay() const { return m_baseDelay; }

private:
    dsp::DelayLine m_line;
    dsp::ModulatedTap m_taps[2];
    dsp::ControlTick<kTickFrames> m_tick;
    float m_rate = 1.0f;
    float m_phase[2] = {};
    float m_baseDelay = 1.0f;
    float m_depth = 0.0f;
    float m_mix = 0.0f;
    dsp::GainGlide m_wet;
    dsp::GainGlide m_dry;
};
