#pragma once

#include "fx/FX.h"

// Waveshaper: the signal divided by its own level, folded into -1..1,
// shaped by a cubic bell and brought back to its level.
class FX_Waveshaper : public FX {
public:
    enum Parameter { kMix = 0, kDrive = 2, kRate = 3, kOut = 4 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;

    // The level envelope divides the input: it never falls below this.
    static constexpr double kEnvelopeFloor = 1e-30;

private:
    float m_drive = 0.5f;
    float m_gain = 0.0f;
    float m_mix = 0.0f;
    // In double: at slow rates its steps are far below a float's precision.
    double m_envelope = 0.0;
    double m_envelopeCoefficient = 0.0;
};
