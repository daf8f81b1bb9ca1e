#pragma once

#include "dsp/Random.h"
#include "engine/content/KZStrataContentTypes.h"
#include "engine/part/KZStrataArp.h"
#include "engine/part/KZStrataPartControls.h"
#include "engine/part/KZStrataPatchParameters.h"
#include "engine/util/KZS.h"
#include "engine/util/KZStrataRelaxed.h"
#include "engine/util/KZStrataRing.h"
#include "engine/voice/KZStrataLfo.h"
#include "engine/voice/KZStrataVoice.h"
#include "kiv/MidiMessage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class KZStrataContent;
class KZStrataElement;
struct KZStrataElementValues;

// One entry of the part's active voice list.
struct KZStrataActiveEntry {
    std::int8_t voice = 0;
    std::int8_t element = 0; // 0-based element index
    std::int8_t key = 0;
    // The key while it is down, 0 after its note-off, 255 while only the
    // sustain pedal holds it.
    std::uint8_t held = 0;
    // Set with held = 0 by a note-off or a mute: it tells a released voice
    // from one whose key 0 is down.
    bool released = false;
    int group = 0; // the element's mute condition when the voice started
    int startDelay = 0; // samples: 32 for a voice that waits for a stolen one to fade
};

// The part values that modulation slots read, as the audio thread holds them
// for one render call (controllers are written by note handling on the audio
// thread; the knobs and pitch offsets are taken from their settings when a
// render call starts).
struct KZStrataPartSources {
    float modWheel = 0.0f;
    float modWheelBlock = 0.0f; // source 6: the mod wheel at block start
    float modWheel2 = 0.0f; // the second copy of controller 1
    float aftertouchTarget = 0.0f;
    float aftertouch = 0.0f; // source 7, smoothed
    float pitchBend = 0.0f; // source 8, raw -1..1
    float bendSemitones = 0.0f;
    float controller[3] = {}; // controllers 2, 3, 4: sources 9, 10, 11
    float sustainPedal = 0.0f; // the pedal's value (x), what voices capture
    float softPedal = 0.0f; // 0 or 1
    float arpController[2] = {}; // 128, 129: sources 21, 22
    float knobs[6] = {}; // sources 14..19
    // What voices follow as their pitch bend: the total pitch offset
    // (bend and fine tune) or the fine tune only.
    float pitchOffset = 0.0f;
    float fineTune = 0.0f;
};

// The part engine: one instrument part that holds one patch and turns it into
// stereo audio, or, built without a parent, the master engine that holds the
// two send effects (effect slots 65 and 67) and mixes the send buses. It owns
// 68 elements (64 layers, then four effect slots), a fixed pool of 64 voices
// and the 252 patch parameters with the part control block the elements read.
//
// Threads: setParameter and the control and knob operations run on an
// editing thread (host automation or editor) without locks; setSampleRate
// only while the audio thread leaves the engine alone; render, mixMaster,
// setTempo and everything that touches voices on the audio thread;
// processUnloadQueue and applyDeferredEdits on the idle path (the idle tick,
// settle or the load worker). Nothing is read through the content's
// buffers before setSampleRate: a render call before it renders silence.
class KZStrata : public KZS, public KZStrataPatchParameters {
public:
    static constexpr int kElementCount = 68;
    static constexpr int kLayerCount = 64;
    // Elements 65 to 68: the four effect slots.
    static constexpr int kFirstEffectSlot = kLayerCount + 1;
    static constexpr int kVoiceCount = 64;
    static constexpr int kParameterCount = 256;
    static constexpr int kParametersInUse = 252;
    static constexpr int kUserBlockCount = 64;
    static constexpr int kKnobCount = 6;
    static constexpr int kUnloadCapacity = 1024;

    // What an engine is for. The master only carries the send effects and
    // never starts a voice: it has no voice pool, and its 64 layers share
    // one element, which it keeps only so that every element number stays
    // valid.
    enum Role : int { kPartRole = 0, kMasterRole = 1 };

