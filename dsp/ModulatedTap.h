#pragma once

namespace dsp {

// A read tap into a delay line with falling write index whose delay glides
// linearly to a new target once per control tick. The tap has a read index r
// and a fraction f; it reads buf[r] + (buf[r + 1] - buf[r]) * f (index r + 1
// wraps to 0, so no guard element is needed). Its delay is k + f, with k the
// distance r - w (plus the length when negative), measured before the
// frame's write. The read index only ever moves down, so the delay grows by
// at most one frame per frame.
class ModulatedTap {
public:
    void reset()
    {
        m_read = 0;
        m_fraction = 0.0f;
        m_step = 0.0f;
    }

    int distance(int writeIndex, int length) const
    {
        const int k = m_read - writeIndex;
        return k < 0 ? k + length : k;
    }
    float delay(int writeIndex, int length) const
    {
        return static_cast<float>(distance(writeIndex, length)) + m_fraction;
    }

    // The per-frame step that brings the delay to target after frames frames
    // (0 when the target would need the read index to move up; a step that
    // would skip more than the whole line, or a target that is not a number,
    // is held so that advance stays bounded).
    void glide(float target, int writeIndex, int length, int frames)
    {
        const float step =
            (target - m_fraction - static_cast<float>(distance(writeIndex, length))) / static_cast<float>(frames) -
            1.0f;
        const float fastest = -static_cast<float>(length);
        m_step = step < 0.0f ? (step > fastest ? step : fastest) : 0.0f;
    }

    float read(const float* buffer, int length) const
    {
        const float a = buffer[m_read];
        const float b = buffer[m_read + 1 < length ? m_read + 1 : 0];
        return a + (b - a) * m_fraction;
    }

    // After reading, once per frame.
    void advance(int length)
    {
        m_fraction += m_step;
        while (m_fraction < 0.0f) {
            m_fraction += 1.0f;
            m_read = m_read > 0 ? m_read - 1 : length - 1;
        }
    }

    int readIndex() const { return m_read; }
    float fraction() const { return m_fraction; }
    float step() const { return m_step; }

private:
    int m_read = 0;
    float m_fraction = 0.0f;
    float m_step = 0.0f;
};

} // namespace dsp
