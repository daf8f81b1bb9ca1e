#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// Up to seven tuned comb resonators on a root note and a chord spacing;
// with key tracking their pitches follow the part's current key by octaves.
class FX_Resonators : public FX {
public:
    enum Parameter {
        kMix = 0,
        kBands = 2,
        kRoot = 3,
        kDetune = 4,
        kSpacing = 5,
        kDecay = 6,
        kLowEq = 7,
        kHfDamp = 8,
        kWidth = 9,
        kKeyRelease = 10,
    };
    static constexpr int kMaxBands = 7;

    void prepare(float sampleRate) override;
    void setControlInput(float* keyInput) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float period(int band) const { return m_periods[band]; }
    float octaveScale() const { return m_scale; }
    int bandCount() const { return m_bands; }

private:
    void updatePeriods();
    void updateScale(float key);

    dsp::DelayLine m_buffers[kMaxBands]; // sharing one write index
    float* m_key = nullptr;
    float m_periods[kMaxBands] = {};
    // The octave scale: 1 until a held key sets it.
    float m_scale = 1.0f;
    int m_bands = 1;
    dsp::OnePoleLowpass m_damping[kMaxBands];
    dsp::OnePoleHighpass m_highpass;
    float m_mix = 0.0f;
    float m_inputGain = 0.0f;
    float m_highpassCoefficient = 0.0f;
    float m_dampingCoefficient = 1.0f;
    float m_logDecay = 0.0f; // per sample
    float m_release = 0.0f;
    float m_decayRate = 0.0f; // dB per second
    float m_width = 0.0f;
    bool m_tracking = false;
    bool m_ready = false;
};
