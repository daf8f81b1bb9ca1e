#pragma once

// Basic types, result codes and ids of the VST3 binary interface on Linux
// x86-64 (the non-COM build). Header-only: modules and hosts share it.

#include <cstdint>
#include <cstring>

namespace vst3 {

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
using FIDString = const char8*;
using CString = const char8*;
using TUID = int8[16];

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TQuarterNotes = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using TSize = int64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using KnobMode = int32;
using CtrlNumber = int16;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using NoteExpressionTypeID = uint32;
using NoteExpressionValue = double;
using AttrID = const char8*;

// Linux values: kResultTrue is 0, so a C++ true returned as tresult means kResultFalse.
enum : tresult {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// An id as it lies in memory. Declared as four 32-bit words, each stored most
// significant byte first, word after word (the COM order differs).
struct Uid {
    int8 bytes[16] = {};

    constexpr Uid() = default;
    constexpr Uid(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        const uint32 words[4] = {l1, l2, l3, l4};
        for (int i = 0; i < 16; ++i)
            bytes[i] = static_cast<int8>((words[i / 4] >> (24 - 8 * (i % 4))) & 0xFF);
    }

    // Decays where the interface takes a TUID.
    constexpr operator const int8*() const { return bytes; }
};

inline bool uidEquals(const int8* a, const int8* b)
{
    return a && b && std::memcmp(a, b, 16) == 0;
}

inline bool uidIsZero(const int8* uid)
{
    static const int8 zero[16] = {};
    return std::memcmp(uid, zero, 16) == 0;
}

// The Linux text form: 32 upper-case hex digits in memory order.
inline void uidToText(const int8* uid, char text[33])
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        const auto byte = static_cast<uint8>(uid[i]);
        text[2 * i] = digits[byte >> 4];
        text[2 * i + 1] = digits[byte & 0xF];
    }
    text[32] = 0;
}

// Reads the text form; anything but 32 hex digits answers false.
inline bool uidFromText(const char* text, int8 uid[16])
{
    if (!text || std::strlen(text) != 32)
        return false;
    int8 parsed[16];
    for (int i = 0; i < 32; ++i) {
        const char c = text[i];
        int nibble;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else
            return false;
        if (i % 2 == 0)
            parsed[i / 2] = static_cast<int8>(nibble << 4);
        else
            parsed[i / 2] = static_cast<int8>(parsed[i / 2] | nibble);
    }
    std::memcpy(uid, parsed, 16);
    return true;
}

// Declares the id of an interface and the interface it extends; queryInterface
// answers an interface's own id and those of its bases.
#define VST3_INTERFACE_ID(Interface, BaseInterface, l1, l2, l3, l4)                                                    \
public:                                                                                                                \
    using Base = BaseInterface;                                                                                        \
    static constexpr ::vst3::Uid iid{l1, l2, l3, l4};                                                                  \
                                                                                                                       \
protected:                                                                                                             \
    ~Interface() = default;                                                                                            \
                                                                                                                       \
public:

// ---------------------------------------------------------------------------
// Constants shared by several interfaces

constexpr const char* kVstAudioEffectClass = "Audio Module Class";
constexpr const char* kVstComponentControllerClass = "Component Controller Class";
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
constexpr const char* kEditorViewType = "editor";

namespace MediaTypes {
enum : MediaType { kAudio = 0, kEvent = 1, kNumMediaTypes = 2 };
}
namespace BusDirections {
enum : BusDirection { kInput = 0, kOutput = 1 };
}
namespace BusTypes {
enum : BusType { kMain = 0, kAux = 1 };
}
namespace IoModes {
enum : IoMode { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
}

enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

constexpr uint32 kNoTail = 0;
constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

namespace SpeakerArr {
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kMono = 0x80000;
constexpr SpeakerArrangement kStereo = 0x3;
} // namespace SpeakerArr

inline int32 getChannelCount(SpeakerArrangement arrangement)
{
    return __builtin_popcountll(arrangement);
}

enum RestartFlags : int32 {
    kReloadComponent = 0x1,
    kIoChanged = 0x2,
    kParamValuesChanged = 0x4,
    kLatencyChanged = 0x8,
    kParamTitlesChanged = 0x10,
    kMidiCCAssignmentChanged = 0x20,
    kNoteExpressionChanged = 0x40,
    kIoTitlesChanged = 0x80,
    kPrefetchableSupportChanged = 0x100,
    kRoutingInfoChanged = 0x200,
    kKeyswitchChanged = 0x400,
    kParamIDMappingChanged = 0x800,
};

// The published spelling of the second mode is kept.
enum KnobModes : KnobMode { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;
constexpr int32 kAllProgramInvalid = -1;
constexpr ParamID kNoParamId = 0xFFFFFFFF;

enum ControllerNumbers : CtrlNumber {
    kCtrlModWheel = 1,
    kCtrlVolume = 7,
    kCtrlPan = 10,
    kCtrlSustainOnOff = 64,
    kCtrlAllNotesOff = 123,
    kAfterTouch = 128,
    kPitchBend = 129,
    kCountCtrlNumber = 130,
};

} // namespace vst3
