#pragma once

// The dispatcher opcodes (host -> plug-in) and the host callback opcodes
// (plug-in -> host). Opcodes marked deprecated are answered 0 by plug-ins of
// this interface version; they keep their numbers.

#include "platform/vst2/AEffect.h"

namespace vst2 {

enum EffectOpcodes : int32 {
    effOpen = 0,
    effClose = 1, // the record is dead afterwards
    effSetProgram = 2, // value: program
    effGetProgram = 3,
    effSetProgramName = 4, // ptr: text
    effGetProgramName = 5, // ptr: out, kVstMaxProgNameLen
    effGetParamLabel = 6, // index, ptr: out, kVstMaxParamStrLen
    effGetParamDisplay = 7, // index, ptr: out, kVstMaxParamStrLen
    effGetParamName = 8, // index, ptr: out
    effGetVu = 9, // deprecated
    effSetSampleRate = 10, // opt: rate
    effSetBlockSize = 11, // value: maximum frames
    effMainsChanged = 12, // value 0: suspend, else resume
    effEditGetRect = 13, // ptr: ERect** that receives a pointer
    effEditOpen = 14, // ptr: the parent (Linux: an X11 Window id)
    effEditClose = 15,
    effEditDraw = 16, // deprecated
    effEditMouse = 17, // deprecated
    effEditKey = 18, // deprecated
    effEditIdle = 19, // repeated on the user-interface thread while open
    effEditTop = 20, // deprecated
    effEditSleep = 21, // deprecated
    effIdentify = 22, // deprecated
    effGetChunk = 23, // index 0: bank, 1: program; ptr: void**; answers the byte count
    effSetChunk = 24, // index as above; value: bytes; ptr: data
    effProcessEvents = 25, // ptr: VstEvents*
    effCanBeAutomated = 26, // index
    effString2Parameter = 27, // index, ptr: text
    effGetNumProgramCategories = 28, // deprecated
    effGetProgramNameIndexed = 29, // index: program, value: category, ptr: out
    effCopyProgram = 30, // deprecated
    effConnectInput = 31, // deprecated
    effConnectOutput = 32, // deprecated
    effGetInputProperties = 33, // index: pin, ptr: VstPinProperties*
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36, // deprecated
    effGetDestinationBuffer = 37, // deprecated
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42, // value: input VstSpeakerArrangement*, ptr: output one
    effSetBlockSizeAndSampleRate = 43, // deprecated
    effSetBypass = 44, // value 1: bypass
    effGetEffectName = 45, // ptr: out, kVstMaxEffectNameLen
    effGetErrorText = 46, // deprecated
    effGetVendorString = 47, // ptr: out, kVstMaxVendorStrLen
    effGetProductString = 48, // ptr: out, kVstMaxProductStrLen
    effGetVendorVersion = 49,
    effVendorSpecific = 50, // every argument free-form
    effCanDo = 51, // ptr: text; answers CanDoAnswer
    effGetTailSize = 52, // samples; 0: unknown, 1: none
    effIdle = 53, // deprecated
    effGetIcon = 54, // deprecated
    effSetViewPosition = 55, // deprecated
    effGetParameterProperties = 56, // index, ptr: VstParameterProperties*
    effKeysRequired = 57, // deprecated
    effGetVstVersion = 58,
    effEditKeyDown = 59, // index: ASCII character, value: virtual key, opt: modifiers
    effEditKeyUp = 60,
    effSetEditKnobMode = 61, // value 0: circular, 1: relative, 2: linear
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69, // value: VstSpeakerArrangement** (input), ptr: the same (output)
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77, // value: VstProcessPrecision
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

enum HostOpcodes : int32 {
    audioMasterAutomate = 0, // index: parameter, opt: value 0..1
    audioMasterVersion = 1, // 0: an ancient host
    audioMasterCurrentId = 2,
    audioMasterIdle = 3, // deprecated
    audioMasterPinConnected = 4, // deprecated
    audioMasterWantMidi = 6, // deprecated; value 1
    audioMasterGetTime = 7, // value: the wanted VstTimeInfo "valid" flags; answers VstTimeInfo* or 0
    audioMasterProcessEvents = 8, // ptr: VstEvents*
    audioMasterSetTime = 9, // deprecated
    audioMasterTempoAt = 10, // deprecated
    audioMasterGetNumAutomatableParameters = 11, // deprecated
    audioMasterGetParameterQuantization = 12, // deprecated
    audioMasterIOChanged = 13, // the host re-reads numInputs, numOutputs and initialDelay
    audioMasterNeedIdle = 14, // deprecated
    audioMasterSizeWindow = 15, // index: width, value: height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23, // VstProcessLevels
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32, // ptr: out, kVstMaxVendorStrLen
    audioMasterGetProductString = 33, // ptr: out, kVstMaxProductStrLen
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35, // every argument free-form
    audioMasterCanDo = 37, // ptr: text
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42, // the host re-reads names and values
    audioMasterBeginEdit = 43, // index: parameter
    audioMasterEndEdit = 44, // index: parameter
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
};

enum VstProcessLevels : int32 {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,
};

enum VstProcessPrecision : int32 { kVstProcessPrecision32 = 0, kVstProcessPrecision64 = 1 };

// effSetEditKnobMode.
enum VstKnobMode : int32 { kVstCircularMode = 0, kVstRelativCircularMode = 1, kVstLinearMode = 2 };

// The modifier bits of effEditKeyDown and effEditKeyUp.
enum VstModifierKey : int32 { MODIFIER_SHIFT = 1, MODIFIER_ALTERNATE = 2, MODIFIER_COMMAND = 4, MODIFIER_CONTROL = 8 };

} // namespace vst2
