#pragma once

#include "dsp/Random.h"
#include "engine/content/KZStrataContentTypes.h"
#include "engine/util/KZStrataRelaxed.h"
#include "engine/voice/AnalogVoice.h"
#include "engine/voice/DrawbarVoice.h"
#include "engine/voice/FmVoice.h"
#include "engine/voice/KZStrataLfo.h"
#include "engine/voice/KZStrataModSlot.h"
#include "engine/voice/KZStrataRenderModes.h"
#include "engine/voice/SampleVoice.h"
#include "engine/voice/WavetableVoice.h"

#include <atomic>
#include <cstdint>
#include <limits>

class KZStrataElement;
struct KZStrataEnvelopeSettings;

// The voice filter's types (element "Filter Mode").
enum KZStrataFilterType : int {
    kFilterOff = 0,
    kFilterLow24 = 1,
    kFilterLow12 = 2,
    kFilterBand18 = 3,
    kFilterBand12 = 4,
    kFilterHigh12 = 5,
    kFilterPeakEq = 6,
    kFilterPresence = 7,
    kFilterDamper = 8,
};

// What the filter outputs: one of its states, or twice the input with a state
// added or taken away. The band-pass state s1 carries the textbook sign and
// the high-pass h the opposite one: "Peak EQ" adds s1 and "Presence" takes h
// away, so both boost.
enum KZStrataFilterTap : int {
    kTapDoubleInput = 0,
    kTapLow = 1, // s2
    kTapBand = 2, // s1
    kTapHigh = 3, // h
    kTapLow2 = 4, // l2, second stage
    kTapBand2 = 5, // b2, second stage
    kTapBandAdded = 6, // 2x + s1
    kTapHighInverted = 7, // 2x - h
    kTapCount = 8,
};

// One channel of the state-variable filter and its fixed-damping second
// section.
struct KZStrataFilterChannel {
    float s2 = 0.0f; // low-pass
    float s1 = 0.0f; // band-pass
    float h = 0.0f; // high-pass output
    float p = 0.0f; // previous input
    float l2 = 0.0f; // second-stage low-pass
    float b2 = 0.0f; // second-stage band-pass
};

struct KZStrataVoiceFilter {
    KZStrataFilterChannel channel[2];
    float g1 = 0.0f;
    float g2 = 0.0f;
    float k = 0.0f; // second-stage coefficient
    float d = 0.0f; // damping
    float limitDamping = 0.77f; // D: the damping above the stability limit
    float secondScale = 0.63f;
    float energy = 0.0f;
    int followCutoff = 1; // F: g1 follows the cutoff
    int type = kFilterOff;
    // The output tap of the type (the render loops are made per tap, so
    // they need no pointer into their own states). Only the taps of the
    // second stage need it computed.
    int tap = kTapDoubleInput;
};

// Exponential envelope (Filt Env, Amp Env).
struct KZStrataEnvelope {
    float value = 0.0f;
    float coefficient = 0.0f;
    float target = 0.0f;
    float ceiling = 0.0f;
    float floor = 0.0f;
    float peak = 0.0f;
    int nextStage = 0;
};

// Linear envelope counted in control ticks (Mod Env).
struct KZStrataModEnvelope {
    float value = 0.0f;
    float increment = 0.0f;
    float elapsed = 0.0f;
    float length = 0.0f;
    float rate = 1.0f; // rate multiplier, a modulation destination
    int nextStage = 0;
};

enum KZStrataEnvelopeNumber : int {
    kModEnvelope = 1,
    kFilterEnvelope = 3,
    kAmpEnvelope = 4,
};

enum KZStrataReleaseState : int {
    kVoicePlaying = 0,
    kVoiceReleased = 1,
    kVoiceMuted = 2,
};

// The plain fields of a voice: everything a new note starts afresh from.
struct KZStrataVoiceState {
    int kind = 0;
    int startDelay = 0; // samples; below 0: waits for note-off
    int countdown = 0; // samples before the next control update

    // The state of the voice's own kind.
    KZStrataSampleReader reader;
    KZStrataWavetableVoiceState wavetable;
    KZStrataFmVoiceState fm;
    KZStrataAnalogVoiceState analog;
    KZStrataOrganVoiceState organ;

