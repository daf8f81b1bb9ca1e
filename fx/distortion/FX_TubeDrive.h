#pragma once

#include "dsp/GainGlide.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// Tube drive: a biased soft or hard clipper between a low cut and a high
// cut, on the left input alone (mono) or on each channel.
class FX_TubeDrive : public FX {
public:
    enum Parameter { kMix = 0, kDrive = 2, kClip = 3, kBias = 4, kHiCut = 5, kLoCut = 6, kMode = 7 };
    // The drive glides by this share of the remaining distance per frame, or
    // arrives within one block longer than kDriveLongBlock frames.
    static constexpr dsp::GainGlide::Law kDriveLaw{0.0008f, 1250, 1e-5f};

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float currentDrive() const { return m_drive.value(); }
    float targetDrive() const { return m_targetDrive; }

private:
    struct Channel {
        dsp::OnePoleLowpass lowCut; // follows the clipper's change to the input at low frequencies
        dsp::OnePoleLowpass highCut; // the output
    };
    float curve(float u) const;
    void setSilentLevel();
    float shape(float x, float drive) const;
    void processMono(float* frames, int count);
    void processStereo(float* frames, int count);
    void flushStates();

    bool m_soft = false;
    bool m_stereo = false;
    float m_mix = 1.0f;
    float m_targetDrive = 8.0f;
    dsp::GainGlide m_drive{kDriveLaw};
    float m_bias = 0.0f;
    float m_silentLevel = 0.0f; // the curve at silence
    float m_lowCut = 0.0f;
    float m_highCut = 1.0f;
    Channel m_channel[2];
};
