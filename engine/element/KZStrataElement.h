#pragma once

#include "dsp/Random.h"
#include "engine/content/KZStrataContentTypes.h"
#include "engine/element/KZStrataElementParameters.h"
#include "engine/part/KZStrataPartControls.h"
#include "engine/util/KZS.h"
#include "engine/util/KZStrataRelaxed.h"

#include <atomic>
#include <cstdint>

class FX;
class KZStrataContent;

// Element parameter 1.
enum KZStrataElementType : int {
    kStrataElementEffect = 0,
    kStrataElementDrawbar = 1,
    kStrataElementSample = 2,
    kStrataElementWavetable = 3,
    kStrataElementFm = 4,
    kStrataElementAnalog = 5,
    kStrataElementModel = 6,
    // 7..15 are kept like the others and start voices like FM (no item).
};

// Bits of noteOn's flags.
enum KZStrataNoteFlags : int {
    kNoteAlternate = 1, // the part's every-second-note flag
    kNoteModWheelUp = 2, // the mod wheel is above 0.5
    kNoteSustainDown = 4, // the sustain pedal is down
};

template <class T> using KZRelaxed = strata::Relaxed<T>;

// Filt Env and Amp Env settings: times in seconds, velocity and key amounts
// as log factors.
struct KZStrataEnvelopeSettings {
    KZRelaxed<float> attack;
    KZRelaxed<float> decay;
    KZRelaxed<float> sustain; // fraction of the peak, 1e-8 .. 0.99
    KZRelaxed<float> fade; // signed seconds: above 0 rises, below 0 falls, 0 holds
    KZRelaxed<float> release;
    KZRelaxed<float> decayCurve;
    KZRelaxed<float> velocityToLevel;
    KZRelaxed<float> velocityToAttack;
    KZRelaxed<float> velocityToDecay;
    KZRelaxed<float> velocityToRelease;
    KZRelaxed<float> keyToDecay;
    KZRelaxed<float> keyToRelease;
};

// Mod Env: levels -1..1, segment lengths in control ticks (at least one).
struct KZStrataModEnvSettings {
    KZRelaxed<float> startLevel;
    KZRelaxed<float> time1;
    KZRelaxed<float> level1;
    KZRelaxed<float> time2;
    KZRelaxed<float> level2;
    KZRelaxed<float> time3;
    KZRelaxed<float> sustainLevel;
    KZRelaxed<float> releaseTime;
    KZRelaxed<float> releaseLevel;
};

// One modulation slot as the element keeps it. The first five fields are
// the slot's settings; setupModSlot derives the rest. A voice loading the
// slot resolves sourceA and sourceB to pointers and takes the destination,
// derivedParameter (P), derivedDepth (D), startState (S) and op.
struct KZStrataSlotSettings {
    KZRelaxed<int> source; // 0..71
    KZRelaxed<int> second; // a second source (0..28, 59..71) or an operator (29..58)
    KZRelaxed<float> parameter; // -1..1
    KZRelaxed<int> destination; // 0..15
    KZRelaxed<float> depth; // -1..1
    KZRelaxed<float> derivedParameter;
    KZRelaxed<float> derivedDepth;
    KZRelaxed<float> startState;
    KZRelaxed<int> op;
    // The source numbers to load: "S+H" without a source reads the filter
    // input (99); an operator slot reads no source B (0).
    KZRelaxed<int> sourceA;
    KZRelaxed<int> sourceB;
};

struct KZStrataEffectSettings {
    KZRelaxed<int> auxMode; // 0 off, 1 split, m >= 2 output + m - 2
    KZRelaxed<int> auxBus; // 0 .. output limit
    KZRelaxed<float> send[4];
};

struct KZStrataSampleSettings {
    KZRelaxed<int> variantMode; // 0 plays "Wave"; 1..8 fixed items by the part's variant control
    KZRelaxed<int> forceMono;
    KZRelaxed<int> velocityOffset;
    KZRelaxed<int> formantShift; // semitones
    KZRelaxed<float> velocityToFormant;
    KZRelaxed<float> randomFormant;
    KZRelaxed<float> legatoStart;
    KZRelaxed<float> legatoAttack;
    KZRelaxed<float> legatoFilterAttack;
    KZRelaxed<float> velocityScale;
    KZRelaxed<float> velocityRandom;
};

