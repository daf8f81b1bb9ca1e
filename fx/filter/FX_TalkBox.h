#pragma once

#include "dsp/TempoSync.h"
#include "fx/FX.h"

// Talk box: a pair of formant resonators moved through a table of vowels by
// a vowel position, an LFO that can lock to the song tempo, and the input
// level.
class FX_TalkBox : public FX {
public:
    enum Parameter {
        kMix = 0,
        kSync = 1,
        kRate = 2,
        kDepth = 3,
        kVowel = 4,
        kEnvMod = 5,
        kEnvAttack = 6,
        kEnvRelease = 7
    };
    static constexpr int kTickFrames = 32;
    // Rows of first and second formant in Hz; the last repeats the first, so
    // that positions wrap every kVowelRows rows.
    static constexpr int kVowelRows = 18;
    static const float kFormants[kVowelRows + 1][2];

    void prepare(float sampleRate) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    // The formants in Hz at a position in rows (any finite number).
    static void formantsAt(float position, float& first, float& second);

private:
    struct Resonator {
        float lp = 0.0f;
        float bp = 0.0f;
    };
    struct Channel {
        Resonator first, second;
    };
    void setRate();
    void tick();

    int m_tick = 1;
    bool m_sync = false;
    float m_twiceSyncFactor = 0.0f;
    float m_increment = 0.0f;
    float m_phase = 0.0f; // -1..1
    float m_lfoDepth = 0.0f;
    float m_vowel = 0.0f;
    float m_envDepth = 0.0f;
    float m_attack = 0.0f;
    float m_release = 0.0f;
    float m_energy = 0.0f;
    float m_envelope = 0.0f;
    float m_w1 = 0.0f;
    float m_w2 = 0.0f;
    float m_mix = 0.0f;
    float m_radiansPerHertz = 0.0f; // 2 pi / sample rate
    dsp::TempoSync m_tempo;
    Channel m_channel[2];
};
