#pragma once

namespace dsp {

// A one-sided soft limit: the positive half bends along x - x^2 up to its
// peak of 0.25 at x = 0.5 and stays there; the negative half passes. The
// curve joins the identity with slope 1 at 0, so small signals stay clean.
inline float saturatePositive(float x)
{
    if (!(x > 0.0f))
        return x;
    return x > 0.5f ? 0.25f : x - x * x;
}

} // namespace dsp
