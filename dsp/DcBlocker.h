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

private:
    OnePoleHighpass m_filter;
    float m_coefficient = 0.0f;
};

} // namespace dsp
