// The edit controller's host parameters, state and small interfaces. The
// instance and what hangs on it are looked up at every call: the controller
// may outlive its processor, and with it the instance.
#include "host/KivVstController.h"

#include "host/HostText.h"
#include "host/KivVstView.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "platform/x11/QtDisplay.h"

#include <algorithm>
#include <cstring>

using namespace vst3;

namespace {

constexpr uint32 kShortProgramName = 24;
constexpr uint32 kLongProgramName = 2056;

} // namespace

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
    // One program; the instance's presets are not mirrored into it.
    if (!getProgramList(kivvst::kProgramListId)) {
        auto list = std::make_unique<ProgramList>(u"default", kivvst::kProgramListId, kRootUnitId);
        list->addProgram(u"default");
        addProgramList(std::move(list));
        if (hostWantsProgramLists())
            notifyProgramListChange(kivvst::kProgramListId, kAllProgramInvalid);
    }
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

IPlugView* KivVstController::createView(FIDString name)
{
    kivPlugin::IShellGUIInterface* const shown = editor();
    // Without a display the application is headless: there is nothing to embed.
    if (!shown || !name || std::strcmp(name, kEditorViewType) != 0 || !platform::x11::qtHasDisplay())
        return nullptr;
    return new KivVstView(this, shown);
}

void KivVstController::editorAttached(EditorView* view)
{
    auto* const ours = dynamic_cast<KivVstView*>(view);
    if (!ours)
        return;
    m_currentView = ours;
    m_openViews.push_back(ours);
}

void KivVstController::editorRemoved(EditorView* view)
{
    // Compared by address: a view that is being destroyed is no KivVstView any more.
    const auto same = [view](const KivVstView* open) { return static_cast<const EditorView*>(open) == view; };
    if (m_currentView && same(m_currentView))
        m_currentView = nullptr;
    m_openViews.erase(std::remove_if(m_openViews.begin(), m_openViews.end(), same), m_openViews.end());
}

void KivVstController::editorDestroyed(EditorView* view)
{
    editorRemoved(view);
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

bool KivVstController::hostWantsProgramLists()
{
    return kivvst::isProgramListHost(getHostContext());
}

bool KivVstController::setProgram(int32 program)
{
    if (!hostWantsProgramLists() || program < 0)
        return false;
    auto* const programs =
        kiv::queryInterfaceAs<kivPlugin::IProgramChangeInterface>(instance(), kivPlugin::kProgramChangeId);
    if (!programs)
        return false;
    programs->setProgram(static_cast<unsigned int>(program));
    return true;
}

void KivVstController::getProgramName(int32 program, char* name, uint32* size, bool large, bool fullName)
{
    kivPlugin::CPlugin* const plugin = instance();
    auto* const programs = kiv::queryInterfaceAs<kivPlugin::IProgramListInterface>(plugin, kivPlugin::kProgramListId);
    if (!programs || !name || !size)
        return;
    // -1 asks for the current program.
    if (program < 0) {
        auto* const current =
            kiv::queryInterfaceAs<kivPlugin::IProgramChangeInterface>(plugin, kivPlugin::kProgramChangeId);
        program = current ? current->getProgram() : -1;
        if (program < 0)
            return;
    }
    const auto index = static_cast<unsigned int>(program);
    if (fullName) {
        programs->getProgramFullName(index, name, size);
        return;
    }
    unsigned int limited = std::min(large ? kLongProgramName : kShortProgramName, *size);
    programs->getProgramName(index, name, &limited);
}

bool KivVstController::hasEditor()
{
    return editor() != nullptr;
}
