#pragma once

#include "dsp/DelayLine.h"
#include "fx/FX.h"

// Maximizer: a look-ahead brickwall limiter. The driven input runs through a
// delay of seven segments; the peak of every segment goes into a memory of
// the last eight, and their weighted maximum sets the gain, which ramps to
// its target over one segment. The output gain follows every dip of that
// gain at once and releases slowly.
class FX_Maximizer : public FX {
public:
    enum Parameter { kDrive = 0, kSync = 1, kOutput = 2, kLookAhead = 3, kRelease = 4 };
    static constexpr int kSegments = 8;
    static constexpr int kLookAheadSegments = 7;

    ~FX_Maximizer() override;
    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    // The segment length S in frames; the latency is seven segments.
    int segmentLength() const { return m_segment; }
    int latency() const { return kLookAheadSegments * m_segment; }
    float ceiling() const { return m_ceiling; }
    float gain() const { return m_gain; }
    float outputGain() const { return m_outputGain; }

private:
    void clearHistory();
    void closeSegment();
    void setSegmentLength();

    float m_drive = 1.0f;
    float m_ceiling = 1.0f;
    float m_release = 0.0f;
    int m_segment = 1;
    int m_lineLength = 0;
    dsp::DelayLine m_line[2];
    int m_counter = 0;
    float m_running = 0.0f;
    float m_peaks[kSegments] = {};
    int m_next = 0; // the slot of the next segment peak
    float m_gain = 1.0f;
    float m_step = 0.0f;
    float m_outputGain = 1.0f;
    float m_speed = 0.0f;
};
