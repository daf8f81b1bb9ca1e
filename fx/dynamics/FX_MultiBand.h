#pragma once

#include "dsp/Envelope.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// Multiband compressor: fixed crossovers split each channel into low, mid and
// high bands; each band's level (from the sum of both channels) divides its
// own gain.
class FX_MultiBand : public FX {
public:
    enum Parameter { kOutput = 0, kDrive = 2, kLoHi = 3, kMid = 4, kAttack = 5, kRelease = 6 };
    enum Band { kLow, kMiddle, kHigh, kBands };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float bandGain(int band) const { return m_gain[band]; }
    float envelope(int band) const { return m_envelope[band].state; }

private:
    struct Channel {
        dsp::OnePoleLowpass treble; // below the treble split
        dsp::OnePoleLowpass bass; // below the bass split
    };
    void setGains();
    void clearEnvelopes();

    float m_trebleSplit = 0.0f;
    float m_bassSplit = 0.0f;
    float m_strength = 0.0f;
    float m_gain[kBands] = {};
    float m_attack = 1.0f;
    float m_release = 1.0f;
    Channel m_channel[2];
    dsp::EnvelopeFollower m_envelope[kBands];
};