    // content and parent (the master, null in the master itself) must outlive
    // the engine. A new engine plays one default analog element.
    KZStrata(KZStrataContent* content, KZStrata* parent, Role role = kPartRole);
    // Destroys the elements, then drains the unload queue.
    ~KZStrata() override;

    // ---- Parameters ----

    // Element 0: patch parameter index (0 for 252 and above); element n in
    // 1..68: that element's stored parameter.
    float getParameter(int element, int index) const;
    // Sets one parameter; a value outside 0..1 (or NaN) becomes 1 when above
    // 0.5, else 0. Elements outside 1..68 are ignored.
    void setParameter(int element, int index, float value);
    // The display text of a parameter into out (size bytes, always
    // terminated; at least 32 hold every text): element 0, patch parameter
    // index at value, or at its stored value when value is exactly -1;
    // elements 1..68, that element's text of its stored parameter index & 255
    // (value unused). Other elements and indices write an empty text.
    // Editing thread.
    void getParameterText(int element, int index, char* out, std::size_t size, float value) const;
    // Control entry code = value, and the receiving elements re-apply the
    // parameter that reads it.
    void setControl(int code, float value);
    // Recomputes the six knob values and every control entry they feed.
    void updateKnobs();
    // Effect parameter 25 + n of the first sounding rotary-speaker element.
    void setRotarySpeed(int n, float value);
    // Controller edits whose effect allocates (an element's type, an effect
    // element's effect type, the phrase item) are stored where the audio
    // thread makes them and applied here, on the idle path (never the audio
    // thread). Applies each stored value once.
    void applyDeferredEdits();
    // Any thread, lock-free: edits wait for applyDeferredEdits.
    bool deferredEditsPending() const { return m_deferredAny.load(std::memory_order_acquire); }
    // Cents of key from tuning B (times its amount) and tuning A; tuningB,
    // when given, receives tuning B's own value. Audio thread.
    float getTuningOffset(int key, float* tuningB) const;
    // Makes user block n (0..63) current and applies its knob and
    // arpeggiator values; a block that is absent or too short does nothing.
    void applyUserBlock(int n);
    // Takes over block (std::malloc'ed, its first word its byte size) as user
    // block 0; the previous block 0 goes to the dispose queue. Editing thread.
    void setUserBlock0(std::uint8_t* block);

    // ---- Rate, tempo, items ----

    // Re-applies everything for the new rate and drops every voice; points at
    // the content's mix buffers again. Audio stopped. A rate that is not
    // positive and finite, or a block below 1, is refused.
    void setSampleRate(float rate, int maximumBlock);
    // Tempo and transport (flags: 1 running, 2 stopped, 4 started, 8 position
    // jumped, 32 tempo changed, 64 bar length changed). Audio thread.
    void setTempo(double tempo, double beatsPerSample, double position, double barStart, int flags);
    // Any thread: an item an element stopped using; released at an idle tick
    // once no voice plays it.
    void queueUnload(std::uint32_t itemId) override;
    // Idle tick: releases the oldest queued item unless a voice plays it;
    // answers whether it took one off the queue.
    bool processUnloadQueue();
    // Entries waiting in the unload queue.
    int unloadsPending() const;

    // ---- Rendering (audio thread) ----

    // Renders frames into the work buffer and mixes the part into output
    // pair m of outputs (channel pointers, written from offset) and the send
    // buses. Answers true when nothing sounded.
    bool render(float** outputs, int frames, double position, int offset);
    // The master: runs FX2 on bus 3, FX1 on bus 1 and mixes them into the
    // outputs; answers true when either produced sound.
    bool mixMaster(float** outputs, int frames, double position, int offset);
    // source's interleaved frames times the gains into destination (two
    // channels when rightDestination is given, else interleaved), adding or
    // overwriting.
    static void mixAdd(const float* source, int frames, float* destination, float* rightDestination, bool add,
        float leftGain, float rightGain);
    // Adds with gains that move toward their targets over 1000 frames (or
    // the whole block when longer).
    static void mixAddRamped(const float* source, int frames, float* leftDestination, float* rightDestination,
        float leftTarget, float rightTarget, float* leftCurrent, float* rightCurrent);

