#pragma once

#include "dsp/LfoPhase.h"

namespace dsp {

// A rotating loudspeaker part (a horn, a drum): an angle that advances by its
// speed once per control tick, and a speed that moves toward its target by a
// fixed acceleration per tick, so that it brakes and spins up at a set rate
// and then dithers about the target by one step. The angle is kept in
// bottom..bottom + period, one period being one or half a revolution as the
// owner counts it.
struct Rotor {
    float angle = 0.0f;
    float speed = 0.0f;
    float target = 0.0f;
    float acceleration = 0.0f;

    void reset()
    {
        angle = 0.0f;
        speed = 0.0f;
    }

    void tick(float bottom, float period)
    {
        speed += speed < target ? acceleration : -acceleration;
        angle = wrapAngle(angle + speed, bottom, period);
    }

    // While the audio is stopped: ticks control ticks' worth of turning in
    // one go, after the speed moved the fraction approach of the way to its
    // target.
    void coast(float ticks, float approach, float bottom, float period)
    {
        speed += approach * (target - speed);
        angle = wrapAngle(angle + ticks * speed, bottom, period);
    }
};

} // namespace dsp
