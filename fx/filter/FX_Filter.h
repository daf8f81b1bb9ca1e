#pragma once

#include "dsp/Random.h"
#include "fx/FX.h"

// Vintage filter: a four-pole transistor-ladder style filter with saturating
// resonance and six responses, its cutoff moved on a logarithmic scale by an
// LFO (sine or alternating sample-and-hold) and an envelope (an input
// follower, or attack/release gated by the part's key). Mono runs the ladder
// twice per sample on the left input.
class FX_Filter : public FX {
public:
    enum Parameter {
        kMix = 0,
        kCutoff = 2,
        kReso = 3,
        kResponse = 4,
        kLfoRate = 5,
        kLfoDepth = 6,
        kEnvDepth = 7,
        kEnvMode = 8,
        kAttack = 9,
        kRelease = 10,
        kChannels = 11,
    };
    enum Response { kLP24, kLP18, kLP12, kLP6, kBP12, kHP12, kResponseCount };
    enum EnvelopeMode { kFollow, kAttackRelease, kAttackSustainRelease, kLfoRateMode, kLfoPlusEnv, kEnvelopeModeCount };
    enum EnvelopeState { kAttacking = 0, kDecaying = 1, kGateReleased = 2 };
    static constexpr int kTickFrames = 16;

    void prepare(float sampleRate) override;
    void setControlInput(float* keyInput) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float envelope() const { return m_envelope; }
    int envelopeState() const { return m_envelopeState; }
    float sampleAndHold() const { return m_sampleAndHold; }
    float coefficient() const { return m_g; }

private:
    struct Ladder {
        float uPrev = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;

        float pass(float x, float g, float r, int response);
        void flush();
    };
    void setCutoffTarget();
    void updateGate();
    void tick(float resonance);
    void stepEnvelope(float& increment);

    float* m_key = nullptr;
    int m_tick = 1;
    float m_logSampleRate = 0.0f;
    float m_cutoffTarget = 0.0f;
    float m_cutoff = 0.0f;
    float m_resonance = 0.0f;
    float m_mix = 0.0f;
    bool m_mono = true;
    int m_response = kLP24;
    float m_lfoIncrement = 0.0f;
    float m_lfoPhase = 0.0f;
    float m_sampleAndHold = 0.0f;
    bool m_randomLfo = false;
    float m_lfoDepth = 0.0f;
    float m_envDepth = 0.0f;
    int m_envMode = kFollow;
    float m_attack = 0.0f;
    float m_release = 0.0f;
    float m_envelope = 0.0f;
    int m_envelopeState = kDecaying;
    float m_energy = 0.0f;
    float m_cap = 0.5f;
    float m_g = 0.0f;
    float m_r = 0.0f;
    Ladder m_ladder[2];
    dsp::Random15 m_random;
};