    // ---- Voices (audio thread) ----

    // Where modulation source number source of voice reads; never null.
    const float* modSourcePointer(int source, KZStrataVoice& voice);
    // The per-tick target of destination number destination; never null.
    float* modDestinationOffset(int destination, KZStrataVoice& voice);
    // Loads slot k (or every slot in use) of the voice's element into it.
    void loadSlot(KZStrataVoice& voice, int k);
    void loadSlots(KZStrataVoice& voice);

    // ---- MIDI (audio thread) ----

    // One message for the part: notes, controllers, channel pressure and
    // pitch bend (the channel is ignored); fromArpeggiator for the events
    // the arpeggiator generates, which it does not see again. Keys and
    // velocities above 127 are refused.
    void midiInput(const MidiMessage* message, bool fromArpeggiator = false);
    // The entry position for a new voice of element index (0-based, as the
    // active list holds it), stealing one when the element or the part has
    // no room; never fails.
    int allocateVoice(int elementIndex);
    // Sets up the voice of entry position for key (0..127) and cents,
    // velocity (1..127), amplitude (the note's gain) and unison index
    // (0 for poly notes, 1.. for the voices of a mono note).
    void startVoice(
        int key, float cents, int velocity, float amplitude, int elementIndex, int position, int unisonIndex);
    // A legato note or mono fallback on the voice of entry position, by
    // retrigger mode 0..4.
    void retriggerVoice(int key, float cents, int velocity, int position, int mode);
    // The mute fade of the voice of entry position; answers the new note serial.
    std::uint32_t releaseVoice(int position);
    // The held key an element in mono mode mode plays: -1 when none qualifies.
    int pickHeldNote(const KZStrataElement& element, int mode) const;
    // Assigns controller to target ((element << 8) | index), taking it from
    // every other controller; the reserved controllers are refused.
    bool assignController(int controller, int target);
    // The default assignments of controller map mode 0..15.
    void resetControllerMap(int mode);
    // The next controller that arrives is assigned to the parameter changed
    // last; any setParameter disarms it.
    void armLearn() { m_learnArmed = 1; }
    bool learnArmed() const { return m_learnArmed != 0; }
    // Cents of one pitch class of the built-in tuning, which becomes tuning
    // A; sounding notes of that class follow at once.
    void setPitchClassTuning(int pitchClass, float cents);

    // ---- Patches (editing thread, never inside render or midiInput) ----

    // Applies the patch record of size bytes (fixing stored values up in
    // place), or clears the patch for null. A record that is refused (wrong
    // magic, version, or anything that does not lie within size) changes
    // nothing and is reported with a "Warning - " line; answers false.
    bool loadPatch(std::uint8_t* data, std::size_t size);
    // Texts by number: -10 comment, -9 text field A, -8 text field D, -7 text
    // field C, -6..-1 the names of edit knobs 1 to 6, 0 the patch name, 1..68
    // the element names. Unknown numbers read empty; out always terminated.
    void getPatchText(int number, char* out, std::size_t size) const;
    void setPatchText(int number, const char* text);
    std::uint32_t patchIdentifier() const { return m_patchId; }

    // ---- State ----

