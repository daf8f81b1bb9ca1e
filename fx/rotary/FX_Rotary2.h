#pragma once

#include "dsp/ControlTick.h"
#include "dsp/DelayLine.h"
#include "dsp/GainGlide.h"
#include "dsp/LinearRamp.h"
#include "dsp/ModulatedTap.h"
#include "dsp/OnePole.h"
#include "dsp/Rotor.h"
#include "dsp/TwoIntegratorFilter.h"
#include "fx/FX.h"

// The second rotating-loudspeaker model: a drive stage and a tone filter on
// the mono sum, a crossover into a bass band and a resonant horn band, a
// horn with two mouths (two taps of a modulated delay line whose levels and
// delays follow a measured table as the horn turns), and a drum whose level
// each side follows the drum's angle. Like the first model it writes the
// horn's angle to the float after the key pitch.
class FX_Rotary2 : public FX {
public:
    enum Parameter {
        kMix = 0,
        kRestart = 1, // any value set restarts at the target speeds
        kSpeedMode = 2,
        kDrive = 3,
        kBalance = 4, // "Lo/Hi Mix"
        kWidth = 5,
        kFrequencyModulation = 6,
        kFastSpeed = 7,
        kSlowSpeed = 8,
        kCrossover = 9,
        kHornResonance = 10,
        kBoost = 11,
    };
    enum SpeedMode { kSlow, kStop, kFast };
    static constexpr int kTickFrames = 16;
    // Horn angle units per revolution: one per entry of the level table.
    static constexpr int kHornSteps = 16;
    // Where the horn and the drum come to rest in stop mode.
    static constexpr float kHornRest = 2.2f;
    static constexpr float kDrumRest = 0.33f;

    void prepare(float sampleRate) override;
    void setControlInput(float* keyInput) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    // The horn in 0..16 and the drum in 0..1, one revolution each.
    float hornAngle() const { return m_horn.angle; }
    float drumAngle() const { return m_drum.angle; }
    int speedMode() const { return m_speedMode; }

private:
    void updateTargets();
    void updateLevel();
    void tick();
    void park(int count);
    float renderFrame(float xL, float xR, float& outR);
    void flushStates();

    float* m_key = nullptr;
    dsp::DelayLine m_line;
    dsp::ModulatedTap m_taps[2];
    dsp::ControlTick<kTickFrames> m_tick;
    int m_startup = 2;
    int m_speedMode = kStop;
    dsp::Rotor m_horn;
    dsp::Rotor m_drum;
    dsp::LinearRamp m_tapGain[2];
    float m_drumLevel[2] = {};
    float m_baseDelay = 1.0f;
    float m_depth = 0.0f; // the frequency modulation's depth in frames
    float m_smoothedDepth = 0.0f;

    float m_mix = 0.0f;
    float m_level = 0.0f; // e0, from Mix and Boost
    float m_hornLevel = 0.0f; // k of the block
    float m_drive = 0.0f;
    float m_driveCoefficient = 0.0f;
    float m_balance = 0.0f;
    float m_widthFactor = 0.5f;
    float m_fastFactor = 0.0f;
    float m_slowFactor = 0.0f;
    float m_crossoverCoefficient = 0.0f;
    float m_hornDamping = 0.6f;
    float m_boost = 0.0f;
    float m_toneCoefficient = 0.0f;
    float m_smoothCoefficient = 0.0f;

    float m_driveState = 0.0f;
    dsp::TwoIntegratorFilter m_tone;
    dsp::OnePoleLowpass m_toneSmooth;
    dsp::TwoIntegratorFilter m_drumBand;
    float m_hornBand[2] = {}; // the horn band's resonator: band, then low
    dsp::GainGlide m_dry;
};
