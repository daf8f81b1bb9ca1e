/*
 * Implements the controller side in two layers. EditController forwards parameter requests to the
 * m_parameters container, turns its true or false into a result code, and holds the host's
 * component handler. EditControllerEx1 adds units and program lists, and answers IUnitInfo before
 * passing other interface ids down. On terminate the derived class empties its own lists first,
 * then calls the base. Optional features, such as views, help and pitch names, answer null or
 * kResultFalse unless a subclass overrides them.
 */
#include "platform/vst3/EditController.h"

namespace vst3 {

EditController::~EditController()
{
    if (m_componentHandler)
        m_componentHandler->release();
}

tresult EditController::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IEditController, IEditController2, IConnectionPoint>(this, queriedIid, obj);
}

tresult EditController::initialize(FUnknown* context)
{
    return takeHostContext(context);
}

tresult EditController::terminate()
{
    m_parameters.removeAll();
    // Passing null releases the held handler and clears the member, so the destructor will not
    // release it again.
    setComponentHandler(nullptr);
    releaseHostContext();
    return kResultOk;
}

tresult EditController::setComponentState(IBStream*)
{
    return kNotImplemented;
}

tresult EditController::setState(IBStream*)
{
    return kNotImplemented;
}

tresult EditController::getState(IBStream*)
{
    return kNotImplemented;
}

int32 EditController::getParameterCount()
{
    return m_parameters.getParameterCount();
}

tresult EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    return m_parameters.getInfo(paramIndex, info) ? kResultOk : kInvalidArgument;
}

tresult EditController::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    if (!string)
        return kResultFalse;
    return m_parameters.toString(id, valueNormalized, string) ? kResultOk : kResultFalse;
}

tresult EditController::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    if (!string)
        return kResultFalse;
    return m_parameters.fromString(id, string, valueNormalized) ? kResultOk : kResultFalse;
}

ParamValue EditController::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    return m_parameters.toPlain(id, valueNormalized);
}

ParamValue EditController::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    return m_parameters.toNormalized(id, plainValue);
}

ParamValue EditController::getParamNormalized(ParamID id)
{
    return m_parameters.getNormalized(id);
}

tresult EditController::setParamNormalized(ParamID id, ParamValue value)
{
    // No performEdit is sent from here, so a value set by the host is not reported back as a user
    // edit.
    return m_parameters.setNormalized(id, value) ? kResultOk : kResultFalse;
}

tresult EditController::setComponentHandler(IComponentHandler* handler)
{
    if (handler == m_componentHandler)
        return kResultOk;
    // The new handler is retained before the old one is released, so releasing the old one cannot
    // take the new one down with it.
    if (handler)
        handler->addRef();
    if (m_componentHandler)
        m_componentHandler->release();
    m_componentHandler = handler;
    return kResultOk;
}

IPlugView* EditController::createView(FIDString)
{
    return nullptr;
}

tresult EditController::setKnobMode(KnobMode mode)
{
    // Accepts the range from kCircularMode to kLinearMode; a mode outside it leaves m_knobMode as
    // it was.
    if (mode < kCircularMode || mode > kLinearMode)
        return kResultFalse;
    m_knobMode = mode;
    return kResultOk;
}

tresult EditController::openHelp(TBool)
{
    return kResultFalse;
}

tresult EditController::openAboutBox(TBool)
{
    return kResultFalse;
}

// Does nothing by default, like the two hooks below; a subclass that keeps track of its views
// overrides them.
void EditController::editorAttached(EditorView*) { }

void EditController::editorRemoved(EditorView*) { }

void EditController::editorDestroyed(EditorView*) { }

tresult EditControllerEx1::queryInterface(const TUID queriedIid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (offerInterface<IUnitInfo>(this, queriedIid, obj))
        return kResultOk;
    return EditController::queryInterface(queriedIid, obj);
}

tresult EditControllerEx1::terminate()
{
    // Units and lists are destroyed here, so pointers returned by addUnit and addProgramList end
    // with this call. The selection returns to the root, as the unit it named may be gone.
    m_units.clear();
    m_programLists.clear();
    m_selectedUnit = kRootUnitId;
    return EditController::terminate();
}

Unit* EditControllerEx1::addUnit(std::unique_ptr<Unit> unit)
{
    if (!unit)
        return nullptr;
    // Ids must be unique. On a duplicate, the unit passed in is destroyed with the unique_ptr
    // parameter, and null tells the caller.
    for (const auto& existing : m_units) {
        if (existing->getID() == unit->getID())
            return nullptr;
    }
    m_units.push_back(std::move(unit));
    return m_units.back().get();
}

ProgramList* EditControllerEx1::addProgramList(std::unique_ptr<ProgramList> list)
{
    // Same rule as addUnit. The null test must come first, as the id is read from the list.
    if (!list || getProgramList(list->getID()))
        return nullptr;
    m_programLists.push_back(std::move(list));
    return m_programLists.back().get();
}

ProgramList* EditControllerEx1::getProgramList(ProgramListID id) const
{
    for (const auto& list : m_programLists) {
        if (list->getID() == id)
            return list.get();
    }
    return nullptr;
}

tresult EditControllerEx1::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    // The unit handler is an optional side of the component handler, so it is queried on each
    // call; IPtr drops the reference on return.
    const IPtr<IUnitHandler> unitHandler = queryAs<IUnitHandler>(getComponentHandler());
    if (!unitHandler)
        return kResultFalse;
    return unitHandler->notifyProgramListChange(listId, programIndex);
}

int32 EditControllerEx1::getUnitCount()
{
    return static_cast<int32>(m_units.size());
}

tresult EditControllerEx1::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (unitIndex < 0 || unitIndex >= getUnitCount())
        return kInvalidArgument;
    info = m_units[static_cast<std::size_t>(unitIndex)]->getInfo();
    return kResultOk;
}

int32 EditControllerEx1::getProgramListCount()
{
    return static_cast<int32>(m_programLists.size());
}

tresult EditControllerEx1::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex < 0 || listIndex >= getProgramListCount())
        return kInvalidArgument;
    m_programLists[static_cast<std::size_t>(listIndex)]->getInfo(info);
    return kResultOk;
}

tresult EditControllerEx1::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    const ProgramList* list = getProgramList(listId);
    if (!list)
        return kInvalidArgument;
    // An unknown list was refused above; the program index is left for the list to judge.
    return list->getProgramName(programIndex, name);
}

tresult EditControllerEx1::getProgramInfo(ProgramListID, int32, CString, String128)
{
    return kResultFalse;
}

tresult EditControllerEx1::hasProgramPitchNames(ProgramListID, int32)
{
    return kResultFalse;
}

tresult EditControllerEx1::getProgramPitchName(ProgramListID, int32, int16, String128)
{
    return kResultFalse;
}

UnitID EditControllerEx1::getSelectedUnit()
{
    return m_selectedUnit;
}

tresult EditControllerEx1::selectUnit(UnitID unitId)
{
    m_selectedUnit = unitId;
    return kResultOk;
}

tresult EditControllerEx1::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&)
{
    // No bus is tied to a unit by default, and unitId is left untouched.
    return kResultFalse;
}

tresult EditControllerEx1::setUnitProgramData(int32, int32, IBStream*)
{
    return kResultFalse;
}

} // namespace vst3
