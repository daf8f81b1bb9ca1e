#pragma once

#include "dsp/Envelope.h"
#include "fx/FX.h"

// Gate: a peak detector opens the gate above the threshold and holds it open
// for a while once the level has fallen below 0.7 of it; closed, the gain
// falls to the range's share of the open gain.
class FX_Gate : public FX {
public:
    enum Parameter { kOutput = 0, kThresh = 2, kRange = 3, kAttack = 4, kRelease = 5 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float envelope() const { return m_envelope.state; }
    float gain() const { return m_gain; }
    float threshold() const { return m_threshold; }
    float openGain() const { return m_open; }
    float closedGain() const { return m_closed; }
    int holdLength() const { return m_holdLength; }

private:
    void setClosedGain();

    float m_open = 1.0f;
    float m_closed = 1.0f;
    float m_threshold = 0.0f;
    float m_attack = 1.0f;
    float m_release = 1.0f;
    float m_decay = 1.0f; // of the detector: 1 - 0.2 release
    float m_gain = 0.0f;
    int m_hold = 0;
    int m_holdLength = 0;
    dsp::DecayingPeak m_envelope;
};