// Wavetable and Analog oscillators.
struct KZStrataOscillatorSettings {
    KZRelaxed<int> wave2; // Wavetable second wave, Analog third wave
    KZRelaxed<int> sync;
    KZRelaxed<std::uint16_t> aliasing;
    KZRelaxed<int> semitones;
    KZRelaxed<float> cents;
    KZRelaxed<float> ratio;
    KZRelaxed<float> mix2; // Wavetable second-oscillator mix, Analog third-oscillator mix
    KZRelaxed<int> analogWave;
    KZRelaxed<int> analogFilter; // 0 digital, 1 analog
    KZRelaxed<int> analogWave2;
    KZRelaxed<float> highpass;
    KZRelaxed<float> osc1Mix;
    KZRelaxed<float> minimumPulseWidth;
    KZRelaxed<float> subLevel;
    KZRelaxed<float> noiseLevel;
    KZRelaxed<float> phaseSign;
    KZRelaxed<float> osc3FilterMod;
    KZRelaxed<float> filterDrive;
    KZRelaxed<int> osc2Semitones;
    KZRelaxed<float> osc2Cents;
    KZRelaxed<float> osc2Ratio;
    KZRelaxed<float> osc2Mix;
};

struct KZStrataFmOperator {
    KZRelaxed<float> coarse;
    KZRelaxed<float> fine;
    KZRelaxed<float> depth;
    KZRelaxed<float> velocitySensitivity;
    KZRelaxed<float> lowScale;
    KZRelaxed<float> breakpoint; // a key number
    KZRelaxed<float> highScale;
};

struct KZStrataFmSettings {
    KZStrataFmOperator op[2];
    KZRelaxed<float> thruMix; // operator 1
    KZRelaxed<float> keytrack; // operator 2
    KZRelaxed<float> envRate; // rate coefficient per control tick
    KZRelaxed<float> envLevel;
    KZRelaxed<float> lfCarrier; // Hz, -1 off
};

// Drawbar words in memory order 16', 8', 4', 2', 1', 5 1/3', 2 2/3', 1 1/3',
// 1 3/5' and a tenth that stays 0.
struct KZStrataDrawbarSettings {
    KZRelaxed<int> words[10];
    KZRelaxed<int> percussionTrigger; // 0 normal, 1 plus velocity, 2 mono, 3 poly
    KZRelaxed<int> percussion;
    KZRelaxed<int> clickLength; // samples
    KZRelaxed<float> percussionLevel;
    KZRelaxed<float> percussionDecay; // factor per control tick
    KZRelaxed<float> percussionHarmonic;
    KZRelaxed<float> keyClick;
    KZRelaxed<float> offClick;
};

// What voices and the part read of an element while it plays. Pitches are
// log pitch, times seconds unless said otherwise. The parameter that sets a
// value is in brackets.
struct KZStrataElementValues {
    // Voices and notes
    KZRelaxed<int> triggerCondition; // [55] 0..15
    KZRelaxed<int> muteCondition; // [56] 0..15
    KZRelaxed<int> monoMode; // [57] 0 poly, 1 lowest, 2 highest, 3 first, 4 last
    KZRelaxed<int> maxVoices; // [58] 1..64
    KZRelaxed<int> envelopeMode; // [59] 0 restart, 1 resume
    KZRelaxed<int> unisonCount; // [60] u: u + 1 voices per mono note, 0 off
    KZRelaxed<float> unisonStep; // 1 / u, 0 when off
    KZRelaxed<float> unisonDetune; // [61]
    KZRelaxed<float> unisonPan; // [62]
    KZRelaxed<int> noteDelayMode; // [63] 0 off, 1 time, 2 tempo, 3 note off
    KZRelaxed<float> delayTime; // [64] normalised (timeCurve or 1 - syncFactor argument)
    KZRelaxed<float> velocityToDelay; // [65]
    KZRelaxed<float> randomDelay; // [66]
    KZRelaxed<float> startPoint; // [67] 0..1
    KZRelaxed<float> velocityToStart; // [68]
    KZRelaxed<float> randomStart; // [69]
    KZRelaxed<int> legatoRetrigger; // [83] 0..4
    KZRelaxed<int> releaseRetrigger; // [84] 0..4
    KZRelaxed<int> priority; // [144] 0, 1 or 6
    KZRelaxed<int> undampedKey; // [148] 1..128, 128: none
    KZRelaxed<int> receiveVelocity; // [138] 0: amplitude envelope only
    KZRelaxed<int> receiveAftertouch; // [147]
    KZRelaxed<int> receiveModWheel; // [149]
    KZRelaxed<float> noteOnClick; // [125]

