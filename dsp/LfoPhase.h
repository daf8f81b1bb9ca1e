#pragma once

#include <cmath>

namespace dsp {

// An oscillator phase that rose above top is brought back by one period, as
// the modulation effects wrap their phases once per control tick. A step of
// more than a period (only at absurd sample rates) still lands at or below
// top instead of drifting away; a phase that is not a number stays as it is.
inline float wrapPhase(float phase, float top, float period)
{
    if (!(phase > top))
        return phase;
    phase -= period;
    if (phase > top)
        phase -= period * std::ceil((phase - top) / period);
    return phase;
}

// An angle brought into bottom..bottom + period (the top excluded) by whole
// periods, either way. Unlike an oscillator, a rotor may turn backwards: once
// braked to a stop its speed dithers about zero by one acceleration step, and
// an angle wrapped only at the top would drift out of its range. An angle that
// is not a number stays as it is; one too large to keep a fraction lands at
// bottom.
inline float wrapAngle(float angle, float bottom, float period)
{
    const float top = bottom + period;
    if (angle >= top)
        angle -= period;
    else if (angle < bottom)
        angle += period;
    if (angle >= top || angle < bottom) {
        angle -= period * std::floor((angle - bottom) / period);
        if (!(angle >= bottom && angle < top))
            angle = bottom;
    }
    return angle;
}

// A phase in 0..2 read as a triangle: 0 up to 1 at phase 1 and back to 0.
inline float triangleFold(float phase)
{
    return phase <= 1.0f ? phase : 2.0f - phase;
}

} // namespace dsp
