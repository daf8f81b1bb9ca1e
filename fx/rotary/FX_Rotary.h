#pragma once

#include "dsp/Allpass.h"
#include "dsp/ControlTick.h"
#include "dsp/DelayLine.h"
#include "dsp/LinearRamp.h"
#include "dsp/Rotor.h"
#include "dsp/TwoIntegratorFilter.h"
#include "fx/FX.h"

// A two-rotor rotating loudspeaker: the mono sum is split by a crossover
// into a treble horn (Doppler delay, a swept allpass chain per channel, and
// a dirt term from the crossover) and a bass drum whose level each side
// follows the drum's angle. The horn's angle is written to the float after
// the key pitch, so the part can show the horn turning.
class FX_Rotary : public FX {
public:
    enum Parameter {
        kMix = 0,
        kRestart = 1, // any value set restarts at the target speeds
        kSpeedMode = 2,
        kDirt = 3,
        kCrossover = 4,
        kWidth = 5,
        kHornSpeed = 6,
        kDrumSpeed = 7,
        kHornAcceleration = 8,
        kDrumAcceleration = 9,
        kTone = 10,
    };
    enum SpeedMode { kStop = 0, kSlow = 1, kFast = 2 };
    static constexpr int kTickFrames = 32;
    static constexpr int kHornStages = 5;

    void prepare(float sampleRate) override;
    void setControlInput(float* keyInput) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    // The horn's allpass coefficient of a channel (0 left, 1 right) now.
    float hornCoefficient(int channel) const { return m_coefficient[channel & 1].value(); }
    // Angles: the horn in -1..1 (two per revolution), the drum in -2..2.
    float hornAngle() const { return m_horn.angle; }
    float drumAngle() const { return m_drum.angle; }
    float hornSpeed() const { return m_horn.speed; }

private:
    void updateTargets();
    void tick();
    // The block's worth of turning while the tail has run out.
    void coast(int count);
    void flushStates();

    float* m_key = nullptr;
    dsp::ControlTick<kTickFrames> m_tick;
    int m_startup = 2;
    int m_speedMode = kSlow;
    dsp::Rotor m_horn;
    dsp::Rotor m_drum;
    float m_sweepDepth = 0.0f;
    float m_sweepCentre = 0.0f;
    dsp::LinearRamp m_coefficient[2];
    float m_mix = 0.0f; // half the Mix value
    float m_dirt = 0.0f;
    float m_width = 0.0f;
    float m_hornFactor = 1.0f;
    float m_drumFactor = 1.0f;
    float m_crossoverCoefficient = 0.0f;
    float m_toneCoefficient = 0.0f;
    dsp::TwoIntegratorFilter m_crossover;
    dsp::TwoIntegratorFilter m_tone;
    float m_drumLevel[2] = {1.0f, 1.0f};
    dsp::FirstOrderAllpass m_hornStages[2][kHornStages];
    dsp::DelayLine m_line;
    int m_dopplerFrames = 0;
    float m_dopplerFraction = 0.0f;
    float m_delayScale = 0.0f;
};