    // Pitch
    KZRelaxed<int> octave; // [70] semitones, multiples of 12
    KZRelaxed<int> semitones; // [71]
    KZRelaxed<float> cents; // [72] semitones, -0.5..0.5
    KZRelaxed<float> pitch; // element tune: (octave + semitones + cents) ln 2 / 12
    KZRelaxed<float> pitchKeytrack; // [73]
    KZRelaxed<float> randomPitch; // [74]
    KZRelaxed<int> patchPitchBend; // [75]
    KZRelaxed<int> glideMode; // [76] 0 off, 1 bend only, 2 fingered, 3 on
    KZRelaxed<int> glideType; // [77]
    KZRelaxed<float> glideCoefficient; // [78] per control tick
    KZRelaxed<float> velocityToGlide; // [79]
    KZRelaxed<float> attackBend; // [80]
    KZRelaxed<float> velocityToBend; // [81]
    KZRelaxed<float> releaseBend; // [82]

    // LFO 3
    KZRelaxed<int> lfo3Wave; // [85] caller wave number
    KZRelaxed<int> lfo3Sync; // [86] 0..4
    KZRelaxed<float> lfo3Rate; // [87] half cycles per control tick
    KZRelaxed<float> lfo3SyncedRate; // times the tempo in bpm gives half cycles per tick
    KZRelaxed<float> lfo3Phase; // [88]
    KZRelaxed<float> lfo3Depth; // [150]
    KZRelaxed<float> lfo3Delay; // [151]

    // Tone
    KZRelaxed<float> wave; // [98]
    KZRelaxed<float> keyToWave; // [99]
    KZRelaxed<float> velocityToWave; // [100]
    KZRelaxed<float> randomWave; // [101]
    KZRelaxed<float> spare; // [102]
    KZRelaxed<int> filterMode; // [103] 0 off, 1 low 24, 2 low 12, 3 band 18, 4 band 12, 5 high 12,
                               //       6 peak EQ, 7 presence, 8 damper, 9..15 unnamed
    KZRelaxed<float> resonance; // [104]
    KZRelaxed<float> velocityToResonance; // [105]
    KZRelaxed<float> cutoff; // [106] log frequency against the output rate
    KZRelaxed<float> keyToCutoff; // [107]
    KZRelaxed<float> velocityToCutoff; // [108]
    KZRelaxed<float> randomCutoff; // [109]
    KZRelaxed<float> filterEnvAmount; // [110]

    // Envelopes
    KZStrataModEnvSettings modEnv; // [89..97]
    KZStrataEnvelopeSettings filtEnv; // [111..122]
    KZStrataEnvelopeSettings ampEnv; // [126..137]
    KZRelaxed<float> tempoToEnvRates; // [123]
    KZRelaxed<float> muteFadeTime; // [124]

    // Output
    KZRelaxed<float> levelFactor; // [139] 2 v^2
    KZRelaxed<float> outputLevel; // level factor * the part's expression
    KZRelaxed<float> outputPan; // [140]
    KZRelaxed<float> panKeytrack; // [141]
    KZRelaxed<float> randomPan; // [142]
    KZRelaxed<float> alternatingPan; // [143]
    KZRelaxed<int> sampleBankType; // [152] 2 or 7 (user samples)

