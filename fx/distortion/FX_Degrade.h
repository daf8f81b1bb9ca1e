#pragma once

#include "fx/FX.h"

#include <cstdint>

// Bit reduction: holds the input for a period of frames, quantises it by
// masking bits of the single-precision sample (uniformly on an offset that
// keeps every sample in one binade, or logarithmically on the raw float) and
// glides to each new value with a slew limit.
class FX_Degrade : public FX {
public:
    enum Parameter { kMix = 0, kRate = 2, kDepth = 3, kSlewRate = 4, kMode = 5 };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    std::uint32_t mask() const { return m_mask; }
    int holdPeriod() const { return m_period; }
    float slewLimit() const { return m_slewLimit; }

private:
    struct Channel {
        float held = 0.0f;
        float step = 0.0f;
    };
    void setBits();
    float quantise(float x) const;

    std::uint32_t m_mask = 0xFFFFFFFFu;
    int m_holdCounter = 1;
    int m_period = 1;
    float m_glide = 1.5f; // 1.5 / period
    float m_inputOffset = 0.0f;
    float m_outputOffset = 0.0f;
    float m_slewLimit = 10.0f;
    Channel m_channel[2];
    float m_mix = 0.0f;
};
