#pragma once

#include "dsp/TempoSync.h"
#include "fx/delay/FX_Detune.h"

// FX_Detune with each channel shifted by up to an octave either way, plus a
// tempo-syncable delay with feedback and a choice of routing.
class FX_Pitch : public FX_Detune {
public:
    enum Parameter { kMix, kSync, kLeft, kRight, kLatency, kDelay, kFeedback, kRouting };

    void prepare(float sampleRate) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

private:
    void updateExtraDelay();

    dsp::TempoSync m_tempo;
};