    KZStrataElement& element(int n) { return *m_elements[clampElement(n)]; }
    const KZStrataElement& element(int n) const { return *m_elements[clampElement(n)]; }
    int elementCount() const { return m_elementCount; }
    // The number of layers in use (0..64): the elements the part plays and
    // runs; patch loading sets it.
    void setElementCount(int count);
    int activeVoiceCount() const { return m_activeCount; }
    const KZStrataActiveEntry& activeEntry(int position) const { return m_active[position & 63]; }
    KZStrataVoice& voice(int index) { return m_voices[index & 63]; }
    const KZStrataVoice& voice(int index) const { return m_voices[index & 63]; }
    KZStrataPartControls& controls() { return m_controls; }
    const KZStrataPartSources& sources() const { return m_sources; }
    KZStrataPartSources& sources() { return m_sources; }
    KZStrataContent* content() const { return m_content; }
    KZStrata* parent() const { return m_parent; }
    bool prepared() const { return m_prepared; }
    float sampleRate() const { return m_sampleRate; }
    float controlPeriod() const { return m_controlPeriod; }
    double tempo() const { return m_tempo; }
    double beatsPerSample() const { return m_beatsPerSample; }
    std::uint32_t changeCounter() const { return m_changeCounter; }
    int lastChangedParameter() const { return m_lastChanged; }
    float peakLevel() const { return m_peakLevel; }
    void resetPeakLevel() { m_peakLevel = 0.0f; }
    // The part's settings as its patch parameters make them.
    bool muted() const { return m_mute != 0; }
    int outputPair() const { return m_outputPair; }
    int polyphony() const { return m_polyphony; }
    int transpose() const { return m_transpose; }
    int glideMode() const { return m_glideMode; }
    int bendRangeUp() const { return m_bendUp; }
    int bendRangeDown() const { return m_bendDown; }
    int sustainDamping() const { return m_sustainDamping; }
    // Tuning A (0) or B (1): its bank and item numbers (128 for none).
    int tuningBank(int n) const { return m_tuning[n & 1].bank; }
    int tuningItem(int n) const { return m_tuning[n & 1].item; }
    int controllerMapMode() const { return m_controllerMapMode; }
    // The target of controller c (0..127), 0xFFFF for none.
    std::uint16_t controllerTarget(int c) const { return c >= 0 && c < 128 ? m_controllerMap[c].get() : kNoTarget; }
    static constexpr std::uint16_t kNoTarget = 0xFFFF;
    int heldKeyCount() const { return m_heldCount; }
    // Held key i in the order played.
    int heldKey(int i) const { return m_heldOrder[i & 127]; }
    bool sustainDown() const { return m_sustainDown != 0; }
    int peakVelocity() const { return m_peakVelocity; }
    std::uint32_t eventCounter() const { return m_eventCounter; }
    std::uint32_t noteSerial() const { return m_noteSerial; }
    KZStrataArp& arpeggiator() { return m_arp; }
    float levelGain() const { return m_levelGain; }
    float pan() const { return m_pan; }
    float sendLevel(int k) const { return m_sendLevel[k & 3]; }
    bool effectMode() const { return m_effectMode != 0; }
    float fineTune() const { return m_fineTune; }
    float knobValue(int j) const { return m_knobValue[clampKnob(j)]; }
    int knobDestination(int j) const { return m_knobDestination[clampKnob(j)]; }
    // The key and velocity crossfade gains (10000 = unity).
    std::uint16_t keyGain(int key) const { return m_keyTable[key & 127]; }
    std::uint16_t velocityGain(int velocity) const { return m_velocityTable[velocity & 127]; }
    const KZStrataLfo& partLfo(int n) const { return m_lfo[n & 1].state; }
    float lfoStep(int n) const { return m_lfo[n & 1].step; }
    const float* controlStream() const { return m_stream.get(); }
    bool idle() const { return m_idle; }
    // Clears the idle flag, so that the next render call runs (MIDI does).
    void wake() { m_idle = false; }
    const std::uint8_t* userBlock(int n) const { return n >= 0 && n < kUserBlockCount ? m_userBlocks[n] : nullptr; }
    int currentUserBlock() const { return m_currentUserBlock; }
    int highestUserBlock() const { return m_highestUserBlock; }

private:
    struct PartLfo {
        KZStrataLfo state; // audio thread
        strata::Relaxed<float> step{0.0f}; // half cycles per control tick
        strata::Relaxed<float> startPhase{0.0f};
        strata::Relaxed<float> syncFactor{0.0f};
        strata::Relaxed<float> syncedStep{0.0f}; // times the tempo in bpm gives the step
        strata::Relaxed<int> wave{-1};
        strata::Relaxed<int> syncMode{0};
        strata::Relaxed<float> amount{1.0f};
        strata::Relaxed<float> delay{0.0f}; // seconds
        // A wave change asks the audio thread to restart the LFO.
        strata::Relaxed<std::uint32_t> restarts{0};
        std::uint32_t restartsSeen = 0; // audio thread
    };
    struct Tuning {
        strata::Relaxed<int> bank{0};
        strata::Relaxed<int> item{128};
        strata::Relaxed<int> shift{0};
        std::atomic<const KZStrataDataSlot*> record{nullptr};
    };

