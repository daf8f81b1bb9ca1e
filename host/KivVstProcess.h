#pragma once

#include "host/HostEditQueue.h"
#include "host/HostParameters.h"
#include "host/KivVstInterfaces.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "parameters/kzDSP.h"
#include "platform/vst2/AEffect.h"
#include "platform/vst3/AudioEffect.h"
#include "platform/vst3/Controller.h"
#include "platform/vst3/Events.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace kivPlugin {
class CPlugin;
} // namespace kivPlugin

class KivVstController;

// The instrument's VST3 audio processor and, at the same time, the host
// adapter of the plug-in instance it creates: the parent of the root DSP
// (node "KivVSTProcess"), the instance's automation interface (ids 2 and
// 1003) and the owner of the instance's 40 ms idle tick.
//
// It finds its controller through its connection point: connect sends the
// controller a message with this processor's key. Without a connection it
// falls back to the controller registered under the same host context.
//
// Threads: process and the changes that the MIDI assignments report from it
// run on the audio thread; everything else on the host's user-interface
// thread, with processing stopped around initialize and terminate. The host's
// component handler is only called on the user-interface thread: edits that
// arrive on another thread wait in a HostEditQueue for the next idle tick.
class KivVstProcess : public kzDSP_Parent,
                      public kivPlugin::CExternalInterfaceAdapter,
                      public kivPlugin::IAutomationInterface,
                      public vst3::AudioEffect,
                      public KivVST2Interface {
public:
    static constexpr int kMaxBlockSize = 1536;
    static constexpr int kSplitBlockSize = 1024;
    static constexpr int kScratchSamples = 4096;
    static constexpr int kMaxAuxOutputs = 44;
    static constexpr int kIdleMilliseconds = 40;
    static constexpr vst3::ParamID kMidiMappingParamIdBase = kivvst::kMidiControllerParamBase;
    static constexpr int kMidiMappingSlotsPerChannel = kivvst::kMidiSlotsPerChannel;
    static constexpr int kMidiMappingParamCount = kivvst::kMidiControllerParamCount;
    static constexpr int kNoOffset = 999999999;

    // The factory's creator: a new processor's IAudioProcessor.
    static vst3::FUnknown* createInstance(void* context = nullptr);

    KivVstProcess();

    // A second initialize, before or after a failed one, is refused at once.
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;

    // Connects, then tells the other side this processor's key.
    vst3::tresult connect(vst3::IConnectionPoint* other) override;

    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
        vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
    vst3::uint32 getLatencySamples() override;
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult process(vst3::ProcessData& data) override;
    vst3::uint32 getTailSamples() override;

    // The host state record (PluginStateChunk.h): the published restore is
    // no preset; the VST2 adapter restores with the preset flag.
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;
    vst3::tresult setState(vst3::IBStream* state, bool isPreset);
    // Tempo, time signature, bar and musical position, transport.
    vst3::uint32 getProcessContextRequirements() override;

    // Parent interface: nothing is taken from the DSP side.
    bool setData(std::uint32_t id, const void* data, int size) override;
    // A DSP-side change (a moved MIDI controller, possibly on the audio
    // thread): set on the DSP, and reported to the host, once, when the
    // parameter is a host parameter that may be automated.
    void parameterChanged(kivPlugin::IDSPInterface* dsp, long index, float value) override;

    // Automation interface: editor gestures become host edits (at the next
    // idle tick when they come from another thread than the user interface's).
    void beginEdit(long hostIndex) override;
    void performEdit(long hostIndex, float value) override;
    void endEdit(long hostIndex) override;
    void programChanged(const char* name) override;
    void programNamesChanged() override;

    // The VST2 adapter's answers: "hasQelExtensions" and a 'Qel!' call with
    // opt 1 are the handshake; anything else is the DSP's (which answers 0).
    int canDo(const char* text) override;
    std::intptr_t vendorSpecific(vst3::int32 opcode, std::intptr_t value, void* ptr, float opt) override;
    // What the VST2 adapter gives the processor: its host and its record.
    void setVst2HostCallback(vst2::HostCallback callback) { m_vst2HostCallback = callback; }
    void setVst2Effect(vst2::AEffect* effect) { m_vst2Effect = effect; }
    vst2::HostCallback vst2HostCallback() const { return m_vst2HostCallback; }
    vst2::AEffect* vst2Effect() const { return m_vst2Effect; }

    // The instance, null outside initialize .. terminate.
    kivPlugin::CPlugin* instance() const { return m_instance; }
    vst3::FUnknown* hostContext() const { return m_context.get(); }
    // Unique in the process, for the pairing message.
    std::uint64_t pairingKey() const { return m_pairingKey; }
    static KivVstProcess* findByPairingKey(std::uint64_t key);
    // The controller's side of the pairing.
    void pairController(KivVstController* controller);
    void unpairController(KivVstController* controller);
    // The paired controller, else the one registered under this processor's
    // context that no other processor claimed; null when none. Read on the
    // audio thread: kept up to date by refreshAllControllers.
    KivVstController* controller() const { return m_controller.load(std::memory_order_acquire); }
    // After any change of pairings or of the controller registry.
    static void refreshAllControllers();
    // That controller's component handler, or null.
    vst3::IComponentHandler* componentHandler() const;

    // 0 when no timer runs.
    std::uintptr_t timerId() const { return m_timerId; }
    int hostParameterCount() const { return m_hostParameterCount; }
    bool effectMode() const { return m_effectMode; }

    // Hands the host the edits that waited for it, then runs the instance's
    // idle and its guiIdle.
    void idleTick();
    // Edits made off the user-interface thread that the next idle tick sends.
    const kivvst::HostEditQueue& hostEdits() const { return m_hostEdits; }

protected:
    ~KivVstProcess() override;

private:
    struct Channels;

    void teardown();
    void refreshController();
    // An edit for the host: on the user-interface thread outside process
    // sent at once (after those that wait), else queued for the next idle
    // tick. Any thread.
    void toHost(kivvst::HostEditQueue::Kind kind, long index, double value = 0.0);
    // User-interface thread.
    void sendQueuedEdits();
    void sendToHost(const kivvst::HostEditQueue::Edit& edit);
    bool reportsToHost(int index) const;
    void addBuses(kivPlugin::IShellPluginInfoInterface* info);
    void sendPairingMessage();

    // Audio thread.
    void updateStreamInfo(vst3::ProcessContext* context);
    void prepareChannels(vst3::ProcessData& data, Channels& channels);
    void beginQueues(vst3::IParameterChanges* changes);
    int nextProcessEvent(vst3::IEventList* events, int& queue, vst3::ParamID& id, float& value, int& kind);
    void advanceQueue(vst3::IParameterChanges* changes, int queue);
    // Moves the queue at the heap's top on to its next point.
    void takeQueuePoint(vst3::IParameterChanges* changes);
    bool queueBefore(int a, int b) const;
    void siftDown(int at);
    void deliverEvent(const vst3::Event& event);
    void deliverParameter(vst3::ParamID id, float value);
    void sendMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void markSilentChannels(vst3::ProcessData& data, int frames);
    void renderSegment(Channels& channels, int frames);
    void collectMidiOutput(vst3::IEventList* outputEvents, int frames);

    vst3::IPtr<vst3::FUnknown> m_context;
    kivPlugin::IMIDIInterface* m_midiInput = nullptr;
    kivPlugin::IStreamInfoInterface* m_streamInfo = nullptr;
    kivPlugin::IDSPInterface* m_dsp = nullptr;
    kivPlugin::IShellGUIInterface* m_editor = nullptr;
    int m_outputBusCount = 0;
    int m_mainOutputChannels = 0;
    int m_auxOutputCount = 0;
    bool m_playing = false;
    double m_lastTempo = 0.0;
    double m_lastBarLength = 0.0;
    // Input copy left, input copy right, spare output: kScratchSamples each.
    std::unique_ptr<float[]> m_scratch;
    // Per parameter queue of the block: read position, the offset of the
    // point there (kNoOffset when none is left) with its value, and the
    // parameter id.
    // Sized once in initialize; queues beyond it are not read.
    std::unique_ptr<vst3::int32[]> m_queueCursor;
    std::unique_ptr<vst3::int32[]> m_queueNext;
    std::unique_ptr<vst3::ParamValue[]> m_queueValue;
    std::unique_ptr<vst3::ParamID[]> m_queueId;
    // The queues with points left, earliest first (see beginQueues).
    std::unique_ptr<int[]> m_heap;
    int m_heapSize = 0;
    int m_queueCapacity = 0;
    int m_queueCount = 0;
    // The event list's next event, read once.
    vst3::int32 m_eventIndex = 0;
    vst3::int32 m_eventCount = 0;
    bool m_eventRead = false;
    vst3::Event m_event{};
    int m_hostParameterCount = 0;
    kivPlugin::CPlugin* m_instance = nullptr;
    bool m_effectMode = false;
    std::uintptr_t m_timerId = 0;
    vst2::HostCallback m_vst2HostCallback = nullptr;
    vst2::AEffect* m_vst2Effect = nullptr;

    bool m_initialized = false;
    bool m_holdsInitObject = false;
    std::uint64_t m_pairingKey;
    bool m_pairingSent = false;
    KivVstController* m_pairedController = nullptr;
    std::atomic<KivVstController*> m_controller{nullptr};

    // The thread that initialised the processor: the host's user-interface
    // thread; and the thread inside process, if any.
    std::thread::id m_uiThread;
    std::atomic<std::thread::id> m_processThread{};
    kivvst::HostEditQueue m_hostEdits;
    // Per host parameter, whether a DSP-side change of it reaches the host
    // (the row is automatable); made in initialize, read on any thread.
    std::unique_ptr<bool[]> m_reportsToHost;
};