    // Type-specific values (parameters 17 to 48)
    KZStrataEffectSettings effect;
    KZStrataSampleSettings sample;
    KZStrataOscillatorSettings osc;
    KZStrataFmSettings fm;
    KZStrataDrawbarSettings drawbar;
};

// One layer of a patch: a sound source whose voices the part starts per
// note, or an effect slot. It holds 256 normalised parameters and derives
// from them the values its voices read (values()), decides at note-on whether
// and how loud it sounds and which zone and sample it plays, asks the content
// for its items and owns its effect.
//
// Threads: setParameter, setSampleRate, setupModSlot and the destructor run
// on the editing thread (host or editor) without locks; setSampleRate only
// while the audio thread leaves the element alone. noteOn, velocityLayer,
// audioEffect and the glide start pitch belong to the audio thread. Every
// value both sides touch is atomic: voices copy the values after
// parameterStamp() changed and reload one slot after slotStamp() changed;
// a multi-word change may be seen half done for one control tick.
class KZStrataElement : public KZS, public KZStrataElementParameters {
public:
    static constexpr int kParameterCount = 256;
    static constexpr int kSlotCount = 16;
    static constexpr int kNoItem = 128;
    static constexpr int kNoEffect = 128;
    static constexpr int kNoneDestination = kNoDestination;
    static constexpr int kControlPeriodSamples = 32;

    // content may be null (the element then gets no items); a null parent
    // releases items at once instead of queueing them. content, parent and
    // controls must outlive the element (its destructor releases its items
    // and hands its effect to the content's dispose queue). outputLimit
    // bounds the aux output bus of effect elements.
    KZStrataElement(KZStrataContent* content, KZS* parent, KZStrataPartControls& controls, int outputLimit);
    // Releases the effect and every item the element holds.
    ~KZStrataElement() override;

    // Stores the rate block and re-applies every parameter; the effect gets
    // the part's tempo and is prepared anew. A rate that is not positive and
    // finite is refused.
    void setSampleRate(float rate);

    // Stores and applies one parameter: knob controls, part offsets and the
    // parameter's law. An index above 255 is folded to (index + 15) mod 32, a
    // negative one is refused.
    void setParameter(int index, float value);
    // The stored value (before knob controls); 0 for a refused index.
    float getParameter(int index) const;
    // Stores a value without applying it, for an edit that another thread
    // applies later with setParameter(index, getParameter(index)).
    void storeParameter(int index, float value);

    // 0: no voice starts. Otherwise key gain times velocity gain (each up to
    // 10000); for Sample elements zone() and playingData() name what to play.
    // first = false asks for the next layered zone of a range-mode keymap.
    std::uint32_t noteOn(int key, int velocity, int flags, int ignoreVelocityFade, bool first);
    // The zone velocity of the layered variant modes 1 and 5.
    int velocityLayer(int velocity) const;

    // Takes a use count on newId and releases oldId (queued on the parent).
    // Ids carry no type byte: variant << 16 | bank << 8 | item; a bank or item
    // of 128 or more, or -1, means none. Answers the item's data slot.
    KZStrataDataSlot* requestItem(int bankType, int newId, int oldId);

    // Element tune from octave, semitones and cents.
    void updatePitch();
    // code < 0: -code is a mask of knob destinations (bits 0, 1 knob A;
    // 2, 3 knob B); code 0..14: the part offset of that code.
    float applyControls(int code, float v) const;
    // Derives the values a voice loads for slot 0..15 and publishes them.
    void setupModSlot(int slot);

    // Written by the part (its mono control), 0..4; re-apply 57 afterwards.
    void setMonoOverride(int mode);
    // Output level = level factor * the part's expression, for the voices
    // (the part's controller 11). Audio thread.
    void updateOutputLevel();

    // ---- What voices and the part read ----

    const KZStrataElementValues& values() const { return m_values; }
    int type() const { return m_type; }
    bool silent() const { return m_silent != 0; }
    bool muted() const { return m_mute != 0; }
    bool receivesOffsets() const { return m_receiveOffsets != 0; }
    // 0 none, 1..6 the part's edit knobs; knob 0 is A, 1 is B.
    int knobSource(int knob) const { return knob == 0 || knob == 1 ? m_knobSource[knob].get() : 0; }
    // Destination j (0..3: A1, A2, B1, B2), a parameter 16..251.
    int knobDestination(int j) const { return j >= 0 && j < 4 ? m_knobDestination[j].get() : kNoneDestination; }
    // True while the reduced (ECO) variant of the sample item is in use.
    bool variantInUse() const { return m_variant != 0; }

