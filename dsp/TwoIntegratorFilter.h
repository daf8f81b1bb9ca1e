#pragma once

#include "dsp/Denormal.h"

namespace dsp {

// A second-order filter of two integrators in a loop: h = x - s1 - s2;
// s1 += c * h; s2 += c * s1 (with the new s1). s2 is the low band and h the
// high band, split near c * sampleRate / (2 pi) for small c. The loop is
// unstable once c exceeds about 1.236, and c = 1 already passes the whole
// input as the low band, so the coefficient is held to 0..1 (a law like
// 44000 / sampleRate would otherwise blow up below about 36 kHz).
class TwoIntegratorFilter {
public:
    static constexpr float kMaxCoefficient = 1.0f;

    static float stableCoefficient(float c) { return c > 0.0f ? (c < kMaxCoefficient ? c : kMaxCoefficient) : 0.0f; }

    // Answers the high band; low() is the low band of the same frame.
    float process(float x, float c)
    {
        const float h = x - m_s1 - m_s2;
        m_s1 += c * h;
        m_s2 += c * m_s1;
        return h;
    }

    float low() const { return m_s2; }
    // The first integrator's state: the band around the split.
    float band() const { return m_s1; }
    // After a block, so that a silent tail does not decay into denormals.
    void flush()
    {
        m_s1 = flushTiny(m_s1);
        m_s2 = flushTiny(m_s2);
    }
    void reset()
    {
        m_s1 = 0.0f;
        m_s2 = 0.0f;
    }

private:
    float m_s1 = 0.0f;
    float m_s2 = 0.0f;
};

} // namespace dsp
