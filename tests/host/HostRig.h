#pragma once

// What the host-binding tests share: processors made in this process the way
// the factory makes them, one host block with its buffers and lists, and
// per-user settings and Program Files isolated in a temporary folder.

#include "host/KivVstController.h"
#include "host/KivVstInterfaces.h"
#include "host/KivVstProcess.h"
#include "ormel2-host/HostObjects.h"
#include "ormel2-host/ProcessLists.h"
#include "tools/common/TempDir.h"

#include "platform/vst3/Interfaces.h"

#include <optional>
#include <string>
#include <vector>

namespace hosttest {

using vst3::IPtr;

// A host context that names its host type, as the VST2 adapter does.
class TypedHost : public ormel2host::HostApplication, public IVstHostType {
public:
    explicit TypedHost(vst3::int32 type)
        : m_type(type)
    { }

    vst3::tresult queryInterface(const vst3::TUID queriedIid, void** obj) override
    {
        if (obj && vst3::offerInterface<IVstHostType>(this, queriedIid, obj))
            return vst3::kResultOk;
        return HostApplication::queryInterface(queriedIid, obj);
    }
    VST3_REFCOUNT_METHODS

    vst3::int32 getHostType() override { return m_type; }

private:
    vst3::int32 m_type;
};

// A processor of this process, with the host objects it was given.
class Processor {
public:
    // A run loop in the context unless runLoop is false.
    explicit Processor(bool runLoop = true);
    // Shares another's host context, as hosts do.
    explicit Processor(IPtr<ormel2host::HostApplication> context);
    ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    vst3::tresult initialize();
    vst3::tresult terminate();
    // setupProcessing at rate with blocks of up to maxBlock frames.
    vst3::tresult setup(double rate = 44100.0, vst3::int32 maxBlock = 4096, vst3::int32 mode = vst3::kRealtime);

    KivVstProcess& get() const { return *m_raw; }
    vst3::IComponent* component() const { return m_component.get(); }
    vst3::IAudioProcessor* audio() const { return m_processor.get(); }
    ormel2host::HostApplication& context() const { return *m_context; }
    IPtr<ormel2host::HostApplication> contextPtr() const { return m_context; }
    ormel2host::RunLoop* runLoop() const { return m_context->runLoop(); }

private:
    IPtr<ormel2host::HostApplication> m_context;
    IPtr<vst3::IComponent> m_component;
    IPtr<vst3::IAudioProcessor> m_processor;
    KivVstProcess* m_raw = nullptr;
    bool m_initialized = false;
};

// A controller of this process, made the way the factory makes it, with a
// component handler that records what it is told.
class Controller {
public:
    Controller();
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    vst3::tresult initialize(ormel2host::HostApplication& context);
    // Disconnects first, as hosts do: the two hold references to each other.
    void terminate();
    KivVstController& get() const { return *static_cast<KivVstController*>(m_controller.get()); }
    vst3::IEditController* controller() const { return m_controller.get(); }
    ormel2host::ComponentHandler& handler() const { return *m_handler; }

    // Both directions, as hosts connect them, then the component handler.
    void connect(Processor& processor);

private:
    IPtr<vst3::IEditController> m_controller;
    IPtr<ormel2host::ComponentHandler> m_handler;
    IPtr<vst3::IConnectionPoint> m_component;
};

// One process call's data: output bus 0 and input bus 0 with the channel
// counts asked for, the host's lists and a 4/4 context at 120 BPM.
class Block {
public:
    Block();

    ormel2host::EventList events;
    ormel2host::ParameterChanges changes;
    ormel2host::EventList outputEvents;
    vst3::ProcessContext context{};

    // Fills every input channel with its channel number + 1 + frame / 1e6.
    vst3::ProcessData& prepare(vst3::int32 frames, vst3::int32 inChannels = 2, vst3::int32 outChannels = 2);
    float* output(int channel) { return m_out[static_cast<std::size_t>(channel)].data(); }
    float* input(int channel) { return m_in[static_cast<std::size_t>(channel)].data(); }
    vst3::ProcessData& data() { return m_data; }

    void noteOn(vst3::int32 offset, vst3::int16 channel, vst3::int16 pitch, float velocity)
    {
        events.addNoteOn(offset, channel, pitch, velocity);
    }
    void point(vst3::ParamID id, vst3::int32 offset, double value) { changes.addPoint(id, offset, value); }

private:
    std::vector<std::vector<float>> m_out;
    std::vector<std::vector<float>> m_in;
    std::vector<float*> m_outPointers;
    std::vector<float*> m_inPointers;
    vst3::AudioBusBuffers m_outBus{};
    vst3::AudioBusBuffers m_inBus{};
    vst3::ProcessData m_data{};
};

// Per-user settings in a temporary folder, and the Program Files folder
// given (or unset) for as long as the object lives.
class IsolatedSettings {
public:
    explicit IsolatedSettings(std::optional<std::string> programFiles = std::nullopt);
    ~IsolatedSettings();
    IsolatedSettings(const IsolatedSettings&) = delete;
    IsolatedSettings& operator=(const IsolatedSettings&) = delete;

    const ormel2test::TempDir& folder() const { return m_folder; }
    // Stores the content folder as the missing-content page would.
    void setContent(const std::string& key, const std::string& folder);

private:
    ormel2test::TempDir m_folder;
    std::optional<std::string> m_previousProgramFiles;
    std::string m_previousSettingsPath;
};

// Writes the demo archive as folder/Ormel2.big.
void writeDemoContent(const std::string& folder);

} // namespace hosttest
