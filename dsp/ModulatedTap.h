#pragma once

namespace dsp {

// A read tap into a delay line with falling write index whose delay glides
// linearly to a new target once per control tick. The tap has a read index r
// and a fraction f; it reads buf[r] + (buf[r + 1] - buf[r]) * f (index r + 1
// wraps to 0, so no guard element is needed). Its delay is k + f, with k the
// distance r - w (plus the length when negative), measured before the
// frame's write. The read index only ever moves down, so the delay grows by
// at most one frame per frame. The last distance, length - 1, counts as -1:
// a glide to a target of 0 may round to a hair past the write index, and
// that delay is a hair below 0, not the whole line (which the next glide
// would sweep through).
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
        int k = m_read - writeIndex;
        if (k < 0)
            k += length;
        return k == length - 1 && length > 2 ? -1 : k;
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

    // The same read offset frames further into the past (offset held to
    // 0..length - 1), with the tap's fraction.
    float readAt(const float* buffer, int length, int offset) const
    {
        if (offset < 0)
            offset = 0;
        else if (offset > length - 1)
            offset = length - 1;
        int index = m_read + offset;
        if (index > length - 1)
            index -= length;
        const float a = buffer[index];
        const float b = buffer[index + 1 < length ? index + 1 : 0];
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
