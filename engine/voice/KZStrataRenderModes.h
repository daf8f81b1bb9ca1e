#pragma once

class KZStrata;
class KZStrataElement;
struct KZStrataVoice;

// The render function of a voice: its kind + 4. Modes without a renderer
// of their own (kinds that other voice types bring, and the unused numbers)
// run the voice's control updates without output, so that their envelopes
// still end them.
enum KZStrataRenderMode : int {
    kRenderAnalogLadder = 0,
    kRenderAnalogFilter = 1,
    kRenderAnalogLadder13 = 2,
    kRenderDrawbar = 5,
    kRenderDelta8Mono = 6,
    kRenderWavetable = 7,
    kRenderFm = 8,
    kRenderAnalogFilter13 = 9,
    kRenderDelta8MonoLow12 = 20, // one filter stage, low-pass output
    kRenderPcm16Mono = 21,
    kRenderFloatMono = 22,
    kRenderDelta8Stereo2 = 23, // two filter stages per channel
    kRenderDelta8Stereo = 24,
    kRenderPcm16Stereo2 = 25,
    kRenderPcm16Stereo = 26,
    kRenderFloatStereo = 27,
    kRenderHeaded16 = 28,
    kRenderModeCount = 29,
};

constexpr int kVoiceKindOffset = 4;

using KZStrataRenderFunction = void (*)(KZStrataVoice& voice, float* buffer, int frames);
// Two voices of one mode, filter tap and control tick into one buffer: the
// same bits as the mode's render function run on the first, then the second.
using KZStrataPairRenderFunction = void (*)(KZStrataVoice& first, KZStrataVoice& second, float* buffer, int frames);

// What a voice kind's start function reads of the note beyond the voice,
// which the part has set up with the note's share (sources, pitch, filter,
// envelopes, slots) before it runs.
struct KZStrataVoiceStart {
    const KZStrataElement& element; // its last note-on chose what to play
    float outputRate;
    int transpose; // the part's, semitones
    bool legato; // another note is held in a mono mode
    int key = 60; // the key number that sounds: the note's key plus the transpose
    int velocity = 100; // the note's MIDI velocity, 1..127
    const KZStrata* part = nullptr; // the part that starts the voice (its other voices, its patch)
};
using KZStrataVoiceStartFunction = void (*)(KZStrataVoice& voice, const KZStrataVoiceStart& start);

struct KZStrataRenderModeEntry {
    int mode;
    KZStrataRenderFunction render;
    KZStrataPairRenderFunction pair = nullptr; // where pairing gains
};

// What a voice kind brings to the render-mode table: the element type whose
// voices it starts, the start function (which sets the voice's render mode)
// and the render functions of its modes. Each kind lives in a file of its
// own beside the table, which lists it.
struct KZStrataVoiceKind {
    int elementType;
    KZStrataVoiceStartFunction start;
    const KZStrataRenderModeEntry* modes;
    int modeCount;
};

// Element types 0..15 may each have a voice kind.
constexpr int kVoiceKindCount = 16;

// The function of a render mode (0..28): the one its voice kind brings, or a
// silent one that only runs the control updates (also for numbers outside
// the range).
KZStrataRenderFunction strataRenderFunction(int mode);
// The pair function of a render mode; null where the mode has none.
KZStrataPairRenderFunction strataPairRenderFunction(int mode);
// The start function of the voices of an element type; null for the types
// whose voices bring none (they keep their type as their kind and render
// silence through the table).
KZStrataVoiceStartFunction strataVoiceStartFunction(int elementType);
