#pragma once

#include "dsp/Random.h"
#include "engine/util/KZStrataRelaxed.h"
#include "kiv/MidiMessage.h"

#include <atomic>
#include <cstdint>

// One event the arpeggiator hands to its part.
struct KZStrataArpEvent {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t data3 = 0; // Elem Seq: the pitch offset in semitones
};

// The part's arpeggiator and phrase player. It sits between the part's MIDI
// input and its voices: it takes notes into its held lists and, driven by
// the root DSP's block loop, hands its own notes and controllers back to the
// part at sample-exact positions. Timing is in beats.
//
// Threads: setParameter and setStep from whichever thread sets the part's
// patch parameters (stored only; the audio thread applies them at its next
// call); setSampleRate with the audio stopped; everything else on the audio
// thread. setPendingPhrase and dropPhrase from the editing thread hand over
// through one atomic pointer.
class KZStrataArp {
public:
    static constexpr int kParameterCount = 17;
    static constexpr int kStepCount = 16;
    static constexpr int kStepFields = 5;
    static constexpr int kStepValues = kStepCount * kStepFields; // patch parameters 172..251
    static constexpr int kHeldCapacity = 16;
    static constexpr int kSoundingCapacity = 32;
    // Enough for what one call can add: a release of every sounding note,
    // a flush when the sounding list is full, and 32 note-ons.
    static constexpr int kEventCapacity = 128;
    static constexpr int kMaxPhraseEvents = 1000;
    // Where a user block carries its phrase record.
    static constexpr int kPhraseOffset = 496;

    enum Mode : int {
        kModeUp = 0,
        kModeDown,
        kModeUpDown,
        kModeAsPlayed,
        kModeRandom,
        kModeStepSequence,
        kModeRandomSequence,
        kModeControllerSequence, // the sustain pedal reaches the part's voices
        kModeElementSequence,
        kModePhrase,
    };
    enum Parameter : int {
        kOn = 0,
        kLatch,
        kMode,
        kOctaves,
        kSteps,
        kTrigger,
        kRate,
        kGate,
        kSwing,
        kTranspose = 11,
        kSplitKey,
        kStored,
        kScaleRoot = 16,
    };
    enum Trigger : int { kFirstNote = 0, kEachNote, kBeatSync };
    // Internal controllers the part routes to its modulation.
    static constexpr int kControllerA = 128;
    static constexpr int kControllerB = 129;
    static constexpr int kControllerStep = 130;

    KZStrataArp();

    // index 0..16, x normalised (outside 0..1 and NaN are held to 0..1).
    void setParameter(int index, float x);
    float getParameter(int index) const;
    // Step value n (0..79) from patch parameter 172 + n: field n % 5 of step n / 5.
    void setStep(int n, float v);

    // The settings as last given (any thread).
    bool on() const { return strataChoice(m_parameters[kOn], 2) != 0; }
    int mode() const { return strataChoice(m_parameters[kMode], 16); }
    // Switched on: the part's mono fall-back and (outside Ctrl Seq) its
    // sustain pedal give way to it.
    bool plays() const { return on(); }

    // Audio stopped: the new rate, the settings applied again, no run.
    void setSampleRate(float rate, double tempo);
    // Tempo and transport (the part's flags: 1 running, 2 stopped, 4
    // started, 8 position jumped). Audio thread.
    void setTempo(double tempo, double position, int flags);

    // True when the arpeggiator takes the message and the part must not play it.
    bool noteInput(const MidiMessage* message);

    // Audio thread: the frames (of frames, from the song position position)
    // before the arpeggiator's next event, which is written to event; frames
    // when no event falls in them.
    int processBlock(int frames, double position, MidiMessage* event);

    // A user block (its first word its size) whose phrase record at 496 is
    // to start at the next block; the block must live until another is
    // handed over or dropPhrase has been taken (the dispose queue's delay).
    void setPendingPhrase(const std::uint8_t* block);
    // The current phrase's block is going away: the next block drops it.
    void dropPhrase();
    const std::uint8_t* pendingPhrase() const;

    // State, for the part and tests (audio thread).
    bool running() const { return m_running; }
    int heldCount() const { return m_heldCount; }
    int soundingCount() const { return m_soundingCount; }
    int sounding(int i) const { return m_soundingNote[i & (kSoundingCapacity - 1)]; }
    int phraseEventCount() const { return m_phraseCount; }
    bool hasPhrase() const { return m_phrase != nullptr; }
    double stepLength() const { return m_stepLength; }
    double gateLength() const { return m_gateLength; }

private:
    struct Held {
        std::uint8_t note = 0;
        std::uint8_t velocity = 0;
        std::uint8_t held = 0; // 0: released, kept while latched
    };

    static int strataChoice(float x, int count);

    // Parameters and settings.
    void syncParameters();
    void applyParameter(int index, float x);
    void applyRate(float x);