    static int clampElement(int n) { return n < 1 ? 0 : n > kElementCount ? kElementCount - 1 : n - 1; }
    static int clampKnob(int j) { return j < 0 ? 0 : j >= kKnobCount ? kKnobCount - 1 : j; }

    void applyPatchParameter(int index, float v);
    // The patch parameters that store a law of v (a table row); false for
    // the others.
    bool applyPatchRow(int index, float v);
    // Control 41 from the model, sustain mode and quality level; elements 1
    // to 8 choose their items again.
    void updateVariant();
    void reapplyPatch(int index);
    // Every receiving element re-applies element parameter p (q for Sample
    // elements when q is not negative).
    void reapplyReceiving(int p, int q = -1);
    void setKnobValue(int j, float v);
    void updateLfoRate(int n);
    void restartLfo(int n);
    void setTuning(int n, int bank, int item);
    // Table entries the data of a tuning record can hold.
    int tuningCapacity(const KZStrataDataSlot* record) const;
    void loadPhrase();
    void updateFineTune();

    bool renderPiece(float** outputs, int frames, double position, int offset);
    // Runs effect element index e (0-based) on the work buffer and, when tap
    // (or, after the voices, once something sounds), its taps and sends.
    void finishElement(
        int e, float** outputs, int frames, double position, int offset, bool tap, bool& idle, bool& silent);
    void tapElement(const KZStrataElement& element, float** outputs, int frames, int offset);
    // The part's gains of this render call from its level, pan and sends.
    void updateGains();
    int sendBus(int k) const;
    void markOutput(int pair);
    void measurePeak(const float* buffer, int frames, float leftGain, float rightGain);
    void stepPartLfos(int frames);
    void refreshModulation();
    void removeFinishedVoices();
    void removeEntry(int position);
    float* outputChannel(float** outputs, int channel, int offset) const;

    // Notes and controllers.
    void noteOn(int key, int velocity, int offset, bool fromArpeggiator);
    void noteOff(int key);
    void controller(int c, int value, bool fromArpeggiator);
    void pitchBend(int low, int high);
    void addHeldKey(int key);
    void removeHeldKey(int key);
    // Control entry 38 from the highest held key and the pitch offset.
    void updateKeyPitch();
    float totalPitchOffset() const;
    void muteGroup(int group, int key, int elementIndex);
    void monoNoteOn(int elementIndex, int key, float cents, int velocity, float amplitude);
    // The voice of entry position, released by key, plays key2 instead.
    void monoFallback(int position, int key, int key2);
    void releaseEntry(int position);
    void allSoundOff();
    void resetControllers();
    void setExpression(float level);
    // Whether the edit of a learned or loaded controller target allocates, so
    // that the audio thread defers it (element: the target's, null for patch
    // parameters).
    static bool allocatingTarget(int target, const KZStrataElement* element);
    // Stores the value of an allocating target and marks it for
    // applyDeferredEdits. Audio thread.
    void deferParameter(int element, int index, float value);
    // A new entry for the free voice after the list's end, in element order.
    int insertEntry(int elementIndex, int startDelay);
    // The voice of entry position moves at once to a new entry of elementIndex.
    int takeOver(int position, int elementIndex);
    float randomBipolar() { return m_random.bipolar(); }
    float randomUnit() { return m_random.unit(); }
    void startPartLfos();
    void startLfo3(KZStrataVoice& v);
    // The key source (log pitch against middle C, one transpose, tunings);
    // sets the voice's scale source.
    float keySource(int key, float cents, KZStrataVoice& v) const;
    float pitchTarget(const KZStrataVoice& v, float cents);
    static float unisonSpread(const KZStrataElementValues& e, int unisonIndex);
    int glideMode(const KZStrataElement& e) const;
    bool otherKeyHeld(int key) const;

