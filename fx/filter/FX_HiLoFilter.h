/*
 * Keeps separate low-cut and high-cut memories for each channel beside one shared set of derived
 * values, so a parameter change replaces coefficients without disturbing the filters' state.
 */
#pragma once

#include "dsp/OnePole.h"
#include "fx/FX.h"

// Hi/Lo filter: a one-pole low cut (highpass by subtraction) followed by a
// one-pole high cut.
class FX_HiLoFilter : public FX {
public:
    // Slope only affects its own text; no coefficient depends on it.
    enum Parameter { kOutput = 0, kLoCut = 2, kHiCut = 3, kSlope = 4 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float loCutCoefficient() const { return m_loCut; }
    float hiCutCoefficient() const { return m_hiCut; }

private:
    struct Channel {
        dsp::OnePoleHighpass loCut;
        dsp::OnePoleLowpass hiCut;
    };

    float m_gain = 1.0f;
    float m_loCut = 0.0f;
    float m_hiCut = 1.0f;
    Channel m_channel[2];
};
