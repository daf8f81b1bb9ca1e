#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "dsp/Random.h"
#include "dsp/TempoSync.h"
#include "fx/FX.h"

// A four-head tape echo: heads along a tape loop of tempo-syncable length, a
// short wobbling tape delay in the feedback path, feedback that eases off as
// the echoes grow loud, and a "Vintage" control for tone, wobble and gain.
class FX_TapeDel : public FX {
public:
    enum Parameter { kMix, kSync, kDelay, kFeedback, kVintage, kHead1, kHead2, kHead3, kHead4, kPan34, kVol34 };
    static constexpr float kLineSeconds = 3.01f;
    // The wobble lives in a ring of this many samples; its delay stays
    // between 1 sample and 1.3 ms, held inside the ring at every rate.
    static constexpr int kRingLength = 256;
    static constexpr float kLongestWobble = static_cast<float>(kRingLength - 2);

    ~FX_TapeDel() override;

    void prepare(float sampleRate) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    int headDelay(int head) const { return head >= 0 && head < 4 ? m_head[head] : 0; }
    // The current wobble delay in samples and its upper bound.
    float wobbleDelay() const { return m_wobble; }
    float longestWobble() const { return m_longestWobble; }

private:
    void updateHeads();
    void drawWobbleTarget();

    dsp::DelayLine m_line;
    int m_head[4] = {};
    float m_loop = 0.0f; // samples
    float m_highpassCoefficient = 0.0f;
    float m_lowpassCoefficient = 1.0f;
    dsp::OnePoleHighpass m_highpass;
    dsp::OnePoleLowpass m_lowpass;
    float m_feedback = 0.0f;
    float m_mix = 0.0f;
    float m_gain34 = 0.0f;
    float m_pan34 = 0.5f;
    dsp::TempoSync m_tempo;

    dsp::DelayLine m_ring;
    int m_ringCountdown = 0; // frames until the next wobble target
    float m_wobble = 1.0f;
    float m_wobbleStep = 0.0f;
    float m_longestWobble = 1.0f;
    float m_wobbleDepth = 0.0f;
    float m_envelope = 1.0f;
    float m_envelopeCoefficient = 0.0f;
    dsp::Random15 m_random;
};
