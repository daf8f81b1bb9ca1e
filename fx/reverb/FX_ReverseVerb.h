#pragma once

#include "dsp/DelayLine.h"
#include "dsp/TempoSync.h"
#include "fx/FX.h"

// A reverse reverb: the dry signal is delayed by a window (free or synced
// to the tempo) while its diffused reverb sounds at once, so the reverb
// swells into the note.
class FX_ReverseVerb : public FX {
public:
    enum Parameter { kMix = 0, kSync = 1, kTime = 2, kDiffusion = 3, kWetMix = 4, kDryMix = 5 };

    void prepare(float sampleRate) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float targetWindow() const { return m_targetWindow; }
    float currentWindow() const { return m_currentWindow; }

private:
    static constexpr int kStages = 12;

    void updateWindow();
    void updateGains();
    int bufferLength() const { return static_cast<int>(m_sampleRate); }

    dsp::DelayLine m_window; // stereo frames
    dsp::DelayLine m_allpass;
    dsp::TempoSync m_tempo;
    float m_targetWindow = 0.0f;
    float m_currentWindow = 0.0f;
    int m_holdCounter = 1;
    float m_diffusion = 0.0f;
    float m_dryGain = 1.0f;
    float m_delayedDryGain = 0.0f;
    float m_wetTarget = 0.0f;
    float m_wetGain = 0.0f;
    bool m_ready = false;
};
