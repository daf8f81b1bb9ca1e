#pragma once

#include "dsp/OnePole.h"

namespace dsp {

// One channel's DC blocker: the highpass by subtraction with a fixed
// coefficient, whose state is flushed to zero after every block once it is
// tiny. A constant input decays by the factor (1 - c) per frame.
class DcBlocker {
public:
    void setCoefficient(float c) { m_coefficient = c; }
    float coefficient() const { return m_coefficient; }

    float process(float x) { return m_filter.process(x, m_coefficient); }
    void endBlock() { m_filter.flush(); }
    void reset() { m_filter.reset(); }
    float state() const { return m_filter.state; }
    // At rest, a blocker turns exact silence into exact silence.
    bool atRest() const { return m_filter.state == 0.0f; }

private:
    OnePoleHighpass m_filter;
    float m_coefficient = 0.0f;
};

// A stereo pair through its two blockers in one loop: the channels' chains
// run side by side rather than one after the other.
inline void processPair(DcBlocker& left, DcBlocker& right, float* l, float* r, int frames)
{
    for (int i = 0; i < frames; ++i) {
        l[i] = left.process(l[i]);
        r[i] = right.process(r[i]);
    }
}

} // namespace dsp