    // Note input.
    bool noteOnInput(int key, int velocity);
    bool noteOffInput(int key);
    bool takes() const;
    void startRun();
    void compactNoteLists();
    static bool removeKey(Held* list, int count, int key, bool latched);

    // Steps and scheduling.
    void nextStep();
    void arpeggioStep();
    void sequenceStep(int k, double stepGate);
    void elementStep(int k);
    void pushControllers(int k);
    void schedule();
    void scheduleAt(double candidate);
    void stopRun();
    // Moves every time of the run by d beats.
    void shiftTimes(double d);
    // A run that fell far behind (a jump the host did not report) resumes
    // at the current position instead of catching up step by step.
    void catchUp(double position);
    int fold(int note) const;
    int scaleCorrect(int note) const;
    double swingSign() const { return (m_stepIndex & 1) ? -1.0 / 3.0 : 1.0 / 3.0; }

    // Rings.
    bool pushEvent(int status, int data1, int data2, int data3 = 0);
    bool popEvent(MidiMessage* event);
    int freeEvents() const { return kEventCapacity - m_eventCount; }
    // A note-on and its sounding entry; a full sounding list first ends its
    // earliest note.
    void playNote(int note, int velocity, double off, int data3 = 0);
    void pushNote(int note, double off);
    void removeSounding(int i);
    bool isSounding(int note) const;
    void extendNote(int note, double beats);
    void releaseAllSounding();

    // Phrase player.
    void takePendingPhrase();
    void seekPhrase();
    void phraseStep();
    void phraseCommand(int k, int command, int data2, bool chance);
    void playPhraseNote(int k, int note, bool scale, int velocity);
    void playHeld(int k, int index, bool chance, int data2);
    void loadPattern(int group, int count);
    void refreshPhraseIndex();
    void resetPhraseState();
    bool velocityChance(bool flag, int velocity, int probability);
    double swingOffset(double x) const;
    double eventStart(int k) const;
    double eventDuration(int k) const;
    const std::uint8_t* eventBytes(int k) const { return m_phrase + 8 + 24 * k; }
    double phraseLength() const { return m_phraseLength; }

    // Settings, written by any thread, applied on the audio thread.
    strata::Relaxed<float> m_parameters[kParameterCount];
    strata::Relaxed<float> m_steps[kStepValues];
    float m_applied[kParameterCount] = {};
    // Counts setParameter calls (released after the value), so that a block
    // looks at the settings only when one moved.
    std::atomic<std::uint32_t> m_parameterStamp{0};
    std::uint32_t m_syncedStamp = 0;

    // Flags.
    bool m_on = false;
    bool m_latch = false;
    bool m_running = false;
    bool m_releasePending = false;
    bool m_sustain = false;
    bool m_restartPending = false;

    int m_mode = 0;
    int m_octaves = 1;
    int m_stepCount = 0;
    int m_trigger = 0;
    int m_transpose = 0;
    int m_splitKey = 0;
    int m_stored = 0;
    int m_scaleRoot = 12;
    double m_stepLength = 0.75;
    double m_gateLength = 0.376;
    double m_swing = 0.0;

    // Held notes: list A in played order, list B sorted by note.
    int m_heldCount = 0;
    bool m_compactPending = false;
    Held m_listA[kHeldCapacity];
    Held m_listB[kHeldCapacity];

    // Sounding notes, sorted by note-off time.
    std::uint8_t m_soundingNote[kSoundingCapacity] = {};
    double m_soundingOff[kSoundingCapacity] = {};
    int m_soundingCount = 0;

    KZStrataArpEvent m_events[kEventCapacity];
    int m_eventCount = 0;
    int m_eventHead = 0;

    // Timing.
    float m_sampleRate = 44100.0f;
    double m_position = 0.0;
    double m_samplesPerBeat = 22050.0;
    double m_beatsPerSample = 1.0 / 22050.0;
    bool m_transportRunning = false;

    // Run.
    double m_nextTime = 0.0;
    int m_stepIndex = 0;
    int m_nextKind = -256;
    std::uint8_t m_lastNote[kHeldCapacity] = {};
    double m_lastStepTime = 0.0;
    double m_phraseStart = 0.0;
    double m_pendingSwing = -1.0;
    double m_pendingNext = -1.0;
    double m_phraseSpeed = 1.0;
    dsp::Random15 m_random{0xA4E6u};

    // Phrase: the record is read only, its count checked once when taken.
    std::atomic<const std::uint8_t*> m_pendingBlock{nullptr};
    const std::uint8_t* m_phrase = nullptr;
    int m_phraseCount = 0;
    double m_phraseLength = 0.0;
    bool m_switched = false;
    bool m_passThrough = false;
    int m_noteIndex = 0;
    int m_octaveShift = 0;
    std::uint8_t m_pattern[4] = {};
    std::uint8_t m_cursor[3] = {};
    bool m_patternActive = false;
    int m_patternGroup = 0;
    int m_doubling = 0;
    int m_bounceDown = 0;
};
