#pragma once

// The VST2 effect record and the calls through it, as laid out on Linux
// x86-64 (System V ABI, natural alignment). The plug-in owns the record; the
// host calls through its function pointers and the plug-in calls back through
// the host callback. Header-only: modules and hosts share it.

#include <cstddef>
#include <cstdint>

namespace vst2 {

using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
// The "value" argument, the results and the reserved fields: pointer-sized, signed.
using intptr = std::intptr_t;

// A C multi-character constant: the first character in the most significant byte.
constexpr int32 fourCharCode(const char (&text)[5])
{
    return static_cast<int32>(static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}

constexpr int32 kEffectMagic = fourCharCode("VstP");
static_assert(kEffectMagic == 0x56737450);

// What effGetVstVersion answers and what hosts of this interface answer to
// audioMasterVersion.
constexpr int32 kVstVersion = 2400;

struct AEffect;

// The dispatcher and the host callback share one signature; the host
// callback may be called with a null record (audioMasterVersion before the
// record exists).
using DispatcherProc = intptr (*)(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt);
using HostCallback = DispatcherProc;
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32 sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32 sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32 index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32 index);

// The exported entry point, "VSTPluginMain": the record, or null.
using PluginMainProc = AEffect* (*)(HostCallback callback);

enum EffectFlags : int32 {
    effFlagsHasEditor = 0x1,
    effFlagsCanReplacing = 0x10,
    effFlagsProgramChunks = 0x20,
    effFlagsIsSynth = 0x100,
    effFlagsNoSoundInStop = 0x200,
    effFlagsCanDoubleReplacing = 0x1000,
};

struct AEffect {
    int32 magic;
    DispatcherProc dispatcher;
    // The deprecated accumulating process.
    ProcessProc process;
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32 numPrograms;
    int32 numParams;
    // Audio channels.
    int32 numInputs;
    int32 numOutputs;
    int32 flags;
    intptr resvd1; // the host's
    intptr resvd2; // the host's
    int32 initialDelay; // latency in samples
    int32 realQualities; // deprecated
    int32 offQualities; // deprecated
    float ioRatio; // deprecated
    void* object; // the plug-in's instance
    void* user; // the host's
    int32 uniqueID;
    int32 version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);

// Plug-in categories (effGetPlugCategory).
enum PlugCategory : int32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

// Text limits in characters; texts into host buffers carry a NUL behind them.
enum StringLimits : int32 {
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen = 100,
};

// effCanDo and audioMasterCanDo answers.
enum CanDoAnswer : int32 { kCanDoNo = -1, kCanDoUnknown = 0, kCanDoYes = 1 };

} // namespace vst2
