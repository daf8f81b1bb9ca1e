#pragma once

namespace dsp {

// One allpass step inside a shared delay buffer: reads index b, writes index
// a. y = buf[b] - g * x; buf[a] = x + g * y; the output is y. Chained steps
// share one buffer: stage k reads p_k and writes p_(k-1), which the stage
// before read in the same frame.
inline float allpassStep(float* buffer, int a, int b, float g, float x)
{
    const float y = buffer[b] - g * x;
    buffer[a] = x + g * y;
    return y;
}

// First-order allpass stage with coefficient a: y = a * x + s; s = x - a * y.
struct FirstOrderAllpass {
    float state = 0.0f;

    float process(float x, float a)
    {
        const float y = a * x + state;
        state = x - a * y;
        return y;
    }
    void reset() { state = 0.0f; }
};

} // namespace dsp
