#pragma once

namespace dsp {

// The host tempo as tempo-synced effects use it. A tempo of 0, a negative or
// non-finite one, or beats per sample that give no finite samples per beat,
// are refused and the previous tempo stays (120 bpm until a usable one
// arrives), so no synced length ever becomes infinite.
class TempoSync {
public:
    static constexpr float kDefaultBpm = 120.0f;

    // Answers false (and keeps the previous tempo) when the values are refused.
    bool setTempo(float bpm, float beatsPerSample);
    // Until a usable tempo arrived the default tempo follows the sample rate.
    void setSampleRate(float sampleRate);

    static bool isUsable(float bpm, float beatsPerSample);

    float bpm() const { return m_bpm; }
    float beatsPerSample() const { return m_beatsPerSample; }
    float samplesPerBeat() const { return 1.0f / m_beatsPerSample; }
    float secondsPerBeat() const { return 60.0f / m_bpm; }
    bool hasHostTempo() const { return m_fromHost; }

private:
    float m_bpm = kDefaultBpm;
    float m_beatsPerSample = kDefaultBpm / 60.0f / 44100.0f;
    bool m_fromHost = false;
};

// Halves length while it is above limit ("a synced delay that does not fit
// the line is halved until it fits"). Terminates for every input and answers
// a value in 0..limit: a NaN or negative length gives 0, an infinite one
// gives limit, and a limit that is not positive and finite gives 0.
float halveToFit(float length, float limit);

} // namespace dsp