    // Patch loading.
    struct PatchLayout;
    bool readPatch(const std::uint8_t* data, std::size_t size, PatchLayout& layout) const;
    void applyPatch(std::uint8_t* record, PatchLayout& layout);
    void applyEffectSlot(int slot, int flag, std::uint8_t* record, int elementCount);
    void clearPatch();
    char* patchText(int number, std::size_t* size);
    void disposeUserBlock(std::uint8_t* block);

    // Deferred unloading.
    bool heldByVoice(KZStrataItemId id) const;
    // Gives the item's count back; answers false for the kinds that are
    // never released. Any thread.
    bool releaseItem(KZStrataItemId id);
    // The content's debug line of an unload (idle tick only).
    void logUnload(KZStrataItemId id) const;

    KZStrataContent* m_content;
    KZStrata* m_parent;

    strata::Relaxed<std::uint32_t> m_changeCounter{0};
    strata::Relaxed<int> m_learnArmed{0};
    strata::Relaxed<int> m_lastChanged{-1};
    strata::Relaxed<int> m_hasElements{0};
    strata::Relaxed<int> m_flag2{0};
    strata::Relaxed<int> m_effectMode{0};
    strata::Relaxed<int> m_controllerMapMode{0};
    strata::Relaxed<int> m_rampReset{1};

    // Rate block.
    bool m_prepared = false;
    strata::Relaxed<float> m_sampleRate{44100.0f};
    strata::Relaxed<float> m_sampleTime{1.0f / 44100.0f};
    strata::Relaxed<float> m_controlPeriod{32.0f / 44100.0f};
    strata::Relaxed<float> m_aftertouchStep{10.0f / 44100.0f};
    int m_maxFrames = 0;

    strata::Relaxed<float> m_patch[kParameterCount];
    KZStrataPartControls m_controls;
    strata::Relaxed<std::uint16_t> m_keyTable[128];
    strata::Relaxed<std::uint16_t> m_velocityTable[128];

    // Mix (audio thread): the gains of the current render call, and the
    // ramped direct gains.
    struct Gains {
        float left = 0.0f;
        float right = 0.0f;
        float directLeft = 0.0f;
        float directRight = 0.0f;
    } m_gains;
    float m_directLeft = 0.0f;
    float m_directRight = 0.0f;
    strata::Relaxed<float> m_sendScaler{1.0f};
    strata::Relaxed<float> m_levelGain{0.0f};
    strata::Relaxed<float> m_pan{0.0f};
    strata::Relaxed<float> m_sendLevel[4];

    strata::Relaxed<int> m_mute{0};
    strata::Relaxed<int> m_outputPair{0};
    int m_outputPairs = 1;
    strata::Relaxed<int> m_polyphony{1};
    strata::Relaxed<int> m_transpose{0};
    strata::Relaxed<int> m_bendUp{0};
    strata::Relaxed<int> m_bendDown{0};
    strata::Relaxed<int> m_glideMode{0};
    strata::Relaxed<int> m_lfoRateSwitches{0};
    strata::Relaxed<int> m_sustainDamping{0};

