#pragma once

#include "dsp/Denormal.h"

namespace dsp {

// s = s + (x - s) * c; the output is s. c = 1 passes the input unchanged.
struct OnePoleLowpass {
    float state = 0.0f;

    float process(float x, float c)
    {
        state += (x - state) * c;
        return state;
    }
    void reset() { state = 0.0f; }
    void flush() { state = flushTiny(state); }
};

// Highpass by subtraction: h = x - s; s = s + h * c; the output is h.
struct OnePoleHighpass {
    float state = 0.0f;

    float process(float x, float c)
    {
        const float h = x - state;
        state += h * c;
        return h;
    }
    void reset() { state = 0.0f; }
    void flush() { state = flushTiny(state); }
};

} // namespace dsp
