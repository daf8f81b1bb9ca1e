#pragma once

namespace dsp {

// A gain that moves linearly toward its target within a block, so that a
// changed mix does not click. At the start of each block: when the gain is
// more than the snap distance away from the target, its per-frame step is
// (target - current) * rate for blocks of at most longBlock frames and
// (target - current) / count for longer ones; otherwise it takes the target
// and stays there.
class GainGlide {
public:
    struct Law {
        float rate;
        int longBlock;
        float snap;
    };
    // The mix glide of the delays and pitch effects.
    static constexpr Law kMixLaw{0.001f, 1000, 0.001f};

    explicit GainGlide(Law law = kMixLaw)
        : m_law(law)
    { }

    // Jumps to value (after prepare).
    void reset(float value)
    {
        m_current = value;
        m_step = 0.0f;
        m_arriving = false;
    }

    void beginBlock(float target, int count)
    {
        const float difference = target - m_current;
        m_arriving = false;
        if (difference > m_law.snap || difference < -m_law.snap) {
            m_arriving = count > m_law.longBlock;
            m_step = m_arriving ? difference / static_cast<float>(count) : difference * m_law.rate;
        } else {
            m_current = target;
            m_step = 0.0f;
        }
    }

    // Optional, after the block: takes the target when a long block was meant
    // to arrive, when the glide ended within the snap distance, or when its
    // step is too small to move the value at all. Float steps leave a rounding
    // residue, and a residue whose step falls below the value's precision
    // would otherwise never close.
    void endBlock(float target)
    {
        const float difference = target - m_current;
        const bool near = !(difference > m_law.snap || difference < -m_law.snap);
        if (m_arriving || near || m_current + m_step == m_current) {
            m_current = target;
            m_step = 0.0f;
        }
        m_arriving = false;
    }

    // The gain for this frame; advance() after using it.
    float value() const { return m_current; }
    void advance() { m_current += m_step; }
    float step() const { return m_step; }

private:
    Law m_law;
    float m_current = 0.0f;
    float m_step = 0.0f;
    bool m_arriving = false;
};

} // namespace dsp
