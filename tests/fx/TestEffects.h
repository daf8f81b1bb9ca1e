/*
 * Provides a stereo feedback echo with predictable output, used as it is or as a base whose
 * overrides spoil one thing. prepare() has to come before process(), since it allocates the delay
 * lines; without them a block returns untouched.
 */
#pragma once

#include "dsp/DelayLine.h"
#include "fx/FX.h"

// A small echo that runs the idle and tail protocol: out = in + 0.5 * the
// output 10 ms earlier. Parameter 0 is its mix, so a table row's Mix applies.
class TestEcho : public FX {
public:
    static constexpr float kFeedback = 0.5f;

    void prepare(float sampleRate) override
    {
        FX::prepare(sampleRate);
        m_line[0].allocate(static_cast<int>(0.01f * m_sampleRate));
        m_line[1].allocate(static_cast<int>(0.01f * m_sampleRate));
        applyStoredValues();
    }

    void setParameter(int index, float value) override
    {
        FX::setParameter(index, value);
        if (index == 0)
            m_wet = value;
    }

    void process(float* frames, int count, double, bool* idle) override
    {
        if (m_line[0].empty() || !beginTail(count, idle))
            return;
        // Counts only blocks that got past beginTail(), so skipped ones can be told apart.
        ++m_blocksRun;
        const int delay = m_line[0].length() - 1;
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 2; ++c) {
                dsp::DelayLine& line = m_line[c];
                const float echo = line.tap(delay);
                const float x = frames[2 * i + c];
                // The feedback ignores m_wet: an impulse of 1 comes back as 1, 0.5, 0.25, each
                // scaled by m_wet only on output.
                line.write(x + kFeedback * echo);
                line.advance();
                frames[2 * i + c] = x + m_wet * echo;
            }
        }
        endTail(frames, count, idle);
    }

    void setTailLength(int samples) { m_tailLength = samples; }
    int blocksRun() const { return m_blocksRun; }

private:
    dsp::DelayLine m_line[2];
    float m_wet = 1.0f;
    int m_blocksRun = 0;
};
