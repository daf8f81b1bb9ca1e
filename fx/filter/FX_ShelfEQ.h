#pragma once

#include "dsp/OnePole.h"
#include "fx/FX.h"

// Shelf EQ: a bass and a treble shelf made of one one-pole low-pass each,
// the bass adding its low band, the treble adding the band above its corner.
class FX_ShelfEQ : public FX {
public:
    enum Parameter { kOutput = 0, kBass = 2, kTreble = 3 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float trebleCoefficient() const { return m_trebleCoefficient; }

private:
    struct Channel {
        dsp::OnePoleLowpass bass;
        dsp::OnePoleHighpass treble; // the band above the corner
    };

    float m_gain = 1.0f;
    float m_bassCoefficient = 0.0f;
    float m_bassGain = 0.0f;
    float m_trebleCoefficient = 0.0f;
    float m_trebleGain = 0.0f;
    Channel m_channel[2];
};
