/*
 * Turns a signal's text name into settings and generates that signal as interleaved stereo blocks.
 * The generator keeps its phase, frame counter and noise state between calls, so consecutive
 * fill() calls continue one signal whatever the block sizes. A fresh generator with the same
 * settings and rate starts the same sequence again.
 */
#include "tools/common/TestSignal.h"

#include "kiv/Text.h"

#include <cmath>

namespace ormel2test {

bool parseTestSignal(const std::string& text, TestSignalSettings& settings)
{
    // Works on a copy, so level, and the frequency for a plain "sine", keep the caller's values.
    TestSignalSettings parsed = settings;
    if (text == "silence") {
        parsed.kind = TestSignalSettings::Silence;
    } else if (text == "impulse") {
        parsed.kind = TestSignalSettings::Impulse;
    } else if (text == "noise") {
        parsed.kind = TestSignalSettings::Noise;
    } else if (text == "sine") {
        parsed.kind = TestSignalSettings::Sine;
    } else if (text.compare(0, 5, "sine:") == 0) {
        float frequency = 0.0f;
        char rest = 0;
        // Exactly one conversion may succeed: "sine:440" gives 1, while "sine:440x" also fills
        // rest and is refused. The negated comparison refuses NaN too.
        if (kiv::scanText(text.c_str() + 5, "%f%c", &frequency, &rest) != 1 || !(frequency > 0.0f) ||
            !std::isfinite(frequency))
            return false;
        parsed.kind = TestSignalSettings::Sine;
        parsed.frequency = frequency;
    } else {
        return false;
    }
    settings = parsed;
    return true;
}

TestSignalGenerator::TestSignalGenerator(const TestSignalSettings& settings, float sampleRate)
    : m_settings(settings)
    , m_phaseStep(2.0 * M_PI * settings.frequency / sampleRate)
{ }

float TestSignalGenerator::nextNoise()
{
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
    m_noise = m_noise * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<std::int32_t>(m_noise)) * (1.0f / 2147483648.0f);
}

void TestSignalGenerator::fill(float* frames, int count)
{
    const float level = m_settings.level;
    for (int i = 0; i < count; ++i, ++m_frame) {
        float left = 0.0f;
        float right = 0.0f;
        switch (m_settings.kind) {
        case TestSignalSettings::Silence:
            break;
        case TestSignalSettings::Impulse:
            // Only the generator's very first frame is non-zero, not the first frame of each
            // block.
            left = right = m_frame == 0 ? level : 0.0f;
            break;
        case TestSignalSettings::Sine:
            left = level * static_cast<float>(std::sin(m_phase));
            right = level * static_cast<float>(std::cos(m_phase));
            m_phase += m_phaseStep;
            if (m_phase > 2.0 * M_PI)
                m_phase -= 2.0 * M_PI;
            break;
        case TestSignalSettings::Noise:
            left = level * nextNoise();
            right = level * nextNoise();
            break;
        }
        frames[2 * i] = left;
        frames[2 * i + 1] = right;
    }
}

} // namespace ormel2test
