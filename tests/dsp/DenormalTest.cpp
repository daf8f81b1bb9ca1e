#include "dsp/Denormal.h"
#include "dsp/OnePole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Denormal, FlushesEveryFewFramesAndAfterTheLast)
{
    for (const int count : {0, 1, 7, 8, 9, 17, 1536}) {
        std::vector<int> events; // frames as themselves, a flush as -1
        dsp::forFramesFlushing(
            count, [&](int i) { events.push_back(i); }, [&] { events.push_back(-1); });
        std::vector<int> expected;
        for (int i = 0; i < count; ++i) {
            expected.push_back(i);
            if (i % dsp::kFlushInterval == dsp::kFlushInterval - 1 || i == count - 1)
                expected.push_back(-1);
        }
        EXPECT_EQ(events, expected) << count;
    }
}

// A fast lowpass (it keeps a tenth of itself per frame) on the 1e-6 that
// starts each block of near-silence: 1e-6 * 0.1^n is below the smallest
// normal float (1.2e-38) from frame 32 on, well inside a block of 1536.
TEST(Denormal, AFastDecayNeverReachesDenormalNumbersBetweenFlushes)
{
    constexpr int kBlock = 1536;
    constexpr float kCoefficient = 0.9f;
    for (const bool everyFewFrames : {false, true}) {
        dsp::OnePoleLowpass low;
        int denormal = 0;
        for (int block = 0; block < 4; ++block) {
            std::vector<float> input(kBlock, 0.0f);
            input[0] = 1e-6f;
            const auto frame = [&](int i) {
                low.process(input[static_cast<std::size_t>(i)], kCoefficient);
                denormal += std::fpclassify(low.state) == FP_SUBNORMAL;
            };
            if (everyFewFrames) {
                dsp::forFramesFlushing(kBlock, frame, [&] { low.flush(); });
            } else {
                for (int i = 0; i < kBlock; ++i)
                    frame(i);
                low.flush();
            }
        }
        if (everyFewFrames)
            EXPECT_EQ(denormal, 0);
        else
            EXPECT_GT(denormal, 0);
    }
}

} // namespace
