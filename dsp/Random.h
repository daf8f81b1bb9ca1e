#pragma once

#include <cstdint>

namespace dsp {

// A linear congruential generator with the C runtime's 15-bit range
// (0..32767), for the formulas that divide such a number by 32768. Every
// owner (voice, part, effect) keeps its own state: no lock, nothing shared
// between threads.
class Random15 {
public:
    static constexpr int kMaximum = 32767;

    explicit constexpr Random15(std::uint32_t seed = 1)
        : m_state(seed)
    { }

    void seed(std::uint32_t seed) { m_state = seed; }

    // 0..32767
    int next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7fffu);
    }

    // next() / 32768: 0 <= unit() < 1.
    float unit() { return static_cast<float>(next()) * (1.0f / 32768.0f); }

    // 2 * unit() - 1: -1 <= bipolar() < 1.
    float bipolar() { return 2.0f * unit() - 1.0f; }

private:
    std::uint32_t m_state;
};

} // namespace dsp