    // Per-tick targets, reset from their bases at each update; the slots add
    // to them (the amplitude multiplies).
    float pitch = 0.0f;
    float wave = 0.0f;
    float wave2 = 0.0f;
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float amplitude = 1.0f;
    float pan = 0.0f;
    float increment = 0.0f; // frames per output sample

    KZStrataVoiceFilter filter;
    float gainLeft = 0.0f;
    float stepLeft = 0.0f;
    float gainRight = 0.0f;
    float stepRight = 0.0f;

    // Bases
    float maxIncrement = 1.0f;
    float basePitch = 0.0f; // log pitch of the source's reference against the output rate
    float elementTune = 0.0f;
    float waveBase = 0.0f;
    float wave2Base = 0.0f;
    float resonanceBase = 0.0f;
    float cutoffBase = 0.0f;
    float filterKeytrack = 0.0f;
    float filterEnvAmount = 0.0f;
    float level = 0.0f;
    float panBase = 0.0f;
    float currentPitch = 0.0f;
    float targetPitch = 0.0f;
    float glideCoefficient = 1.0f;
    const float* pitchBend = nullptr; // the part's pitch offset
    // The note's own offsets, chosen at note start.
    float waveOffset = 0.0f;
    float resonanceOffset = 0.0f;
    float cutoffOffset = 0.0f;
    float levelFactor = 1.0f; // voice level: unison, pan law, zone level
    float panOffset = 0.0f;

    float captured[3] = {}; // sources 59..61: bend, mod wheel, knob 6 at note start

    KZStrataModEnvelope modEnv;
    KZStrataEnvelope filtEnv;
    KZStrataEnvelope ampEnv;

    float lfo1 = 0.0f;
    float lfo2 = 0.0f;
    float lfo3 = 0.0f;
    float lfo3Rate = 0.0f; // half cycles per tick
    float lfo3RateMultiplier = 1.0f;
    KZStrataLfo lfo3State;
    const float* stream = nullptr; // the part's control stream
    const float* streamCursor = nullptr; // the next pair
    const float* streamLast = nullptr; // the last pair it may read
    float lfo3DepthBase = 0.0f;
    float lfo3Depth = 0.0f;
    int lfo3Delay = 0; // samples left before LFO 3 sounds; set once at note start

    // Neutral cells and the voice's own sources.
    float sink = 0.0f;
    float zero = 0.0f;
    float one = 1.0f;
    float velocity = 0.0f; // (velocity - 1) / 63 - 1
    float key = 0.0f; // log pitch against middle C
    float modulatedPitch = 0.0f;
    float sustain = 0.0f;
    float soft = 0.0f;
    float random = 0.0f;
    float scale = 0.0f;
    float filterInput = 0.0f; // the last filter input sample (source 99)

    int slotsInUse = 0;
    KZStrataModSlot slots[16];
    int slotStamp = 0;

    const KZStrataElement* element = nullptr;
    int parameterStamp = 0;
    std::uint32_t age = 0;
    int unisonIndex = 0;
    float noteLevel = 1.0f; // the note's gain (key and velocity crossfades)
    int releaseState = 0; // KZStrataReleaseState
    int smoothing = 0; // control ticks left of the glide to a changed cutoff
    // The control update's two exponentials by their last arguments, which a
    // held note seldom moves (NaN: none yet).
    float rateArgument = std::numeric_limits<float>::quiet_NaN();
    float rateExp = 0.0f;
    float cutoffArgument = std::numeric_limits<float>::quiet_NaN();
    float cutoffExp = 0.0f;
};

// One sounding instance of one element for one note: a plain record in the
// part's fixed pool of 64. Everything it plays comes from its element's live
// values, copied when the element's parameter stamp changes. The part fills
// the note's share (sources, pitch, peaks, slots), the start function of its
// voice kind the rest (both from the render-mode table); the render function
// of its mode then adds its output into the part's buffer, one control
// update every 32 samples.
//
// Audio thread only, except itemId, which the idle tick reads to learn
// whether an item is still played.
struct KZStrataVoice : KZStrataVoiceState {
    static constexpr int kControlPeriod = 32;
    static constexpr int kSlotCount = 16;

