#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "dsp/Random.h"
#include "dsp/TempoSync.h"
#include "fx/FX.h"

// A granular pitch-shifting delay: two overlapping grains read a three-second
// line at their own speed and cross-fade; each new grain takes a pitch, delay
// and pan that can move at random, alternately, with an oscillator or with
// the input level. At the lowest Grain setting with a key held, a grain lasts
// one period of the key.
class FX_GrainDel : public FX {
public:
    enum Parameter {
        kMix,
        kSync,
        kDelay,
        kFeedback,
        kGrain,
        kPitch,
        kPitchMod1,
        kPitchMod2,
        kModRate,
        kDelayMod,
        kPanMod
    };
    static constexpr float kLineSeconds = 3.0f;

    ~FX_GrainDel() override;

    void prepare(float sampleRate) override;
    void setControlInput(float* keyInput) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    // The echo delay in seconds.
    float delaySeconds() const { return m_delay; }

private:
    struct Grain {
        double delay = 0.0; // samples behind the write index
        float step = 0.0f; // line samples per frame: -1 plays at the recorded speed
        float pan = 0.0f;
    };

    void updateDelay();
    void startGrain();
    // A random 0..1 when the modulation is above the middle, else the toggle.
    float modulation(float depth);

    const float* m_key = nullptr;
    dsp::DelayLine m_line;
    float m_mix = 0.0f;
    float m_feedback = 0.0f;
    float m_delay = 0.0f; // seconds
    dsp::OnePoleHighpass m_highpass[2];
    float m_highpassCoefficient = 0.0f;
    dsp::TempoSync m_tempo;
    float m_envelope = 0.0f;
    float m_envelopeCoefficient = 0.0f;
    float m_phase = 0.0f;
    float m_phaseStep = 0.0f;
    float m_grainStep = 0.0f; // fade step of an untracked grain
    Grain m_a;
    Grain m_b;
    float m_fade = -1.0f;
    float m_fadeStep = -1.0f;
    bool m_toggle = false;
    dsp::Random15 m_random;
};
