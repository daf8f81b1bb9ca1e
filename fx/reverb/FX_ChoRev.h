#pragma once

#include "dsp/ControlTick.h"
#include "dsp/DelayLine.h"
#include "dsp/ModulatedTap.h"
#include "fx/FX.h"

#include <memory>

// A chorus with a triangle sweep followed by a hall reverb that it owns;
// Cho<>Rev balances the two.
class FX_ChoRev : public FX {
public:
    enum Parameter {
        kMix = 0,
        kRateAlias = 1,
        kRate = 2,
        kDepth = 3,
        kBalance = 4,
        kRevTime = 5,
        kPreDelay = 6,
        kDamping = 7,
        kLoCut = 8,
        kHiCut = 9,
    };
    static constexpr int kTickFrames = 256;

    FX_ChoRev();
    ~FX_ChoRev() override;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    // The owned hall reverb (null only when it could not be made).
    const FX* reverb() const { return m_reverb.get(); }
    float chorusMix() const { return m_chorusMix; }

private:
    void updateMixes();

    std::unique_ptr<FX> m_reverb;
    dsp::DelayLine m_line;
    dsp::ModulatedTap m_taps[2];
    dsp::ControlTick<kTickFrames> m_tick;
    float m_rate = 1.0f;
    float m_phase = 0.0f; // 0..2
    float m_baseDelay = 1.0f;
    float m_depth = 0.0f;
    float m_chorusMix = 0.0f;
};
