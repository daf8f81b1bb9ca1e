#pragma once

#include <memory>

namespace dsp {

// A circular buffer with a falling write index: every frame the index moves
// down by one and wraps from -1 to length - 1, so the sample written d frames
// ago sits at index w + d (brought into range by subtracting the length once).
// Memory is allocated only by allocate(), which the owner calls outside the
// audio thread; every other operation is real-time safe.
class DelayLine {
public:
    // Makes room for length samples plus guard elements after the end (for
    // interpolating reads that look one past the last index). Reallocates only
    // when a size changed, then clears. Answers false, leaving the line empty,
    // when length is not positive or the memory is not there.
    bool allocate(int length, int guard = 0);
    void release();
    // Zeros every element (guards included) and resets the write index.
    void clear();

    bool empty() const { return !m_data; }
    int length() const { return m_length; }
    int guard() const { return m_guard; }
    float* data() { return m_data.get(); }
    const float* data() const { return m_data.get(); }

    int writeIndex() const { return m_write; }
    // An index outside 0..length - 1 restarts at 0.
    void setWriteIndex(int index) { m_write = (index >= 0 && index < m_length) ? index : 0; }

    // index - length when index > length - 1; callers keep index below 2 * length.
    static int wrapOnce(int index, int length) { return index > length - 1 ? index - length : index; }
    // One step down with the wrap from -1 to length - 1.
    static int stepDown(int index, int length) { return index > 0 ? index - 1 : length - 1; }

    // Index of the sample written d frames ago; d is held to 0..length - 1.
    int tapIndex(int d) const
    {
        if (d < 0)
            d = 0;
        else if (d > m_length - 1)
            d = m_length - 1;
        return wrapOnce(m_write + d, m_length);
    }
    float tap(int d) const { return m_data[tapIndex(d)]; }

    // Fractional read: linear interpolation between the samples written
    // floor(delay) and floor(delay) + 1 frames ago; delay is held to
    // 0..length - 1 (NaN reads the newest sample).
    float read(float delay) const
    {
        if (!(delay > 0.0f))
            delay = 0.0f;
        else if (delay > static_cast<float>(m_length - 1))
            delay = static_cast<float>(m_length - 1);
        const int whole = static_cast<int>(delay);
        const float fraction = delay - static_cast<float>(whole);
        const float a = m_data[tapIndex(whole)];
        const float b = m_data[tapIndex(whole + 1)];
        return a + (b - a) * fraction;
    }
    // The same read with the delay given as whole frames plus a fraction
    // (0..1), for delays too long to carry a fine fraction in one float; the
    // whole part is held to the line like a tap.
    float read(int whole, float fraction) const
    {
        if (whole > m_length - 1)
            whole = m_length - 1;
        const float a = m_data[tapIndex(whole)];
        const float b = m_data[tapIndex(whole + 1)];
        return a + (b - a) * fraction;
    }

    void write(float x) { m_data[m_write] = x; }
    void advance() { m_write = stepDown(m_write, m_length); }
    // write, then advance.
    void push(float x)
    {
        write(x);
        advance();
    }

private:
    std::unique_ptr<float[]> m_data;
    int m_length = 0;
    int m_guard = 0;
    int m_write = 0;
};

} // namespace dsp
