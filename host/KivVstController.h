#pragma once

#include "host/HostParameters.h"
#include "host/KivVstInterfaces.h"
#include "host/PluginStateChunk.h"
#include "platform/vst3/EditController.h"
#include "platform/vst3/FObject.h"

#include <cstdint>
#include <vector>

namespace kivPlugin {
class CPlugin;
class IEditorHolder;
} // namespace kivPlugin

class KivVstProcess;
class KivVstView;

// The program list a controller holds when the instance offers no programs
// or the host wants none: the one program "default".
class KivVstProgramList : public vst3::ProgramList {
public:
    using ProgramList::ProgramList;
};

// The instrument's VST3 edit controller. It shares the plug-in instance of
// its processor: the one whose key arrived through the connection point,
// else the instance registered under its host context. Nothing is cached:
// each call looks the processor up, so nothing dangles once it is gone.
//
// Towards the host it shows the instrument's parameters and the 2080
// MIDI-controller parameters (HostParameters.h), maps the host's MIDI
// controllers onto those, converts values to text, passes host edits to the
// DSP and the editor and carries the complete state.
class KivVstController : public vst3::EditControllerEx1,
                         public vst3::IMidiMapping,
                         public IVstParameterProperties,
                         public IVstProgramChange,
                         public IVstPostInit,
                         public IVstGetProgramName,
                         public IKivVstHasEditor {
public:
    vst3::tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    // The factory's creator: a new controller's IEditController.
    static vst3::FUnknown* createInstance(void* context = nullptr);

    KivVstController();

    // Finds the instance: the paired processor's, else the context's, else
    // that of the most recent processor's context; registers under the
    // context it chose. kResultFalse when no instance is there yet: the call
    // is repeated when the processor initialises or pairs. A repeated call
    // refreshes the registration and answers kResultFalse, as the base does.
    // Whatever the controller builds from the instance (parameters, units,
    // the program list) belongs after the base's initialize has succeeded.
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;
    // Takes the pairing message of a processor; anything else goes to the base.
    vst3::tresult notify(vst3::IMessage* message) override;

    // The state as the processor writes it; the controller's reader applies
    // the blocks and values and drops the editor block.
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;
    // The controller's own state carries everything: nothing to do.
    vst3::tresult setComponentState(vst3::IBStream* state) override;

    vst3::tresult getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override;
    vst3::tresult getParamStringByValue(
        vst3::ParamID id, vst3::ParamValue valueNormalized, vst3::String128 string) override;
    // An instrument parameter's text through its row's type; a row without a
    // type and the MIDI-controller parameters as the base reads them (a
    // number, the normalised value).
    vst3::tresult getParamValueByString(
        vst3::ParamID id, vst3::TChar* string, vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    // A view of the editor for "editor", when there is an editor and a
    // display to show it on; null otherwise (a headless application).
    vst3::IPlugView* createView(vst3::FIDString name) override;
    // The views the host attached and has not removed, the last one current.
    void editorAttached(vst3::EditorView* view) override;
    void editorRemoved(vst3::EditorView* view) override;
    void editorDestroyed(vst3::EditorView* view) override;

    vst3::tresult getMidiControllerAssignment(
        vst3::int32 busIndex, vst3::int16 channel, vst3::CtrlNumber midiControllerNumber, vst3::ParamID& id) override;

    // Nothing in the instance offers parameter properties: kResultFalse.
    vst3::tresult getParameterProperties(vst3::int32 index, vst2::VstParameterProperties* properties) override;
    // The instance's program change, for hosts that want program lists.
    bool setProgram(vst3::int32 program) override;
    bool postInit() override { return true; }
    // The instance's name of program (-1: the current one) in at most *size
    // bytes, terminated; nothing is written when *size is 0 or the instance
    // has no programs.
    using EditControllerEx1::getProgramName;
    void getProgramName(vst3::int32 program, char* name, vst3::uint32* size, bool large, bool fullName) override;
    bool hasEditor() override;

    // True when the host context says it is of host type 0 or 4.
    bool hostWantsProgramLists();
    // Program list 1 of the root unit: for a host that wants program lists
    // the instance's program names (when it has programs), else the one
    // program "default". A host that wants program lists hears that every
    // program of the list changed (when it has set a component handler).
    void rebuildProgramList();
    // Program 0 takes the instance's name (UTF-8); nothing is told to the host.
    void setCurrentProgramName(const char* name);

    // The context under which the controller found its instance.
    vst3::FUnknown* chosenContext() const { return m_chosenContext; }
    // The paired processor while it lives, else the newest one initialised
    // under the chosen context; null when there is none.
    KivVstProcess* processor() const;
    kivPlugin::CPlugin* instance() const;
    bool isPaired() const { return m_processorKey != 0; }
    // The instance's DSP interface (1002), asked at each call.
    kivPlugin::IDSPInterface* dsp() const;
    // The editor when built; editorState: where its saved state goes (see
    // IEditorHolder). Neither builds the editor.
    kivPlugin::IShellGUIInterface* editor() const;
    kivPlugin::IShellGUIInterface* editorState() const;
    kivPlugin::IEditorHolder* editorHolder() const;
    KivVstView* currentView() const { return m_currentView; }
    const std::vector<KivVstView*>& openViews() const { return m_openViews; }

protected:
    ~KivVstController() override;

private:
    void unpair();
    // After the base took the context: the root unit, the program list and
    // the parameters.
    void buildHostSide();
    PluginStateChunk::Parties stateParties() const;

    vst3::FUnknown* m_chosenContext = nullptr;
    // The context of an initialize that found no instance.
    vst3::IPtr<vst3::FUnknown> m_pendingContext;
    std::uint64_t m_processorKey = 0;
    kivvst::MidiControllerMap m_midiMap;
    // The views are the host's; each tells the controller when it goes.
    std::vector<KivVstView*> m_openViews;
    KivVstView* m_currentView = nullptr;
};
