#pragma once

#include "fx/FX.h"

// The left input modulates the right one: ring modulation, an envelope
// gate, ducking, or an eight-band vocoder; the wet signal goes to both sides
// over a dry signal taken from the left, both or the right input.
class FX_Mod_L_R : public FX {
public:
    enum Parameter { kMix = 0, kMode = 2, kSmooth = 3, kDrive = 4, kThru = 5 };
    enum Mode { kRingMod, kEnvMod, kEnvDuck, kVocoder, kModeCount };
    enum Thru { kThruLeft, kThruStereo, kThruRight };
    static constexpr int kBands = 8;

    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
    void getParameterText(int index, char* text, std::size_t size) const override;

    int mode() const { return m_mode; }

private:
    // Band blocks: 0 holds the inputs, 1..8 the bands (octaves apart), 9
    // stays zero for the top band's neighbour.
    enum BandState {
        kLeftBand1,
        kLeftBand2,
        kLeftPass1,
        kLeftPass2, // the left output handed to the band below
        kRightBand1,
        kRightBand2,
        kRightPass1,
        kRightPass2, // the right output handed on
        kSynth1,
        kSynth2, // the band's synthesis output
        kSynthInput,
        kEnvelope, // the band's modulator envelope
        kBandStateCount
    };
    using Block = float[kBandStateCount];

    template <class Wet> void run(float* frames, int count, Wet wet);
    void vocoderBands();
    void clearBands();

    float m_mix = 0.0f;
    float m_drive = 1.0f;
    float m_envelope = 0.0f;
    float m_smooth = 0.0f;
    float m_attack = 0.0f;
    int m_mode = kEnvMod;
    int m_lastMode = -1;
    int m_thru = kThruStereo;
    Block m_blocks[kBands + 2] = {};
    int m_counter = 0;
    float m_bandEnvelope = 0.0f;
    float m_c = 0.0f;
};
