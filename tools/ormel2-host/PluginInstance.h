#pragma once

// One processor with its controller, driven the way a host drives them:
// create and initialise the component, create and initialise its controller
// under the same host context, connect the two, hand over the component
// state, set up processing, run blocks and take it all down in reverse.

#include "HostObjects.h"
#include "Module.h"
#include "ProcessLists.h"

#include "platform/vst3/Interfaces.h"

#include <string>
#include <vector>

namespace ormel2host {

class PluginInstance {
public:
    // The module must outlive the instance. Without a context the instance
    // makes its own (with no run loop).
    explicit PluginInstance(const Module& module, vst3::IPtr<HostApplication> context = {});
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;
    ~PluginInstance();

    // The steps of open, for callers that need another order; each answers the module's result.
    tresult createComponent(const char* processorCid);
    tresult initializeComponent();
    // The class the component names, or the component itself when it is also the controller.
    tresult createController();
    tresult initializeController();
    tresult connect();
    tresult setComponentHandler();
    // Component getState into the controller's setComponentState.
    tresult transferState();

    // All steps in the usual order; false with a message at the first failure.
    bool open(const char* processorCid, std::string& error);
    // setupProcessing, setActive(true), setProcessing(true); buffers follow the buses.
    bool start(
        vst3::SampleRate sampleRate, int32 maxSamplesPerBlock, std::string& error, int32 processMode = vst3::kRealtime);
    // Everything back down, in reverse; safe after any step.
    void close();

    tresult setupProcessing(vst3::SampleRate sampleRate, int32 maxSamplesPerBlock, int32 processMode = vst3::kRealtime,
        int32 sampleSize = vst3::kSample32);
    tresult setActive(bool active);
    tresult setProcessing(bool processing);

    // Fills the process data for a block of numSamples (0: a parameter flush)
    // with the pending input events and changes and the transport; callers may
    // change it before processBlock.
    vst3::ProcessData& prepareBlock(int32 numSamples);
    // Runs the prepared block, then clears the inputs and moves the transport on.
    tresult processBlock();
    tresult process(int32 numSamples);

    EventList& inputEvents() { return m_inputEvents; }
    ParameterChanges& inputChanges() { return m_inputChanges; }
    EventList& outputEvents() { return m_outputEvents; }
    ParameterChanges& outputChanges() { return m_outputChanges; }
    // 120 BPM, 4/4, stopped; moved on after each block while playing.
    vst3::ProcessContext& context() { return m_processContext; }
    void setPlaying(bool playing);

    int32 inputBusCount() const { return static_cast<int32>(m_inputs.size()); }
    int32 outputBusCount() const { return static_cast<int32>(m_outputs.size()); }
    int32 channelCount(vst3::BusDirection dir, int32 bus) const;
    // Null for a bad bus or channel.
    float* input(int32 bus, int32 channel);
    float* output(int32 bus, int32 channel);

    vst3::IComponent* component() const { return m_component.get(); }
    vst3::IAudioProcessor* processor() const { return m_processor.get(); }
    vst3::IEditController* controller() const { return m_controller.get(); }
    HostApplication& hostContext() const { return *m_hostContext; }
    ComponentHandler& handler() const { return *m_handler; }

    // State through a memory stream.
    std::vector<char> getComponentState() const;
    tresult setComponentState(const std::vector<char>& bytes) const;
    std::vector<char> getControllerState() const;
    tresult setControllerState(const std::vector<char>& bytes) const;

private:
    struct Bus {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
    };

    void allocateBuffers(int32 samples);
    void advanceTransport(int32 numSamples);

    const Module& m_module;
    vst3::IPtr<HostApplication> m_hostContext;
    vst3::IPtr<ComponentHandler> m_handler;
    vst3::IPtr<vst3::IComponent> m_component;
    vst3::IPtr<vst3::IAudioProcessor> m_processor;
    vst3::IPtr<vst3::IEditController> m_controller;
    bool m_componentInitialized = false;
    bool m_controllerInitialized = false;
    bool m_controllerIsComponent = false;
    bool m_connected = false;
    bool m_active = false;
    bool m_processing = false;

    vst3::ProcessSetup m_setup{};
    int32 m_bufferSamples = 0;
    std::vector<Bus> m_inputs;
    std::vector<Bus> m_outputs;
    std::vector<vst3::AudioBusBuffers> m_inputBuffers;
    std::vector<vst3::AudioBusBuffers> m_outputBuffers;
    EventList m_inputEvents;
    EventList m_outputEvents;
    ParameterChanges m_inputChanges;
    ParameterChanges m_outputChanges;
    vst3::ProcessContext m_processContext{};
    vst3::ProcessData m_data{};
};

} // namespace ormel2host
