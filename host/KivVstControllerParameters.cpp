// The edit controller's host parameters, state and small interfaces. The
// instance and what hangs on it are looked up at every call: the controller
// may outlive its processor, and with it the instance.
#include "host/KivVstController.h"

#include "host/HostText.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/InterfaceIds.h"

#include <algorithm>
#include <cstring>

using namespace vst3;

tresult KivVstController::queryInterface(const TUID queriedIid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (offerInterface<IMidiMapping>(this, queriedIid, obj) ||
        offerInterface<IVstParameterProperties>(this, queriedIid, obj) ||
        offerInterface<IVstProgramChange>(this, queriedIid, obj) ||
        offerInterface<IVstPostInit>(this, queriedIid, obj) ||
        offerInterface<IVstGetProgramName>(this, queriedIid, obj) ||
        offerInterface<IKivVstHasEditor>(this, queriedIid, obj))
        return kResultOk;
    return EditControllerEx1::queryInterface(queriedIid, obj);
}

kivPlugin::IDSPInterface* KivVstController::dsp() const
{
    return kiv::queryInterfaceAs<kivPlugin::IDSPInterface>(instance(), kivPlugin::kDspInterfaceId);
}

kivPlugin::IShellGUIInterface* KivVstController::editor() const
{
    return kiv::queryInterfaceAs<kivPlugin::IShellGUIInterface>(instance(), kivPlugin::kEditorId);
}

void KivVstController::buildHostSide()
{
    addUnit(kivvst::createRootUnit());
    addUnit(kivvst::createParameterUnit());
    rebuildProgramList();
    kivvst::addHostParameters(m_parameters, dsp());
}

PluginStateChunk::Parties KivVstController::stateParties() const
{
    return {instance(), dsp(), editor()};
}

tresult KivVstController::setState(IBStream* state)
{
    return PluginStateChunk::readForController(state, stateParties());
}

tresult KivVstController::getState(IBStream* state)
{
    return PluginStateChunk::write(state, stateParties());
}

tresult KivVstController::setComponentState(IBStream*)
{
    return kResultOk;
}

tresult KivVstController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    return kivvst::parameterInfo(m_parameters, dsp(), paramIndex, info);
}

tresult KivVstController::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    return kivvst::paramStringByValue(dsp(), id, valueNormalized, string);
}

tresult KivVstController::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    if (kivvst::paramValueByString(dsp(), id, string, valueNormalized) == kResultOk)
        return kResultOk;
    return EditControllerEx1::getParamValueByString(id, string, valueNormalized);
}

ParamValue KivVstController::getParamNormalized(ParamID id)
{
    return kivvst::normalizedValue(m_parameters, dsp(), id);
}

tresult KivVstController::setParamNormalized(ParamID id, ParamValue value)
{
    kivPlugin::IDSPInterface* const target = dsp();
    return kivvst::setNormalizedValue(m_parameters, target, target ? editor() : nullptr, id, value);
}

IPlugView* KivVstController::createView(FIDString)
{
    return nullptr;
}

tresult KivVstController::getMidiControllerAssignment(
    int32 busIndex, int16 channel, CtrlNumber midiControllerNumber, ParamID& id)
{
    return m_midiMap.lookup(busIndex, channel, midiControllerNumber, id);
}

tresult KivVstController::getParameterProperties(int32 index, vst2::VstParameterProperties* properties)
{
    auto* const answer =
        kiv::queryInterfaceAs<IKivVstParameterProperties>(instance(), kivPlugin::kParameterPropertiesId);
    return answer ? answer->getParameterProperties(index, properties) : kResultFalse;
}

bool KivVstController::hasEditor()
{
    return editor() != nullptr;
}
