#pragma once

#include "dsp/Allpass.h"
#include "dsp/DelayLine.h"

namespace dsp {

// The taps of chained allpass steps inside one buffer with falling write
// index. Tap 0 is the write index and tap k lies segment k further into the
// past, so stage k (reading tap k, writing tap k - 1) delays by its segment.
// The taps are placed at the start of a block and move down with the write
// index every frame.
template <int Stages> class AllpassChain {
public:
    static constexpr int kStages = Stages;

    // segments[k - 1] is the length of stage k; each is held to
    // 0..length - 1 so that one wrap brings every tap into the buffer.
    void place(int writeIndex, const int (&segments)[Stages], int length)
    {
        m_length = length;
        m_tap[0] = writeIndex;
        for (int k = 1; k <= Stages; ++k) {
            int segment = segments[k - 1];
            if (segment < 0)
                segment = 0;
            else if (segment > length - 1)
                segment = length - 1;
            m_tap[k] = DelayLine::wrapOnce(m_tap[k - 1] + segment, length);
        }
    }

    int tap(int k) const { return m_tap[k]; }

    // Stage 1..Stages with coefficient g on input x.
    float step(float* buffer, int stage, float g, float x) const
    {
        return allpassStep(buffer, m_tap[stage - 1], m_tap[stage], g, x);
    }

    void advance()
    {
        for (int& tap : m_tap)
            tap = DelayLine::stepDown(tap, m_length);
    }

private:
    int m_tap[Stages + 1] = {};
    int m_length = 1;
};

} // namespace dsp
