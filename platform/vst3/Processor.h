/*
 * Declares the abstract interfaces and plain records through which a host drives the audio side of
 * a plug-in. The host learns about buses and switches them through IComponent, passes a
 * ProcessSetup to IAudioProcessor, and then hands over one ProcessData per block, which leads to
 * the buffers, events, parameter changes and transport state. Both sides are compiled separately,
 * so the order of virtual methods, the order and types of fields, and the flag values are a binary
 * contract and must not be changed.
 */
#pragma once

// The processor side: component, audio processor and the records of one block.

#include "platform/vst3/Base.h"

namespace vst3 {

// Forward declarations are enough because only pointers to these appear here; code that calls them
// needs their own headers.
class IBStream;
class IEventList;
class IParameterChanges;

struct BusInfo {
    enum BusFlags : uint32 { kDefaultActive = 1, kIsControlVoltage = 2 };

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount; // audio: speakers; event: MIDI channels
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel; // -1: all
};

class IComponent : public IPluginBase {
    VST3_INTERFACE_ID(IComponent, IPluginBase, 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)

    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    // Buses are numbered separately for each media type and direction, so audio input 0 and event
    // input 0 are different buses.
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    // An upper bound for numSamples in the blocks that follow, so buffers can be allocated before
    // processing starts.
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // Test a bit with a 64-bit shift, since an int shift fails for high channels. Example: two
    // channels that are both silent give 0x3.
    uint64 silenceFlags; // bit n: channel n is all zeros
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// With kPullDownRate the real rate is framesPerSecond * 1000 / 1001, so 30 stands for about 29.97.
// kDropRate changes how frames are numbered, not how fast they run.
struct FrameRate {
    enum FrameRateFlags : uint32 { kPullDownRate = 1, kDropRate = 2 };

    uint32 framesPerSecond;
    uint32 flags;
};

struct Chord {
    // The two masks split the 16 bits: the low twelve hold one bit per semitone, the top four are
    // reserved. 0xF000 does not fit a signed 16-bit value, hence the cast, and it reads as -4096
    // when widened.
    enum Masks : int16 { kChordMask = 0x0FFF, kReservedMask = static_cast<int16>(0xF000) };

    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct ProcessContext {
    // The Valid bits tell which fields below were filled in; check the bit before reading its
    // field. kCycleActive says that looping is on, while kCycleValid says that the cycle's start
    // and end can be read. Example: state 0x402 means playing with a valid tempo.
    enum StatesAndFlags : uint32 {
        kPlaying = 0x2,
        kCycleActive = 0x4,
        kRecording = 0x8,
        kSystemTimeValid = 0x100,
        kProjectTimeMusicValid = 0x200,
        kTempoValid = 0x400,
        kBarPositionValid = 0x800,
        kCycleValid = 0x1000,
        kTimeSigValid = 0x2000,
        kSmpteValid = 0x4000,
        kClockValid = 0x8000,
        kContTimeValid = 0x20000,
        kChordValid = 0x40000,
    };

    uint32 state;
    SampleRate sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime; // nanoseconds
    TSamples continousTimeSamples; // the published spelling
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo; // beats per minute
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// Every pointer may be null, the buffers too when their counts are 0.
// numSamples 0 delivers parameter changes only.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize; // selects the valid buffer union member
    int32 numSamples;
    // Counts buses, not channels: inputs points to this many AudioBusBuffers, each with its own
    // numChannels.
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown {
    VST3_INTERFACE_ID(IAudioProcessor, FUnknown, 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)

    virtual tresult setBusArrangements(
        SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;
};

// Asked once, after initialize and before setActive.
class IProcessContextRequirements : public FUnknown {
    VST3_INTERFACE_ID(IProcessContextRequirements, FUnknown, 0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0)

    enum Flags : uint32 {
        // These bits are not those of ProcessContext::state: tempo is 0x40 here and 0x400 there.
        // Combine them with or, so that tempo and transport state together give 0x440.
        kNeedSystemTime = 0x1,
        kNeedContinousTimeSamples = 0x2,
        kNeedProjectTimeMusic = 0x4,
        kNeedBarPositionMusic = 0x8,
        kNeedCycleMusic = 0x10,
        kNeedSamplesToNextClock = 0x20,
        kNeedTempo = 0x40,
        kNeedTimeSignature = 0x80,
        kNeedChord = 0x100,
        kNeedFrameRate = 0x200,
        kNeedTransportState = 0x400,
    };

    virtual uint32 getProcessContextRequirements() = 0;
};

} // namespace vst3