    // Incremented by every change that voices copy.
    int parameterStamp() const { return m_parameterStamp.load(std::memory_order_acquire); }
    // (count << 8) | the slot changed last.
    int slotStamp() const { return m_slotStamp.load(std::memory_order_acquire); }
    int slotsInUse() const { return m_slotsInUse; }
    const KZStrataSlotSettings& slot(int k) const { return m_slots[k >= 0 && k < kSlotCount ? k : 0]; }

    // Results of the last noteOn (audio thread).
    const KZStrataZone* zone() const { return m_zone; }
    const std::uint8_t* playingData() const { return m_playing; }
    // Bytes of the data playingData() names: the sample of a Sample
    // element, the item of a Drawbar, Wavetable or Analog element.
    std::uint32_t playingSize() const { return m_playingSize; }
    bool fixedPitch() const { return m_fixedPitch != 0; }
    int noteCounter() const { return static_cast<int>(m_noteCounter); }
    // The KZStrataItemId of what the last noteOn chose: taken from the same
    // read as its data, so that a voice holds the item it plays even while
    // an edit changes the selection.
    KZStrataItemId playingItemId() const { return m_playingId; }
    // The selection a note-on is reading (0 for none): published before its
    // data is used, so that the idle tick keeps the item until a voice holds
    // its id. The part ends the read once its voices are started.
    KZStrataItemId readingItemId() const { return m_reading.load(std::memory_order_seq_cst); }
    void endNoteRead() { m_reading.store(0, std::memory_order_release); }

    // The items the content was asked for (no type byte).
    int sampleItemId() const { return m_sampleItemId; }
    int sourceItemId() const { return m_sourceItemId; }
    // The bank type the source item was requested under (0 before any).
    int sourceItemType() const { return m_sourceItemType; }

    // The key crossfade gain of the element's key range (10000 = unity).
    std::uint16_t keyGain(int key) const { return m_keyTable[key >= 0 && key < 128 ? key : key < 0 ? 0 : 127]; }

    // The element's name in the patch (at most 31 characters); editing thread.
    const char* name() const { return m_name; }
    void setName(const char* name);

    // The effect, for names, texts and tempo; null when there is none.
    FX* effect() const { return m_effect.load(std::memory_order_acquire); }
    int effectType() const { return m_effectType; }
    // Audio thread, once per block before processing: hands the effect the
    // parameter edits made since the last call and answers it.
    FX* audioEffect();

    // The start pitch of the next glide (the last note's target); audio thread.
    float glideStartPitch() const { return m_glideStartPitch; }
    void setGlideStartPitch(float pitch) { m_glideStartPitch = pitch; }

    float sampleRate() const { return m_sampleRate; }
    float sampleTime() const { return m_sampleTime; }
    float controlPeriod() const { return m_controlPeriod; }
    float controlRate() const { return m_controlRate; }
    // ln(261.62558 / rate): the base of the cutoff.
    float middleCPitch() const { return m_middleCPitch; }

    KZStrataPartControls& controls() const { return m_controls; }
    KZStrataContent* content() const { return m_content; }
    KZS* parent() const { return m_parent; }

private:
    static int foldIndex(int index);

    void reapply(int index);
    void bumpStamp();
    void markChanged();
    void updateSilent();

    void applyCommon(int index, float v);
    // The common parameters that store a law of v (a table row); false for
    // the others.
    bool applyCommonRow(int index, float v);
    // "Mono Mode" after the part's voice mode control and mono override.
    int monoMode(float v) const;
    void setSampleBankType(int type);
    void applyTypeParameter(int index, float v);
    void applyEffectParameter(int index, float v);
    void applyDrawbarParameter(int index, float v);
    void applySampleParameter(int index, float v);
    void applyWavetableParameter(int index, float v);
    void applyFmParameter(int index, float v);
    void applyAnalogParameter(int index, float v);
    void applySlotSetting(int index, float v);

