// The edit controller's host parameters, state and small interfaces. The
// instance and what hangs on it are looked up at every call: the controller
// may outlive its processor, and with it the instance.
#include "host/KivVstController.h"

#include "host/HostText.h"
#include "host/KivVstView.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/EditorHolder.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "platform/x11/QtDisplay.h"

#include <algorithm>
#include <cstring>

using namespace vst3;

tresult KivVstController::queryInterface(const TUID queriedIid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // The test stops at the first interface that matches. An interface added to the class needs
    // its own entry here, or a host that queries for it reaches only the base's answer.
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

// Found by a cast, not by an interface id. Without an instance the cast gives null, and the
// callers then take their path for an instance that holds no editor.
kivPlugin::IEditorHolder* KivVstController::editorHolder() const
{
    return dynamic_cast<kivPlugin::IEditorHolder*>(instance());
}

// A holder is asked only for an editor that exists already, because querying the instance for the
// editor id can build one. That query is left to instances without a holder.
kivPlugin::IShellGUIInterface* KivVstController::editor() const
{
    if (kivPlugin::IEditorHolder* const holder = editorHolder())
        return holder->builtEditor();
    return kiv::queryInterfaceAs<kivPlugin::IShellGUIInterface>(instance(), kivPlugin::kEditorId);
}

// Saved state can arrive before an editor is built, so a holder names the place for it; without a
// holder the editor itself takes it.
kivPlugin::IShellGUIInterface* KivVstController::editorState() const
{
    if (kivPlugin::IEditorHolder* const holder = editorHolder())
        return holder->editorState();
    return editor();
}

// Runs once, after the base's initialize has succeeded. The root unit comes before the program
// list, which refers to it by id.
void KivVstController::buildHostSide()
{
    addUnit(kivvst::createRootUnit());
    addUnit(kivvst::createParameterUnit());
    rebuildProgramList();
    kivvst::addHostParameters(m_parameters, dsp());
}

// Collected anew for each read or write, so that no pointer outlives the instance it came from.
PluginStateChunk::Parties KivVstController::stateParties() const
{
    return {instance(), dsp(), editorState()};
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
    // Any failure here, not just an unknown id, leads to the base's reading of the text as a
    // number.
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
    // Looked up once, so that the test and the call see the same DSP. Without a DSP the editor is
    // not looked up either, and null is passed for both.
    kivPlugin::IDSPInterface* const target = dsp();
    return kivvst::setNormalizedValue(m_parameters, target, target ? editor() : nullptr, id, value);
}

// The display is tested before the instance is asked for its editor, because that question builds
// it. The new view joins the open views only when editorAttached reports it.
IPlugView* KivVstController::createView(FIDString name)
{
    // Without a display the application is headless: there is nothing to embed.
    if (!name || std::strcmp(name, kEditorViewType) != 0 || !platform::x11::qtHasDisplay())
        return nullptr;
    // The first view builds the editor.
    auto* const shown = kiv::queryInterfaceAs<kivPlugin::IShellGUIInterface>(instance(), kivPlugin::kEditorId);
    return shown ? new KivVstView(this, shown) : nullptr;
}

void KivVstController::editorAttached(EditorView* view)
{
    auto* const ours = dynamic_cast<KivVstView*>(view);
    if (!ours)
        return;
    // The newest view becomes current. One attached twice is listed twice, and editorRemoved takes
    // out both entries.
    m_currentView = ours;
    m_openViews.push_back(ours);
}

void KivVstController::editorRemoved(EditorView* view)
{
    // Compared by address: a view that is being destroyed is no KivVstView any more.
    const auto same = [view](const KivVstView* open) { return static_cast<const EditorView*>(open) == view; };
    // No earlier view moves up: with A and then B attached, removing B leaves no current view
    // although A stays listed, while removing A leaves B current.
    if (m_currentView && same(m_currentView))
        m_currentView = nullptr;
    m_openViews.erase(std::remove_if(m_openViews.begin(), m_openViews.end(), same), m_openViews.end());
}

void KivVstController::editorDestroyed(EditorView* view)
{
    // Covers a view destroyed without a removal first; after a removal nothing matches and the
    // call changes nothing.
    editorRemoved(view);
}

tresult KivVstController::getMidiControllerAssignment(
    int32 busIndex, int16 channel, CtrlNumber midiControllerNumber, ParamID& id)
{
    // The map belongs to the controller, so this needs neither a processor nor an instance.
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
    // The holder says whether an editor could be built, so the question itself builds none.
    if (kivPlugin::IEditorHolder* const holder = editorHolder())
        return holder->canBuildEditor();
    return editor() != nullptr;
}
