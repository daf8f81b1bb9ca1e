/*
 * Declares the shared state of the echo: the line, its two taps, the feedback filter and the mix
 * glides. Derived classes reuse all of it and may replace process alone.
 */
#pragma once

#include "dsp/DelayLine.h"
#include "dsp/GainGlide.h"
#include "dsp/OnePole.h"
#include "dsp/TempoSync.h"
#include "fx/FX.h"

// A tempo-syncable echo: one mono feedback line with separate left and right
// output taps, a damped feedback path and a gliding mix. FX_LongDel and
// FX_DiffuserDel derive from it.
class FX_Delay : public FX {
public:
    // The order fixes the parameter indices and has to match the name table. FX_Delay itself does
    // nothing with kDiffusion; FX_DiffuserDel reads it.
    enum Parameter { kMix, kSync, kDelay, kFeedback, kBalance, kHFDamp, kDiffusion };
    static constexpr float kLineSeconds = 1.51f;

    FX_Delay()
        : FX_Delay(kLineSeconds)
    { }
    ~FX_Delay() override;

    void prepare(float sampleRate) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    int leftDelay() const { return m_leftDelay; }
    int rightDelay() const { return m_rightDelay; }
    int lineLength() const { return m_line.length(); }

protected:
    explicit FX_Delay(float lineSeconds)
        : m_lineSeconds(lineSeconds)
    { }

    // The wet and dry curves overlap: a mix of 0.5 gives 0.75 for both, 0 gives 0 and 1, and 1
    // gives 1 and 0.
    float wetTarget() const { return 2.0f * m_mix - m_mix * m_mix; }
    float dryTarget() const { return 1.0f - m_mix * m_mix; }
    void updateDelay();

    float m_lineSeconds;
    dsp::DelayLine m_line;
    int m_leftDelay = 0;
    int m_rightDelay = 0;
    // Refreshed by updateDelay, and read back by getParameterText for the unsynced time.
    float m_fraction = 0.0f;
    float m_feedback = 0.0f;
    float m_damp = 1.0f;
    dsp::OnePoleLowpass m_lowpass;
    float m_mix = 0.0f;
    dsp::GainGlide m_wet;
    dsp::GainGlide m_dry;
    dsp::TempoSync m_tempo;
};
