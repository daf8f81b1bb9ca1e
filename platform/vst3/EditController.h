#pragma once

#include "platform/vst3/ComponentBase.h"
#include "platform/vst3/Controller.h"
#include "platform/vst3/Parameter.h"
#include "platform/vst3/Unit.h"

#include <memory>
#include <vector>

namespace vst3 {

class EditorView;

// The base of an edit controller: the parameter container, the host's
// component handler, the knob mode and the editor notifications.
class EditController : public ComponentBase, public IEditController, public IEditController2 {
public:
    tresult queryInterface(const TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    // A second initialize while a context is held answers kResultFalse.
    tresult initialize(FUnknown* context) override;
    // Drops the parameters, the component handler and the host context.
    tresult terminate() override;

    tresult setComponentState(IBStream* state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(IComponentHandler* handler) override;
    IPlugView* createView(FIDString name) override;

    tresult setKnobMode(KnobMode mode) override;
    tresult openHelp(TBool onlyCheck) override;
    tresult openAboutBox(TBool onlyCheck) override;

    // Null until the host sets one; no reference is added.
    IComponentHandler* getComponentHandler() const { return m_componentHandler; }
    KnobMode getKnobMode() const { return m_knobMode; }
    Parameter* getParameterObject(ParamID id) const { return m_parameters.getParameter(id); }

    // Called by EditorView when a view is attached, removed and destroyed.
    virtual void editorAttached(EditorView* view);
    virtual void editorRemoved(EditorView* view);
    virtual void editorDestroyed(EditorView* view);

protected:
    EditController() = default;
    ~EditController() override;

    ParameterContainer m_parameters;

private:
    IComponentHandler* m_componentHandler = nullptr;
    KnobMode m_knobMode = kCircularMode;
};

// An edit controller with units and program lists.
class EditControllerEx1 : public EditController, public IUnitInfo {
public:
    tresult queryInterface(const TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    // Also drops units and program lists.
    tresult terminate() override;

    // Take ownership; a unit or list whose id is already there is refused (null).
    Unit* addUnit(std::unique_ptr<Unit> unit);
    ProgramList* addProgramList(std::unique_ptr<ProgramList> list);
    ProgramList* getProgramList(ProgramListID id) const;

    // Tells the component handler's IUnitHandler; kResultFalse without one.
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex);

    int32 getUnitCount() override;
    tresult getUnitInfo(int32 unitIndex, UnitInfo& info) override;
    int32 getProgramListCount() override;
    tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
    tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
    tresult getProgramInfo(
        ProgramListID listId, int32 programIndex, CString attributeId, String128 attributeValue) override;
    tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
    tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name) override;
    UnitID getSelectedUnit() override;
    tresult selectUnit(UnitID unitId) override;
    tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) override;
    tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

protected:
    EditControllerEx1() = default;

private:
    std::vector<std::unique_ptr<Unit>> m_units;
    std::vector<std::unique_ptr<ProgramList>> m_programLists;
    UnitID m_selectedUnit = kRootUnitId;
};

} // namespace vst3