    // Pitch (log pitch).
    strata::Relaxed<float> m_fineTune{0.0f};

    Tuning m_tuning[2];
    strata::Relaxed<float> m_tuningBAmount{0.0f};
    KZStrataDataSlot m_builtInSlot{nullptr};
    alignas(4) std::uint8_t m_builtInTuning[4 + 12 * 4] = {};

    // User blocks (editing thread), first word the block's size.
    std::uint8_t* m_userBlocks[kUserBlockCount] = {};
    int m_currentUserBlock = 0;
    int m_highestUserBlock = -1;
    // The block whose phrase the arpeggiator was last handed.
    const std::uint8_t* m_phraseBlock = nullptr;

    // Edit knobs.
    strata::Relaxed<float> m_knobValue[kKnobCount];
    strata::Relaxed<int> m_knobDestination[kKnobCount];

    strata::Relaxed<double> m_beatsPerSample{2.0 / 44100.0};
    strata::Relaxed<double> m_tempo{120.0};

    // Patch texts and identifier (editing thread).
    strata::Relaxed<std::uint32_t> m_patchId{0};
    char m_patchName[32] = {};
    char m_textA[64] = {};
    char m_comment[128] = {};
    char m_textC[128] = {};
    char m_textD[64] = {};
    char m_knobNames[kKnobCount][16] = {};

    // Controller map: (element << 8) | index per controller; written by the
    // editing thread (mode, patch loading) and by learning on the audio thread.
    strata::Relaxed<std::uint16_t> m_controllerMap[128];

    KZStrataArp m_arp;

    // Audio thread: held keys, pedals, counters.
    int m_heldCount = 0;
    std::uint8_t m_heldOrder[128] = {};
    std::uint8_t m_heldSorted[128] = {};
    int m_sustainDown = 0;
    int m_peakVelocity = 0;
    std::uint32_t m_changeStamp = 0;
    strata::Relaxed<std::uint32_t> m_eventCounter{0};

    // Audio thread.
    KZStrataPartSources m_sources;
    PartLfo m_lfo[2];
    std::unique_ptr<float[]> m_stream;
    int m_streamLength = 0;
    dsp::Random15 m_random{0x5EEDu};
    int m_activeCount = 0;
    KZStrataActiveEntry m_active[kVoiceCount];
    int m_voiceCount = kVoiceCount; // 0 in the master: no pool
    std::unique_ptr<KZStrataVoice[]> m_voices;
    KZStrataElement* m_elements[kElementCount] = {};
    std::unique_ptr<KZStrataElement> m_ownedElements[kElementCount];
    strata::Relaxed<int> m_elementCount{0};
    std::uint32_t m_noteSerial = 0;
    strata::Relaxed<float> m_peakLevel{0.0f};
    bool m_idle = false;

    // The content's shared mix state, taken at setSampleRate.
    std::atomic<float>* m_masterGain = nullptr;
    std::atomic<float>* m_masterTune = nullptr;
    static constexpr int kMixBuffers = 10; // the content's
    float* m_mix[kMixBuffers] = {};
    std::uint8_t* m_busUsed = nullptr;
    std::uint8_t* m_outputUsed = nullptr;
    int m_outputChannels = 0;

    strata::MpscRing<KZStrataItemId, kUnloadCapacity> m_unloads;
    std::atomic<int> m_unloadsPending{0};

    // Deferred edits: per element (0: the patch) which of its allocating
    // parameters holds a value to apply, and whether any does.
    enum DeferredMark : std::uint8_t { kDeferredType = 1, kDeferredEffect = 2, kDeferredPhrase = 4 };
    std::atomic<std::uint8_t> m_deferred[kElementCount + 1] = {};
    std::atomic<bool> m_deferredAny{false};
};
