// What the processor's process costs around the DSP: one 512-frame block
// with 64 note events and a point in each of the 148 host parameters'
// queues. "SilentDsp" replaces the instance by one whose DSP and MIDI input
// do nothing, so the figure is the host binding alone; "Instrument" runs the
// instrument's own instance (Router, MIDI assignments, root DSP) behind it.

#include "host/KivVstProcess.h"
#include "kiv/Component.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "kivPlugin/contracts/kzStreamInfo.h"
#include "ormel2-host/HostObjects.h"
#include "ormel2-host/ProcessLists.h"
#include "parameters/kzDSP.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vst3;

// Gives the host binding a full parameter table to work on, while process leaves the output
// buffers untouched.
class SilentDsp : public kiv::CInterfaceComponent, public kzDSP {
public:
    SilentDsp(kzDSP_Parent* parent, kzStreamInfo* info)
        : kzDSP(parent, info)
        , m_rows(181)
    {
        for (int i = 0; i < 181; ++i)
            m_rows[static_cast<std::size_t>(i)] = {i, "ROW", -1, 0.5f, "Row", nullptr, nullptr, 0, nullptr};
        // The first 148 of the 181 rows match the host parameters that runBlocks sends points for.
        // The table points into m_rows, so that vector must not be resized afterwards.
        setParameterTable(m_rows.data(), 148, 181);
    }
    void process(float**, float**, int, std::uint32_t*, int) override { }

private:
    std::vector<kzParameterDescriptor> m_rows;
};

class SilentMidi : public kiv::CInterfaceComponent, public kivPlugin::IMIDIInterface {
public:
    SilentMidi() { setId(kivPlugin::kMidiInputId); }
    bool receiveMidi(const MidiMessage* message, int, bool) override
    {
        // Using a field of the message keeps the read from being optimised away, though nothing
        // acts on it.
        benchmark::DoNotOptimize(message->data1);
        return true;
    }
    bool midiEvent(const MidiMessage*) override { return false; }
    void idle() override { }
    const MidiMessage* getMidiOutput(int, int, int*, int* size) override
    {
        *size = 0;
        return nullptr;
    }
};

// Owns its stream info, DSP and MIDI input as members and registers their addresses. release
// deletes the object, so it must come from new, as in createSilent.
class SilentPlugin : public kivPlugin::CPlugin {
public:
    // m_info is declared before m_dsp and is therefore constructed first, so the DSP receives a
    // live object. The dynamic_cast gives null if the adapter is not a kzDSP_Parent.
    explicit SilentPlugin(kivPlugin::CExternalInterfaceAdapter* adapter)
        : m_dsp(dynamic_cast<kzDSP_Parent*>(adapter), &m_info)
    {
        registerInterface(&m_info, kivPlugin::kStreamInfoId);
        registerInterface(&m_dsp, kivPlugin::kDspInterfaceId);
        registerInterface(&m_midi, kivPlugin::kMidiInputId);
    }
    // Drops the registered pointers while the members are alive; they are destroyed before the
    // base class destructor runs.
    ~SilentPlugin() override { clearInterfaces(); }
    void release() override { delete this; }
    void idle() override { }
    void guiIdle() override { }
    bool setChunk(std::uint32_t, const void*, int) override { return false; }
    void* getChunk(std::uint32_t, int*) override { return nullptr; }

private:
    kzStreamInfo m_info;
    SilentDsp m_dsp;
    SilentMidi m_midi;
};

kivPlugin::CPlugin* createSilent(kivPlugin::CExternalInterfaceAdapter* adapter)
{
    return new SilentPlugin(adapter);
}

void runBlocks(benchmark::State& state, bool silent)
{
    // A reference into the class map, so the assignment at the end restores the entry itself;
    // original is a copy taken before any replacement. Without that, a later instrument run in
    // this process would get the silent class.
    auto& creator = kiv::CFactoryRegistry::classMap(typeid(kivPlugin::PluginFactory).name())["KIVPluginInstance"];
    const auto original = creator;
    if (silent)
        kivPlugin::PluginFactory::registerClass("KIVPluginInstance", &createSilent);
    {
        // This scope releases the processor and component before the creator is put back.
        const auto context = makeObject<ormel2host::HostApplication>(makeObject<ormel2host::RunLoop>());
        const auto processor =
            IPtr<IAudioProcessor>::adopt(static_cast<IAudioProcessor*>(KivVstProcess::createInstance()));
        const IPtr<IComponent> component = queryAs<IComponent>(processor.get());
        component->initialize(static_cast<IHostApplication*>(context.get()));
        ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
        processor->setupProcessing(setup);

        constexpr int32 kFrames = 512;
        std::vector<float> left(kFrames), right(kFrames);
        float* outputs[2] = {left.data(), right.data()};
        AudioBusBuffers out{};
        out.numChannels = 2;
        out.channelBuffers32 = outputs;
        ormel2host::EventList events;
        ormel2host::ParameterChanges changes;
        for (int i = 0; i < 64; ++i) {
            // Each odd event ends the note started just before it: i = 2 starts key 38 at sample
            // 16, i = 3 stops key 38 at sample 24. That makes 32 pairs, the last event at sample
            // 504, inside the block.
            if (i % 2 == 0)
                events.addNoteOn(i * 8, 0, static_cast<int16>(36 + i), 0.8f);
            else
                events.addNoteOff(i * 8, 0, static_cast<int16>(35 + i));
        }
        // The step of 7 spreads the points over the block and the modulo keeps them in it: id 73
        // lands on sample 511, id 74 on 6. Values cycle through 0.25, 0.375, 0.5 and 0.625.
        for (ParamID id = 0; id < 148; ++id)
            changes.addPoint(id, static_cast<int32>((id * 7) % kFrames), 0.25 + (id % 4) * 0.125);
        ProcessContext transport{};
        // Only tempo and time signature are flagged valid, and without the playing flag the
        // transport counts as stopped.
        transport.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
        transport.sampleRate = 44100.0;
        transport.tempo = 120.0;
        transport.timeSigNumerator = 4;
        transport.timeSigDenominator = 4;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = kFrames;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputParameterChanges = &changes;
        data.inputEvents = &events;
        data.processContext = &transport;

        // Events, points and transport are built before the loop, so the timing covers process
        // alone.
        for (auto _ : state) {
            processor->process(data);
            benchmark::DoNotOptimize(left.data());
        }
        // Items are frames, so the reported rate compares directly with the sample rate: 44100
        // items per second would be real time.
        state.SetItemsProcessed(state.iterations() * kFrames);
        component->terminate();
    }
    creator = original;
}

void BM_ProcessSilentDsp(benchmark::State& state)
{
    runBlocks(state, true);
}

void BM_ProcessInstrument(benchmark::State& state)
{
    runBlocks(state, false);
}

} // namespace

BENCHMARK(BM_ProcessSilentDsp);
BENCHMARK(BM_ProcessInstrument);
