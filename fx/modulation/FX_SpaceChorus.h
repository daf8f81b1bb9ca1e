#pragma once

#include "dsp/ControlTick.h"
#include "dsp/DelayLine.h"
#include "dsp/GainGlide.h"
#include "dsp/ModulatedTap.h"
#include "dsp/TwoIntegratorFilter.h"
#include "fx/FX.h"

// Each channel is split at a crossover: the low band passes unmodulated, the
// high band goes into its own line, and each side hears the difference of
// the two lines' taps, swept in opposite directions by one triangle.
class FX_SpaceChorus : public FX {
public:
    enum Parameter { kMix = 0, kRateAlias = 1, kRate = 2, kDepth = 3, kPreDelay = 4, kCrossover = 5 };
    static constexpr int kTickFrames = 256;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float crossoverCoefficient() const { return m_crossover; }

private:
    void setRate(float value);

    dsp::DelayLine m_lines[2];
    dsp::ModulatedTap m_taps[2];
    dsp::ControlTick<kTickFrames> m_tick;
    float m_phase = 0.0f;
    float m_increment = 0.0f;
    float m_rateValue = 0.0f;
    float m_baseDelay = 1.0f;
    float m_depth = 0.0f;
    float m_mix = 0.0f;
    float m_crossover = 0.0f;
    dsp::TwoIntegratorFilter m_split[2];
    dsp::GainGlide m_wet;
    dsp::GainGlide m_dry;
};
