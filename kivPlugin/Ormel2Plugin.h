#pragma once

#include "kivPlugin/CSolvanePlugin.h"
#include "kivPlugin/contracts/EditorServices.h"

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
// it is missing), when a widget application exists. Everything runs on the host's user-interface thread, except
// that the audio thread reaches the Router, the root DSP and the assignment
// table directly.
class Ormel2Plugin : public CSolvanePlugin, public kivPlugin::IPostInitInterface, public kivPlugin::IPluginChunks {
public:
    explicit Ormel2Plugin(kivPlugin::CExternalInterfaceAdapter* adapter);
    // The editor goes first, while the DSP side it binds to still exists.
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

    Router* router() const { return m_router; }
    Ormel2GUI* editor() const { return m_editor; }
    Ormel2Controller* controller() const { return m_controller; }
    kzDSP* rootDsp() const { return m_rootDsp; }

private:
    void buildDspSide();
    void buildEditor();

    Router* m_router = nullptr; // released through its DSP interface
    Ormel2GUI* m_editor = nullptr; // released through its editor interface
    Ormel2Controller* m_controller = nullptr;
    kzDSP* m_rootDsp = nullptr; // owned by the Router
    bool m_building = false;
};
