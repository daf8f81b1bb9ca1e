#pragma once

#include <cstdint>
#include <string>

namespace ormel2test {

// Stereo test signals for effect tools and tests; deterministic, so renders
// compare between runs.
struct TestSignalSettings {
    enum Kind { Silence, Impulse, Sine, Noise };
    Kind kind = Sine;
    float frequency = 440.0f; // sine only
    float level = 0.5f; // peak level
};

// "silence", "impulse", "sine", "sine:FREQUENCY", "noise"; false when the
// text names no signal (settings untouched).
bool parseTestSignal(const std::string& text, TestSignalSettings& settings);

class TestSignalGenerator {
public:
    TestSignalGenerator(const TestSignalSettings& settings, float sampleRate);

    // The next frames, interleaved left and right. The sine's right channel
    // runs a quarter cycle ahead, the noise channels are independent.
    void fill(float* frames, int count);

private:
    float nextNoise();

    TestSignalSettings m_settings;
    double m_phaseStep;
    double m_phase = 0.0;
    std::int64_t m_frame = 0;
    std::uint32_t m_noise = 22222u;
};

} // namespace ormel2test
