#pragma once

#include "dsp/DelayLine.h"
#include "dsp/GainGlide.h"
#include "dsp/OnePole.h"
#include "fx/FX.h"

// An organ's scanner vibrato and chorus: a short stereo line read at one of
// nine tap positions at a time, a scanner stepping through them up and back
// and blending each step in from the tap before with a shaped crossfade.
// The chorus settings add a filtered dry path; a change of setting fades the
// wet path out with the old one and in with the new.
class FX_ScannerVib : public FX {
public:
    enum Parameter { kMode = 0, kRate = 2, kDepth = 3, kGrit = 4, kAmpMod = 5 };
    // Modes -3..3: V3, V2, V1, OFF, C1, C2, C3; the tap row is |mode|.
    static constexpr int kOff = 0;
    static constexpr int kSteps = 16; // per scanner cycle, up and back
    static constexpr int kPositions = 9;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    static float rateHertz(float v);
    int modeInUse() const { return m_modeInUse; }
    float fade() const { return m_fade.value(); }

private:
    // Step 1 of a block: the fade toward the setting; answers its target.
    float beginFade(int count);
    void nextStep();

    struct Tap {
        int distance = 0; // frames
        float gain = 0.0f;
    };

    // Left and right halves of the stereo line; they share the write index.
    dsp::DelayLine m_lines[2];
    int m_mode = kOff;
    int m_modeInUse = kOff;
    dsp::GainGlide m_fade{dsp::GainGlide::Law{0.001f, 999, 0.0f}};
    float m_phase = 0.0f;
    float m_increment = 0.0f;
    int m_step = 1;
    Tap m_current;
    Tap m_previous;
    float m_spacing = 0.0f; // frames per table unit
    float m_grit = 1.0f;
    float m_ampMod = 0.0f;
    float m_lowpassCoefficient = 0.0f;
    dsp::OnePoleLowpass m_lowpass[2];
};
