#pragma once

#include "fx/FX.h"

// Parametric EQ: two peaking bands, each a two-integrator band filter whose
// band output is added to its input with the band's gain factor. Bands whose
// gain is near unity are left out; with neither band nor the output gain in
// use the buffer passes untouched.
class FX_ParaEQ : public FX {
public:
    enum Parameter { kOutput = 0, kGain1 = 2, kFreq1 = 3, kWidth1 = 4, kGain2 = 5, kFreq2 = 6, kWidth2 = 7 };
    static constexpr int kBandCount = 2;

    // The coefficients of one band: the gain factor k (negative for a boost),
    // the width factor q and the frequency coefficient t.
    struct Band {
        float k = 0.0f; // smoothed, moving to target once per call
        float target = 0.0f;
        float q = 0.0f;
        float t = 0.0f;
    };
    // From the band's stored Gain, Freq and Width values at a rate.
    static Band bandFor(float gainValue, float frequency, float widthValue, float sampleRate);
    // The frequency coefficient table read at x = 20 F / rate (0..8) and width
    // w, for a boost or a cut.
    static float frequencyCoefficient(float x, float w, bool boost);
    // F = exp(6.2383 v + 3.442) Hz: 31.25 Hz to 16 kHz.
    static float frequencyOf(float v);

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    int bandsInUse() const { return m_bands; }
    const Band& band(int i) const { return m_band[i]; }

private:
    struct State {
        float s1 = 0.0f;
        float s2 = 0.0f;
        float previous = 0.0f;
    };
    void updateBands();
    void clearStates();
    static float filter(State& state, const Band& band, float x);

    float m_output = 1.0f;
    float m_frequency[kBandCount] = {};
    int m_changes = 0;
    int m_seen = 0;
    int m_bands = 0;
    Band m_band[kBandCount];
    State m_state[2][kBandCount]; // per channel and band
};
