#include "dsp/AllpassChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

// One allpass with its own delay of m samples: y = v[n - m] - g x; v = x + g y.
struct ReferenceAllpass {
    ReferenceAllpass(int m, float g)
        : line(static_cast<std::size_t>(m), 0.0f)
        , g(g)
    { }
    float process(float x)
    {
        const float y = line.front() - g * x;
        line.pop_front();
        line.push_back(x + g * y);
        return y;
    }
    std::deque<float> line;
    float g;
};

TEST(AllpassChain, TapsLieSegmentsApartAndWrapOnce)
{
    dsp::AllpassChain<3> chain;
    chain.place(5, {2, 3, 4}, 10);
    EXPECT_EQ(chain.tap(0), 5);
    EXPECT_EQ(chain.tap(1), 7);
    EXPECT_EQ(chain.tap(2), 0);
    EXPECT_EQ(chain.tap(3), 4);
    chain.advance();
    EXPECT_EQ(chain.tap(0), 4);
    EXPECT_EQ(chain.tap(2), 9);
    // Segments are held to the buffer: none reaches past its length.
    chain.place(0, {-3, 25, 9}, 10);
    EXPECT_EQ(chain.tap(1), 0);
    EXPECT_EQ(chain.tap(2), 9);
    EXPECT_EQ(chain.tap(3), 8);
}

TEST(AllpassChain, ChainedStepsInOneBufferEqualSeparateAllpasses)
{
    // Three stages of 7, 3 and 11 samples in one 32-sample buffer against
    // three allpasses with their own lines, on an impulse and a ramp, over
    // several wraps of the buffer and with the taps placed anew every block.
    constexpr int kLength = 32;
    const int segments[3] = {7, 3, 11};
    const float g[3] = {0.7f, -0.5f, 0.3f};
    std::vector<float> buffer(kLength, 0.0f);
    ReferenceAllpass reference[3] = {{7, g[0]}, {3, g[1]}, {11, g[2]}};
    int write = 0;
    double energy = 0.0;
    for (int block = 0; block < 20; ++block) {
        dsp::AllpassChain<3> chain;
        chain.place(write, segments, kLength);
        for (int i = 0; i < 13; ++i) {
            const int n = 13 * block + i;
            const float x = n == 0 ? 1.0f : (n > 100 ? 0.001f * static_cast<float>(n % 17) : 0.0f);
            float y = x;
            float expected = x;
            for (int k = 0; k < 3; ++k) {
                y = chain.step(buffer.data(), k + 1, g[k], y);
                expected = reference[k].process(expected);
            }
            ASSERT_NEAR(y, expected, 1e-6f) << "frame " << n;
            if (n <= 100)
                energy += static_cast<double>(y) * y;
            chain.advance();
        }
        write = chain.tap(0);
    }
    // An allpass keeps the impulse's energy (what is left in the lines is tiny).
    EXPECT_NEAR(energy, 1.0, 1e-3);
}

} // namespace
