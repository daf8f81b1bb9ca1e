#pragma once

#include "dsp/OnePole.h"
#include "dsp/TempoSync.h"
#include "fx/FX.h"

// Wah pedal: a resonant band filter whose frequency follows the input level
// (auto), the pedal position, or an LFO that can lock to the song tempo.
class FX_Wah : public FX {
public:
    enum Parameter { kMix = 0, kSync = 1, kRate = 2, kDepth = 3, kPedal = 4, kMode = 5, kReso = 6, kTracking = 7 };
    enum Mode { kAuto, kPedalMode, kLfo, kModeCount };
    static constexpr int kTickFrames = 32;
    // The filter frequency spans these, in rad/s.
    static constexpr float kLowest = 1700.0f;
    static constexpr float kHighest = 14900.0f;

    void prepare(float sampleRate) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float coefficient() const { return m_c; }

private:
    struct Channel {
        dsp::OnePoleHighpass input; // takes the lows off, its state is the lowpass
        float b = 0.0f; // the band output
        float s = 0.0f;
    };
    void setRate();
    void tick(float release);

    int m_tick = 1;
    bool m_sync = false;
    int m_mode = kAuto;
    float m_base = 0.0f;
    float m_range = 0.0f;
    float m_c = 0.1f;
    float m_smoothing = 0.0f;
    float m_pedal = 0.0f;
    float m_depth = 0.0f;
    float m_mix = 0.0f;
    float m_damping = 0.415f;
    float m_increment = 0.0f;
    float m_phase = 0.0f;
    float m_envelope = 0.0f;
    float m_energy = 0.0f;
    float m_tracking = 0.0f;
    float m_trackingRelease = 0.0f;
    float m_syncOffset = 0.0f;
    float m_inputCoefficient = 0.0f;
    float m_syncPhaseFactor = 0.0f;
    dsp::TempoSync m_tempo;
    Channel m_channel[2];
};
