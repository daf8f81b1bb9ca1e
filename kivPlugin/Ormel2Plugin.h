#pragma once

#include "kivPlugin/CSolvanePlugin.h"
#include "kivPlugin/EditorStateKeeper.h"
#include "kivPlugin/contracts/EditorHolder.h"
#include "kivPlugin/contracts/EditorServices.h"

#include <memory>

class AssignmentFiles;

class Ormel2Controller;
class Ormel2GUI;
class Dispatcher;
class Router;
class kzDSP;

// The instrument's plug-in instance, made through "KIVPluginInstance". The
// first query of id 1002 builds the DSP side: the Router (1002) with the root
// DSP (4) behind it, the controller node (5 and 6) and the MIDI controller
// assignment table (3), filled with the root DSP's defaults.
// The first query of id 1005 builds the editor (and the DSP side first when
// it is missing), when a widget application exists; until then its saved
// state waits in a keeper (see IEditorHolder). The assignment files
// ("Last.kivMIDI") belong to the DSP side wherever a widget application
// exists, editor or not. Everything runs on the host's user-interface
// thread, except that the audio thread reaches the Router, the root DSP and
// the assignment table directly.
class Ormel2Plugin : public CSolvanePlugin,
                     public kivPlugin::IPostInitInterface,
                     public kivPlugin::IPluginChunks,
                     public kivPlugin::IEditorHolder {
public:
    explicit Ormel2Plugin(kivPlugin::CExternalInterfaceAdapter* adapter);
    // Writes the last assignments; the editor goes first, while the DSP
    // side it binds to still exists.
    ~Ormel2Plugin() override;

    kiv::CInterfaceComponent* queryInterface(const int& id) override;
    // Also hands the controller node the programs the host set off this thread.
    void idle() override;
    // The same chunks for the controller node's preset files.
    bool setChunk(std::uint32_t id, const void* data, int size) override
    {
        return CSolvanePlugin::setChunk(id, data, size);
    }
    void* getChunk(std::uint32_t id, int* size) override { return CSolvanePlugin::getChunk(id, size); }

    // Asks the controller node to load the preset "Default"; false before
    // the DSP side exists.
    bool postInit() override;

    kivPlugin::IShellGUIInterface* editorState() override { return &m_editorState; }
    kivPlugin::IShellGUIInterface* builtEditor() override;
    bool canBuildEditor() override;

    Router* router() const { return m_router; }
    Ormel2GUI* editor() const { return m_editor; }
    Ormel2Controller* controller() const { return m_controller; }
    kzDSP* rootDsp() const { return m_rootDsp; }

private:
    void buildDspSide();
    void buildEditor();
    void makeAssignmentFiles();

    Router* m_router = nullptr; // released through its DSP interface
    Ormel2GUI* m_editor = nullptr; // released through its editor interface
    Ormel2Controller* m_controller = nullptr;
    std::unique_ptr<AssignmentFiles> m_assignmentFiles;
    EditorStateKeeper m_editorState;
    kzDSP* m_rootDsp = nullptr; // owned by the Router
    bool m_building = false;
};