    KZStrataVoice();
    KZStrataVoice(const KZStrataVoice&) = delete;
    KZStrataVoice& operator=(const KZStrataVoice&) = delete;

    // ---- Start (audio thread), in this order around the part's share ----

    // Clears what a previous note left and points every slot at the neutral
    // cells. element must outlive the note.
    void reset(const KZStrataElement* element);
    // The pan law of a new note: the level factor times
    // 1 - 0.5858 min(|pan offset + element pan - 0.5|, 0.5), so that the
    // linear pan keeps the power from centre to either side.
    void applyPanLaw();
    // The Amp Env and Filt Env peaks of a note of MIDI velocity (1..127)
    // and amplitude (the note's gain) by the element's velocity amounts; the
    // velocity source must be set.
    void setEnvelopePeaks(int velocity, float amplitude);
    // Mod Env from its start level, Filt Env and Amp Env from 0, all at
    // stage 0. The peaks must be set.
    void startEnvelopes();
    // The filter of the element's type; resonance is the voice's resonance
    // at note start (element resonance + velocity to resonance * velocity).
    void setupFilter(int type, float resonance);
    // The note-on click, the element's settings, the note's own cutoff and
    // glide: the voice then sounds from its first sample.
    void finishStart();
    // With an attack below 0.5 ms and a click amount: the Amp Env starts at
    // its peak and the first gain ramp from a click (for Analog elements
    // also in the filter states).
    void noteOnClick();

    // ---- Note-off and mute (the part decides when) ----

    // Release of a sounding voice whose note (key) ended.
    void release(int key);
    // The fast fade of a stolen or muted voice.
    void mute();
    // Silenced at once: a voice whose note ended before its start delay ran out.
    void silence();
    // A voice whose filter or gains stopped being numbers (damaged data, a
    // filter driven past its range) would carry that into the mix for
    // ever: it is silenced and ended, its filter cleared. Every control
    // update asks first. Answers whether it ended.
    bool endIfNotFinite();

    // ---- Per render call and control tick ----

    // Sets up stage n of envelope 1 (Mod Env), 3 (Filt Env) or 4 (Amp Env).
    void runEnvelopes(int envelope, int stage);
    // The control-rate update, for render mode mode.
    void controlUpdate(int mode);
    // Copies the element's live settings (its parameter stamp changed).
    void refreshFromElement();
    // Runs the slots with x in the wave target; answers the wave target.
    float modulateValue(float x);
    // Runs the slots with the amplitude target at 1; answers it.
    float modulateAmplitude();
    // Adds frames stereo frames of output to buffer (interleaved), starting
    // with the element's edits when its stamp moved.
    void render(float* buffer, int frames);
    // Renders this voice and then other into buffer as render would, in one
    // pass where their mode has a pair function and they share its filter
    // tap and their control tick. Answers false, having rendered neither,
    // where they do not.
    bool renderWith(KZStrataVoice& other, float* buffer, int frames);

    // 1 + (120 / tempo - 1) * the element's "Tempo to Env Rates".
    float tempoFactor() const;
    bool readerStopped() const { return reader.step == 0; }
    // |low-pass| + |band-pass| of both channels: a stopped sample is dropped
    // once this has fallen below 0.0001.
    float filterLevel() const;
    int renderMode() const { return kind + kVoiceKindOffset; }

    // The item the voice plays, for the idle tick's unload check; 0 while
    // free. Cleared with release once the voice reads the item no more, and
    // loaded with acquire, so that its reads come before the item's release.
    std::atomic<KZStrataItemId> itemId{0};
    dsp::Random15 rng;

private:
    void setupEnvelope(KZStrataEnvelope& env, const KZStrataEnvelopeSettings& settings, int stage, bool amp);
    void releaseEnvelope(KZStrataEnvelope& env, const KZStrataEnvelopeSettings& settings, bool amp);
    void updateFilter(int mode, float c);
    // Only the slots read LFO 3's output: unread, its sine is not formed.
    bool slotsReadLfo3() const;
};
