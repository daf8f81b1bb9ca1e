#pragma once

namespace dsp {

// A control value (a filter coefficient, a gain) that moves to each new
// target in equal steps over one control tick: setTarget sets the per-frame
// step (target - value) / frames, and next() adds the step before the value
// is used, so the target is reached on the tick's last frame.
class LinearRamp {
public:
    void reset(float value = 0.0f)
    {
        m_value = value;
        m_step = 0.0f;
    }

    void setTarget(float target, int frames) { m_step = (target - m_value) / static_cast<float>(frames); }

    float next()
    {
        m_value += m_step;
        return m_value;
    }

    float value() const { return m_value; }
    float step() const { return m_step; }

private:
    float m_value = 0.0f;
    float m_step = 0.0f;
};

} // namespace dsp
