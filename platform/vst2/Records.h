#pragma once

// The records that travel through the dispatcher and the host callback:
// events, time information, the editor rectangle, pin and parameter
// properties and speaker arrangements. Whoever passes a record owns it.

#include "platform/vst2/AEffect.h"

namespace vst2 {

// ---------------------------------------------------------------------------
// Events. Host events, and the SysEx bytes they point at, live only until
// the next process call returns. byteSize is unreliable: hosts differ.

enum VstEventTypes : int32 { kVstMidiType = 1, kVstSysExType = 6 };

struct VstEvent {
    int32 type;
    int32 byteSize;
    int32 deltaFrames; // offset into the coming block
    int32 flags;
    char data[16];
};

enum VstMidiEventFlags : int32 { kVstMidiEventIsRealtime = 1 };

struct VstMidiEvent {
    int32 type; // kVstMidiType
    int32 byteSize;
    int32 deltaFrames;
    int32 flags; // VstMidiEventFlags
    int32 noteLength; // 0: unknown
    int32 noteOffset;
    char midiData[4]; // status, data 1, data 2, 0
    char detune; // cents, -64..+63
    char noteOffVelocity; // 0..127
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent {
    int32 type; // kVstSysExType
    int32 byteSize;
    int32 deltaFrames;
    int32 flags;
    int32 dumpBytes;
    intptr resvd1;
    char* sysexDump;
    intptr resvd2;
};

// Declared with two slots; a sender allocates room for numEvents pointers.
struct VstEvents {
    int32 numEvents;
    intptr reserved;
    VstEvent* events[2];
};

static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(sizeof(VstEvents) == 32);
static_assert(offsetof(VstEvents, events) == 16);

// ---------------------------------------------------------------------------
// Time information, owned by the host: each field holds only when its
// "valid" flag is set (samplePos and sampleRate always do).

enum VstTimeInfoFlags : int32 {
    kVstTransportChanged = 0x1,
    kVstTransportPlaying = 0x2,
    kVstTransportCycleActive = 0x4,
    kVstTransportRecording = 0x8,
    kVstAutomationWriting = 0x40,
    kVstAutomationReading = 0x80,
    kVstNanosValid = 0x100,
    kVstPpqPosValid = 0x200,
    kVstTempoValid = 0x400,
    kVstBarsValid = 0x800,
    kVstCyclePosValid = 0x1000,
    kVstTimeSigValid = 0x2000,
    kVstSmpteValid = 0x4000,
    kVstClockValid = 0x8000,
};

enum VstSmpteFrameRate : int32 {
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13,
};

struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos; // quarter notes
    double tempo; // beats per minute
    double barStartPos; // quarter notes
    double cycleStartPos;
    double cycleEndPos;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    int32 smpteOffset; // 1/80 frame
    int32 smpteFrameRate; // VstSmpteFrameRate
    int32 samplesToNextClock; // 24 per quarter note, may be negative
    int32 flags; // VstTimeInfoFlags
};

static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, flags) == 84);

// ---------------------------------------------------------------------------
// The editor's rectangle.

struct ERect {
    int16 top;
    int16 left;
    int16 bottom;
    int16 right;
};

static_assert(sizeof(ERect) == 8);

// ---------------------------------------------------------------------------
// Pins and parameters.

enum VstPinPropertiesFlags : int32 { kVstPinIsActive = 1, kVstPinIsStereo = 2, kVstPinUseSpeaker = 4 };

struct VstPinProperties {
    char label[kVstMaxLabelLen];
    int32 flags;
    int32 arrangementType; // VstSpeakerArrangementType, valid with kVstPinUseSpeaker
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);

enum VstParameterFlags : int32 {
    kVstParameterIsSwitch = 0x1,
    kVstParameterUsesIntegerMinMax = 0x2,
    kVstParameterUsesFloatStep = 0x4,
    kVstParameterUsesIntStep = 0x8,
    kVstParameterSupportsDisplayIndex = 0x10,
    kVstParameterSupportsDisplayCategory = 0x20,
    kVstParameterCanRamp = 0x40,
};

struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    int32 flags; // VstParameterFlags
    int32 minInteger;
    int32 maxInteger;
    int32 stepInteger;
    int32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    int16 displayIndex;
    int16 category; // 0: none, else the group + 1
    int16 numParametersInCategory;
    int16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);

// ---------------------------------------------------------------------------
// Speakers.

enum VstSpeakerArrangementType : int32 {
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
    kSpeakerArrStereoSurround = 2,
    kSpeakerArrStereoCenter = 3,
    kSpeakerArrStereoSide = 4,
    kSpeakerArrStereoCLfe = 5,
};

enum VstSpeakerType : int32 {
    kSpeakerM = 0,
    kSpeakerL = 1,
    kSpeakerR = 2,
    kSpeakerC = 3,
    kSpeakerLfe = 4,
    kSpeakerLs = 5,
    kSpeakerRs = 6,
    kSpeakerUndefined = 0x7FFFFFFF,
};

struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxNameLen];
    int32 type; // VstSpeakerType
    char future[28];
};

// Declared with eight speakers; more channels need a larger allocation.
struct VstSpeakerArrangement {
    int32 type; // VstSpeakerArrangementType
    int32 numChannels;
    VstSpeakerProperties speakers[8];
};

static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
static_assert(sizeof(VstSpeakerArrangement) == 904);

} // namespace vst2
