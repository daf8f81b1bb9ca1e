#pragma once

namespace dsp {

// Counts frames down to the effects' control ticks: the first frame after a
// reset is a tick, then every Period-th frame.
template <int Period> class ControlTick {
public:
    // The next frame is a tick.
    void reset() { m_countdown = 1; }
    // Whether this frame is a tick; asked once per frame.
    bool due()
    {
        if (--m_countdown != 0)
            return false;
        m_countdown = Period;
        return true;
    }

private:
    int m_countdown = 1;
};

} // namespace dsp
