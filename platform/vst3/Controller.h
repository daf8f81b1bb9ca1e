/*
 * Declares the interfaces through which host and edit controller talk, with the records they fill.
 * The host reads parameters by index to learn their ids, then uses the ids for values and text.
 * User edits go back through IComponentHandler, which the host hands over in setComponentHandler.
 * Units and program lists are also listed by index, and IUnitHandler reports changes in them.
 */
#pragma once

// The controller side: edit controller, the host's component handler, units,
// program lists and the MIDI controller mapping.

#include "platform/vst3/Base.h"

namespace vst3 {

class IBStream;
class IPlugView;

struct ParameterInfo {
    // Separate bits, combined with or: an automatable list parameter has 1 + 8 = 9.
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1,
        kIsReadOnly = 2,
        kIsWrapAround = 4,
        kIsList = 8,
        kIsHidden = 0x10,
        kIsProgramChange = 0x8000,
        kIsBypass = 0x10000,
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // With 3, the four values sit at normalized 0, 1/3, 2/3 and 1.
    int32 stepCount; // 0 continuous, 1 toggle, n: n + 1 values
    // In the normalized range 0 to 1, not in the plain unit shown to the user.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Called by the plug-in to report user edits. One gesture is beginEdit, the performEdit calls,
// then endEdit, with the same id throughout, so the host can treat the changes as one step.
class IComponentHandler : public FUnknown {
    VST3_INTERFACE_ID(IComponentHandler, FUnknown, 0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)

    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0; // RestartFlags
};

// A controller may live apart from its processor, so it learns the processor's state through
// setComponentState; setState and getState carry the controller's own data.
class IEditController : public IPluginBase {
    VST3_INTERFACE_ID(IEditController, IPluginBase, 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)

    // Receives the bytes of the processor's getState.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    // The host's way to update the controller's value. It is not a user edit, so it must not be
    // answered with performEdit.
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // Null: no view of that name.
    virtual IPlugView* createView(FIDString name) = 0;
};

// Derives from FUnknown rather than IEditController, so a host has to ask for it with
// queryInterface.
class IEditController2 : public FUnknown {
    VST3_INTERFACE_ID(IEditController2, FUnknown, 0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)

    virtual tresult setKnobMode(KnobMode mode) = 0;
    // A true onlyCheck asks whether help exists without opening it.
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;
};

struct UnitInfo {
    UnitID id;
    // Names the enclosing unit, which makes the units a tree.
    UnitID parentUnitId;
    String128 name;
    // Ties the unit to the ProgramListInfo with the same id.
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown {
    VST3_INTERFACE_ID(IUnitInfo, FUnknown, 0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)

    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(
        ProgramListID listId, int32 programIndex, CString attributeId, String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

// Queried from the component handler.
class IUnitHandler : public FUnknown {
    VST3_INTERFACE_ID(IUnitHandler, FUnknown, 0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56)

    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    // programIndex -1: all programs of the list.
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
};

class IMidiMapping : public FUnknown {
    VST3_INTERFACE_ID(IMidiMapping, FUnknown, 0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5)

    // kResultTrue with the parameter id when a mapping exists, else kResultFalse.
    virtual tresult getMidiControllerAssignment(
        int32 busIndex, int16 channel, CtrlNumber midiControllerNumber, ParamID& id) = 0;
};

} // namespace vst3
