#pragma once

#include "dsp/Envelope.h"
#include "fx/FX.h"

// Limiter: drives the input, follows the stereo peak with attack and
// release, and divides by the envelope above full scale, so the driven
// signal peaks near the output level.
class FX_Limiter : public FX {
public:
    enum Parameter { kOutput = 0, kDrive = 2, kAttack = 3, kRelease = 4 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    float envelope() const { return m_envelope.state; }

private:
    float m_output = 1.0f;
    float m_drive = 2.0f;
    float m_attack = 1.0f;
    float m_release = 0.0f;
    dsp::EnvelopeFollower m_envelope;
};
