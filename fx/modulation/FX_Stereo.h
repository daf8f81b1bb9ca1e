#pragma once

#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// Stereo width: the side (or mid) signal, optionally delayed, is split into
// three bands, each scaled, and added back to the mid signal.
class FX_Stereo : public FX {
public:
    enum Parameter { kOutput = 0, kDelay = 2, kWidth = 3, kLow = 4, kMid = 5, kHigh = 6, kMode = 7 };
    enum Mode { kAdjust, kSwap, kComb, kHaas, kModeCount };

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    int mode() const { return m_mode; }
    int delayFrames() const { return m_delay; }
    int lineLength() const { return m_line.length(); }
    float outputGain() const { return m_gain; }

private:
    dsp::DelayLine m_line;
    int m_mode = kAdjust;
    int m_delay = 0;
    float m_gain = 1.0f;
    float m_width = 0.0f;
    dsp::OnePoleLowpass m_lp1;
    dsp::OnePoleLowpass m_lp2;
    float m_c1 = 0.0f;
    float m_c2 = 0.0f;
    float m_band[3] = {};
};
