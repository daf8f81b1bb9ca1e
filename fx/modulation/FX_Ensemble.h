#pragma once

#include "dsp/ControlTick.h"
#include "dsp/DelayLine.h"
#include "dsp/ModulatedTap.h"
#include "fx/FX.h"

// Three taps on the mono sum, each swept by the same slow sine at its own
// phase plus a faster shimmer; the difference of the first two widens the
// image.
class FX_Ensemble : public FX {
public:
    enum Parameter { kMix = 0, kRateAlias = 1, kRate = 2, kDepth = 3, kShimmer = 4, kWidth = 5 };
    static constexpr int kTickFrames = 32;
    static constexpr int kTaps = 3;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;

    float depthFrames() const { return m_depth; }

private:
    void setRate(float value);
    void tick();

    dsp::DelayLine m_line;
    dsp::ModulatedTap m_taps[kTaps];
    dsp::ControlTick<kTickFrames> m_tick;
    float m_phase = 0.0f;
    float m_rate = 1.0f;
    float m_increment = 0.0f;
    float m_depth = 0.0f;
    float m_shimmer = 0.0f;
    float m_width = 0.0f;
    float m_mix = 0.0f;
};