    void changeType(int type);
    void setKnobInput(int knob, float v);
    void setKnobDestination(int j, float v);
    void setSampleItem(int id);
    void setSourceItem(int bankType, int id);
    void selectEffect(int type);
    void disposeEffect(FX* effect);
    // The value parameter 25 + i applies, after the knob controls.
    float effectValue(int i) const;
    void releaseItem(int bankType, int id);
    bool findSampleZone(int key, int velocity);
    int velocityLayer(int velocity, KZStrataItemId selection) const;
    // Publishes what a note-on reads: type << 24 | the item id.
    static KZStrataItemId selection(int bankType, int id);
    const KZStrataDataSlot* selectionSlot(KZStrataItemId selection) const;
    // Loads a selection and publishes it as being read, again until the two
    // agree: an edit that changed it in between is seen.
    KZStrataItemId readSelection(const std::atomic<KZStrataItemId>& selection);

    KZStrataPartControls& m_controls;
    KZStrataContent* m_content;
    KZS* m_parent;
    int m_outputLimit;

    KZRelaxed<float> m_sampleRate{0.0f};
    KZRelaxed<float> m_sampleTime{0.0f};
    KZRelaxed<float> m_controlPeriod{0.0f};
    KZRelaxed<float> m_controlRate{0.0f};
    KZRelaxed<float> m_middleCPitch{0.0f};

    KZRelaxed<float> m_parameters[kParameterCount];
    KZRelaxed<int> m_silent{0};
    KZRelaxed<int> m_mute{0};
    KZRelaxed<int> m_type{kStrataElementEffect};
    KZRelaxed<int> m_receiveOffsets{0};
    KZRelaxed<int> m_knobSource[2];
    KZRelaxed<int> m_variant{0};
    KZRelaxed<int> m_knobMode[2];
    KZRelaxed<float> m_knobControl[2];
    KZRelaxed<int> m_knobDestination[4];
    KZRelaxed<std::uint8_t> m_controlMask[kParameterCount];
    KZRelaxed<int> m_monoOverride{0};
    KZRelaxed<float> m_keyFade[3];
    KZRelaxed<float> m_velocityFade[3];
    KZRelaxed<std::uint16_t> m_keyTable[128];
    KZRelaxed<std::uint16_t> m_velocityTable[128];

    KZStrataElementValues m_values;

    std::atomic<int> m_parameterStamp{0};
    std::atomic<int> m_slotStamp{0};
    KZRelaxed<int> m_slotsInUse{0};
    KZStrataSlotSettings m_slots[kSlotCount];

    // The ids as the editing thread keeps them, and the selections (bank
    // type, variant, bank and item in one word) that note-ons read: the data
    // slot follows from the word, so the two cannot disagree.
    KZRelaxed<int> m_sampleItemId{kNoItem};
    std::atomic<KZStrataItemId> m_sampleSelection{0};
    KZRelaxed<int> m_sourceItemId{kNoItem};
    KZRelaxed<int> m_sourceItemType{0};
    std::atomic<KZStrataItemId> m_sourceSelection{0};
    // Written by note-ons, read by the idle tick before it unloads an item.
    std::atomic<KZStrataItemId> m_reading{0};

    std::atomic<FX*> m_effect{nullptr};
    KZRelaxed<int> m_effectType{kNoEffect};
    KZRelaxed<float> m_effectValues[12];
    std::atomic<std::uint32_t> m_effectPending{0};

    // Written by the parameter "Bank" and by note-on.
    KZRelaxed<int> m_fixedPitch{0};

    char m_name[32] = {};

    // Audio thread only.
    unsigned m_noteCounter = 0;
    KZStrataItemId m_playingId = 0;
    const KZStrataZone* m_zone = nullptr;
    const std::uint8_t* m_playing = nullptr;
    std::uint32_t m_playingSize = 0;
    float m_glideStartPitch = 0.0f;
    dsp::Random15 m_random;
};
