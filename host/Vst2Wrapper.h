#pragma once

#include "host/Vst2Lists.h"
#include "platform/vst2/AEffect.h"
#include "platform/vst2/Records.h"
#include "platform/vst3/Controller.h"
#include "platform/vst3/FObject.h"
#include "platform/vst3/Host.h"
#include "platform/vst3/Messages.h"
#include "platform/vst3/Processor.h"
#include "platform/vst3/RunLoop.h"
#include "platform/vst3/View.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Runs a VST3 processor and its edit controller as a VST2 effect: it owns
// the effect record, turns the host's dispatcher calls, parameters, events,
// time information and audio into VST3 calls, and is the host of both sides
// (their context, component handler, plug frame and run loop).
//
// Threads. The thread that made the wrapper is the user-interface thread.
// setParameter, effSetProgram and effProcessEvents may come on the audio
// thread: parameter values wait in one lock-free slot per parameter (the
// newest value wins) until the next block takes them for the processor and
// the user-interface thread (effEditIdle, chunk and suspend calls) for the
// controller; a value set on the user-interface thread reaches the
// controller at once. getParameter and effGetParamDisplay see a waiting value.
// The run loop's timers and descriptors are served from effEditIdle.
//
// The processor side is what the VST2 host sees: the main audio buses' channels,
// 32-bit samples, the first event input bus. Parameters are the controller's
// in its order, except program-change, bypass, read-only and hidden ones;
// the VST2 index is the position among those. State travels as one chunk:
// two 64-bit little-endian lengths, then the component's and the controller's
// state.
class Vst2Wrapper : public vst3::FObject,
                    public vst3::IHostApplication,
                    public vst3::IComponentHandler,
                    public vst3::IUnitHandler,
                    public vst3::IPlugFrame,
                    public vst3::Linux::IRunLoop {
public:
    // What the factory says of the processor's class.
    struct ClassDescription {
        vst3::TUID processorCid = {};
        std::string name;
        std::string vendor;
        std::string subCategories;
        vst2::int32 vendorVersion = 0;
    };

    static constexpr vst2::int32 kMaxEvents = 2048;
    static constexpr vst2::int32 kDefaultBlockSize = 1024;
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr std::size_t kChunkHeaderSize = 16;

    // The record of a wrapper (its object field), or null.
    static Vst2Wrapper* fromEffect(vst2::AEffect* effect);

    vst2::AEffect* effect() { return &m_effect; }

    // Initialises both sides as a host would and fills the record; false
    // when the processor or the controller refuses (the caller then releases
    // the wrapper, which takes everything down).
    bool init();

    vst3::tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    // The host callback, or 0 without one.
    vst2::intptr callHost(
        vst2::int32 opcode, vst2::int32 index = 0, vst2::intptr value = 0, void* ptr = nullptr, float opt = 0.0f);

    // IHostApplication: the host's product name; messages and attribute lists.
    vst3::tresult getName(vst3::String128 name) override;
    vst3::tresult createInstance(vst3::TUID cid, vst3::TUID createdIid, void** obj) override;

    // IComponentHandler: edits become host automation (for parameters the
    // host sees) and reach the processor; restarts re-read what they name.
    vst3::tresult beginEdit(vst3::ParamID id) override;
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult endEdit(vst3::ParamID id) override;
    vst3::tresult restartComponent(vst3::int32 flags) override;

    // IUnitHandler: a changed program list changes numPrograms.
    vst3::tresult notifyUnitSelection(vst3::UnitID unitId) override;
    vst3::tresult notifyProgramListChange(vst3::ProgramListID listId, vst3::int32 programIndex) override;

    // IPlugFrame: a new size goes to the host first.
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

    // Linux::IRunLoop, served from effEditIdle.
    vst3::tresult registerEventHandler(vst3::Linux::IEventHandler* handler, vst3::Linux::FileDescriptor fd) override;
    vst3::tresult unregisterEventHandler(vst3::Linux::IEventHandler* handler) override;
    vst3::tresult registerTimer(vst3::Linux::ITimerHandler* handler, vst3::Linux::TimerInterval milliseconds) override;
    vst3::tresult unregisterTimer(vst3::Linux::ITimerHandler* handler) override;

    // What the host sees; -1 for an id it does not see.
    vst2::int32 indexOfParameter(vst3::ParamID id) const;
    vst2::int32 currentProgram() const { return m_currentProgram.load(std::memory_order_relaxed); }

protected:
    // Takes a reference to each side (the controller may be the processor).
    Vst2Wrapper(vst3::IAudioProcessor* processor, vst3::IEditController* controller, vst2::HostCallback callback,
        vst2::int32 uniqueId, ClassDescription description);
    ~Vst2Wrapper() override;

    vst2::intptr dispatch(vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr, float opt);
    // effCanDo, vendor-specific calls and program changes as a VST3 host
    // would answer them; subclasses add their own.
    virtual vst2::int32 canDo(const char* text);
    virtual vst2::intptr vendorSpecific(vst2::int32 index, vst2::intptr value, void* ptr, float opt);
    virtual void setProgram(vst2::int32 program);
    // Whether to offer an editor: a view named "editor" comes back.
    virtual bool hasEditor();
    virtual vst3::tresult restoreComponentState(vst3::IBStream* state, bool isPreset);
    // The properties of a host parameter from its VST3 info.
    virtual bool fillParameterProperties(vst2::int32 index, vst2::VstParameterProperties& properties);

    // Through the program-change parameter of the root unit: false when
    // there is none or the program is beyond its steps.
    bool setProgramThroughParameter(vst2::int32 program);
    void setCurrentProgramNumber(vst2::int32 program) { m_currentProgram.store(program, std::memory_order_relaxed); }
    // The name of program p of the first program list, UTF-8; empty when none.
    std::string programName(vst2::int32 program);

    vst3::IComponent* component() const { return m_component.get(); }
    vst3::IAudioProcessor* processor() const { return m_processor.get(); }
    vst3::IEditController* controller() const { return m_controller.get(); }
    vst3::IPlugView* view() const { return m_view.get(); }
    bool hasEventInput() const { return m_eventInputChannels > 0; }
    bool hasEventOutput() const { return m_eventOutputChannels > 0; }

private:
    struct ExportedParameter {
        vst3::ParamID id;
        vst2::int32 vst3Index;
        vst2::int32 flags;
        vst2::int32 stepCount;
    };
    struct Timer {
        vst3::IPtr<vst3::Linux::ITimerHandler> handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };
    struct EventHandler {
        vst3::IPtr<vst3::Linux::IEventHandler> handler;
        vst3::Linux::FileDescriptor fd;
    };

    static vst2::intptr dispatcherProc(
        vst2::AEffect* effect, vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr, float opt);
    static void processProc(vst2::AEffect* effect, float** inputs, float** outputs, vst2::int32 frames);
    static void processReplacingProc(vst2::AEffect* effect, float** inputs, float** outputs, vst2::int32 frames);
    static void processDoubleProc(vst2::AEffect* effect, double** inputs, double** outputs, vst2::int32 frames);
    static void setParameterProc(vst2::AEffect* effect, vst2::int32 index, float value);
    static float getParameterProc(vst2::AEffect* effect, vst2::int32 index);

    // Dispatcher groups; each answers whether it knew the opcode.
    bool dispatchSetup(
        vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr, float opt, vst2::intptr& answer);
    bool dispatchParameters(
        vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr, float opt, vst2::intptr& answer);
    bool dispatchPrograms(vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr, vst2::intptr& answer);
    bool dispatchEditor(
        vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr, float opt, vst2::intptr& answer);
    bool dispatchInformation(
        vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr, float opt, vst2::intptr& answer);

    void close();
    void readBuses();
    void readParameters();
    void readMidiMapping();
    void readProgramCount();
    void readLatency();

    // Parameters.
    bool isUiThread() const { return std::this_thread::get_id() == m_uiThread; }
    void setParameter(vst2::int32 index, float value);
    float getParameter(vst2::int32 index);
    // Slot s holds host parameter s; the two after them the program-change
    // and bypass parameters.
    void queue(int slot, float value, bool forController);
    vst3::ParamID slotId(int slot) const;
    // The VST3 info of host parameter index; false when the controller lost it.
    bool infoOf(vst2::int32 index, vst3::ParameterInfo& info);
    bool isQueued(int slot) const;
    // Hands the waiting values to the controller (user-interface thread).
    void flushToController();
    void dropQueued();
    // The parameter text (a waiting value first), UTF-8.
    std::string parameterDisplay(vst2::int32 index);
    vst2::intptr string2Parameter(vst2::int32 index, const char* text);

    // State.
    vst2::intptr getChunk(void** data);
    vst2::intptr setChunk(const void* data, vst2::intptr size, bool isPreset);

    // Processing.
    void resume();
    void suspend();
    void setupProcessing();
    void setProcessing(bool processing);
    void processEvents(const vst2::VstEvents* events);
    void addMidiEvent(const vst2::VstMidiEvent& midi);
    void addSysExEvent(const vst2::VstMidiSysexEvent& sysex);
    void processReplacing(float** inputs, float** outputs, vst2::int32 frames);
    void accumulate(float** inputs, float** outputs, vst2::int32 frames);
    void fillTimeContext(vst3::ProcessData& data);
    void takeQueuedForProcessor();
    vst2::int32 processLevelMode();

    // Pins and speakers.
    vst2::intptr pinProperties(vst3::BusDirection direction, vst2::int32 pin, vst2::VstPinProperties* properties);
    vst2::intptr getSpeakerArrangement(vst2::VstSpeakerArrangement** inputs, vst2::VstSpeakerArrangement** outputs);
    vst2::intptr setSpeakerArrangement(
        const vst2::VstSpeakerArrangement* inputs, const vst2::VstSpeakerArrangement* outputs);
    vst2::int32 offlineAnswer();
    vst2::int32 plugCategory() const;

    // Editor and run loop.
    bool ensureView();
    void closeView();
    vst2::intptr editGetRect(vst2::ERect** rect);
    vst2::intptr editOpen(void* parent);
    vst2::intptr editKey(bool down, vst2::int32 character, vst2::intptr virtualKey, float modifiers);
    void serveRunLoop();

    vst2::AEffect m_effect{};
    vst2::HostCallback m_callback;
    ClassDescription m_description;
    std::thread::id m_uiThread;

    vst3::IPtr<vst3::IAudioProcessor> m_processor;
    vst3::IPtr<vst3::IComponent> m_component;
    vst3::IPtr<vst3::IEditController> m_controller;
    vst3::IPtr<vst3::IUnitInfo> m_units;
    vst3::IPtr<vst3::IConnectionPoint> m_componentConnection;
    vst3::IPtr<vst3::IConnectionPoint> m_controllerConnection;
    bool m_componentInitialized = false;
    bool m_controllerInitialized = false;
    bool m_closed = false;
    // The processor is its own controller.
    bool m_singleComponent = false;

    // Parameters the host sees, by VST2 index; (id, index) sorted by id.
    std::vector<ExportedParameter> m_exported;
    std::vector<std::pair<vst3::ParamID, vst2::int32>> m_indexById;
    vst3::ParamID m_programChangeId = vst3::kNoParamId;
    vst2::int32 m_programChangeSteps = 0;
    vst3::ParamID m_bypassId = vst3::kNoParamId;
    int m_slotCount = 0;
    std::unique_ptr<std::atomic<float>[]> m_slotValue;
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_forProcessor;
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_forController;
    int m_slotWords = 0;
    // The parameter of each MIDI channel and controller number (0-127, 128
    // channel pressure, 129 pitch bend) of event bus 0, kNoParamId when none.
    std::unique_ptr<std::atomic<vst3::ParamID>[]> m_midiMap;

    std::atomic<vst2::int32> m_currentProgram{0};
    std::vector<char> m_chunk;

    // Buses: the channels of the main audio buses, in bus order.
    struct BusLayout {
        std::vector<vst3::int32> channels; // per bus; 0 for a bus the host does not see
        std::vector<std::u16string> names;
        std::vector<vst3::SpeakerArrangement> arrangements;
        vst3::int32 total = 0;
    };
    BusLayout m_inputLayout;
    BusLayout m_outputLayout;
    vst3::int32 m_eventInputChannels = 0;
    vst3::int32 m_eventOutputChannels = 0;
    vst2::VstSpeakerArrangement m_inputArrangement{};
    vst2::VstSpeakerArrangement m_outputArrangement{};

    // Processing setup and state.
    double m_sampleRate = kDefaultSampleRate;
    vst2::int32 m_blockSize = kDefaultBlockSize;
    vst2::int32 m_processMode = 0;
    bool m_active = false;
    std::atomic<bool> m_processing{false};
    vst2::int32 m_timeRequest = 0;

    // One block's VST3 records, made room for once.
    std::vector<vst3::AudioBusBuffers> m_inputBuses;
    std::vector<vst3::AudioBusBuffers> m_outputBuses;
    std::vector<float*> m_inputPointers;
    std::vector<float*> m_outputPointers;
    kivvst::Vst2EventList m_events;
    kivvst::Vst2ParameterChanges m_changes;
    vst3::ProcessContext m_context{};
    // The accumulating process renders here first.
    std::vector<std::vector<float>> m_accumulateBuffers;
    std::vector<float*> m_accumulatePointers;
    std::vector<float*> m_accumulateInputs;

    // Editor.
    vst3::IPtr<vst3::IPlugView> m_view;
    bool m_viewAttached = false;
    vst2::ERect m_rect{};
    vst3::ViewRect m_viewSize{};

    std::vector<Timer> m_timers;
    std::vector<EventHandler> m_eventHandlers;
};
