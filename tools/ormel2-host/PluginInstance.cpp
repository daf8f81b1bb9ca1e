/*
 * Hosts one plug-in: creates its component and controller from a Module, joins them, runs audio
 * blocks and takes everything down again. open performs the setup steps in order, start moves the
 * component on to processing, and each block is then prepareBlock followed by processBlock, or
 * process for both. Flags record which stages were reached, and close undoes just those, so it
 * also works after a partial open and when called twice. Buffers, event and parameter queues and
 * the process context are members that m_data points into, so setupProcessing must not run between
 * prepareBlock and processBlock.
 */
#include "PluginInstance.h"

#include "HostText.h"
#include "platform/vst3/MemoryStream.h"

#include <algorithm>
#include <cmath>

namespace ormel2host {

using namespace vst3;

namespace {

std::string resultText(const char* step, tresult result)
{
    return std::string(step) + " answered " + numberText(result) + "\n";
}

} // namespace

// Module cannot be copied, so the instance refers to the caller's, which must outlive it. Without
// a context, a default HostApplication is made, which has no run loop.
PluginInstance::PluginInstance(const Module& module, IPtr<HostApplication> context)
    : m_module(module)
    , m_hostContext(context ? std::move(context) : makeObject<HostApplication>())
    , m_handler(makeObject<ComponentHandler>())
{
    // These flags tell the plug-in which context fields it may read. kPlaying is absent, so the
    // transport stands still until setPlaying.
    m_processContext.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
        ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid | ProcessContext::kContTimeValid;
    m_processContext.sampleRate = 44100.0;
    m_processContext.tempo = 120.0;
    m_processContext.timeSigNumerator = 4;
    m_processContext.timeSigDenominator = 4;
}

PluginInstance::~PluginInstance()
{
    close();
}

// The component stays held even when it offers no audio processor, so that case needs close as
// well.
tresult PluginInstance::createComponent(const char* processorCid)
{
    m_component = m_module.create<IComponent>(processorCid);
    if (!m_component)
        return kNoInterface;
    m_processor = queryAs<IAudioProcessor>(m_component.get());
    return m_processor ? kResultOk : kNoInterface;
}

tresult PluginInstance::initializeComponent()
{
    if (!m_component)
        return kNotInitialized;
    const tresult result = m_component->initialize(static_cast<IHostApplication*>(m_hostContext.get()));
    // close calls terminate only where initialize succeeded, and this flag is how it knows.
    m_componentInitialized = result == kResultOk;
    return result;
}

// A component that names a controller class gets a separate object, and failing to create it is
// final: the component itself is not tried then. Only when it names none is it asked for the
// controller interface, the single-component form.
tresult PluginInstance::createController()
{
    if (!m_component)
        return kNotInitialized;
    TUID controllerCid = {};
    if (m_component->getControllerClassId(controllerCid) == kResultOk) {
        m_controller = m_module.create<IEditController>(controllerCid);
        m_controllerIsComponent = false;
    } else {
        m_controller = queryAs<IEditController>(m_component.get());
        m_controllerIsComponent = static_cast<bool>(m_controller);
    }
    return m_controller ? kResultOk : kNoInterface;
}

tresult PluginInstance::initializeController()
{
    if (!m_controller)
        return kNotInitialized;
    // This is the same object that initializeComponent already initialized. Leaving
    // m_controllerInitialized false also keeps close from terminating it twice.
    if (m_controllerIsComponent)
        return kResultOk;
    const tresult result = m_controller->initialize(static_cast<IHostApplication*>(m_hostContext.get()));
    m_controllerInitialized = result == kResultOk;
    return result;
}

tresult PluginInstance::connect()
{
    // A single component has no second object to exchange messages with.
    if (m_controllerIsComponent)
        return kResultOk;
    const IPtr<IConnectionPoint> componentPoint = queryAs<IConnectionPoint>(m_component.get());
    const IPtr<IConnectionPoint> controllerPoint = queryAs<IConnectionPoint>(m_controller.get());
    if (!componentPoint || !controllerPoint)
        return kNoInterface;
    const tresult first = componentPoint->connect(controllerPoint.get());
    const tresult second = controllerPoint->connect(componentPoint.get());
    // Set even if one side refused, because the other may have stored its peer; close then
    // disconnects both. The second call is made regardless of the first, and the first failure is
    // the one reported.
    m_connected = true;
    return first != kResultOk ? first : second;
}

tresult PluginInstance::setComponentHandler()
{
    if (!m_controller)
        return kNotInitialized;
    return m_controller->setComponentHandler(m_handler.get());
}

// Brings a new controller in line with the component's current values, by passing the component's
// saved state to setComponentState.
tresult PluginInstance::transferState()
{
    if (!m_component || !m_controller)
        return kNotInitialized;
    const auto stream = makeObject<MemoryStream>();
    const tresult result = m_component->getState(stream.get());
    if (result != kResultOk)
        return result;
    // Writing left the position at the end; without the rewind the controller would find nothing
    // to read.
    stream->seek(0, IBStream::kIBSeekSet);
    return m_controller->setComponentState(stream.get());
}

// A failed step stops the sequence and leaves the earlier ones in place for close or the
// destructor to undo. The error text names the step and its result code.
bool PluginInstance::open(const char* processorCid, std::string& error)
{
    error.clear();
    tresult result = createComponent(processorCid);
    if (result != kResultOk) {
        error = resultText("createInstance of the processor", result);
        return false;
    }
    // The order is binding: the controller's class id comes from the component, and connecting
    // needs both objects.
    const struct {
        const char* name;
        tresult (PluginInstance::*run)();
    } steps[] = {
        {"component initialize", &PluginInstance::initializeComponent},
        {"createInstance of the controller", &PluginInstance::createController},
        {"controller initialize", &PluginInstance::initializeController},
        {"connect", &PluginInstance::connect},
        {"setComponentHandler", &PluginInstance::setComponentHandler},
    };
    for (const auto& step : steps) {
        if ((result = (this->*step.run)()) != kResultOk) {
            error = resultText(step.name, result);
            return false;
        }
    }
    // A component without state to give is no failure.
    result = transferState();
    // kNotImplemented is accepted from either half of the transfer, getState or setComponentState.
    // Other failures end open.
    if (result != kResultOk && result != kNotImplemented) {
        error = resultText("state transfer", result);
        return false;
    }
    return true;
}

// VST3 wants the setup while the component is inactive, then activation, then processing. If
// activation fails, the setup and its buffers remain.
bool PluginInstance::start(SampleRate sampleRate, int32 maxSamplesPerBlock, std::string& error, int32 processMode)
{
    error.clear();
    tresult result = setupProcessing(sampleRate, maxSamplesPerBlock, processMode);
    if (result != kResultOk) {
        error = resultText("setupProcessing", result);
        return false;
    }
    if ((result = setActive(true)) != kResultOk) {
        error = resultText("setActive", result);
        return false;
    }
    // Hosts ignore what setProcessing answers.
    setProcessing(true);
    return true;
}

// Runs the opening steps backwards: stop processing, deactivate, disconnect, terminate, release.
// Each stage depends on its own flag, so stages not reached are skipped.
void PluginInstance::close()
{
    if (m_processing)
        setProcessing(false);
    if (m_active)
        setActive(false);
    // The connection points are queried again instead of being kept, so no extra references
    // outlive this block.
    if (m_connected) {
        const IPtr<IConnectionPoint> componentPoint = queryAs<IConnectionPoint>(m_component.get());
        const IPtr<IConnectionPoint> controllerPoint = queryAs<IConnectionPoint>(m_controller.get());
        if (componentPoint && controllerPoint) {
            componentPoint->disconnect(controllerPoint.get());
            controllerPoint->disconnect(componentPoint.get());
        }
        m_connected = false;
    }
    if (m_controllerInitialized) {
        m_controller->terminate();
        m_controllerInitialized = false;
    }
    if (m_componentInitialized) {
        m_component->terminate();
        m_componentInitialized = false;
    }
    // The references go only after terminate, and before the Module can unload the code behind
    // these objects.
    m_controller.reset();
    m_processor.reset();
    m_component.reset();
    m_controllerIsComponent = false;
}

tresult PluginInstance::setupProcessing(
    SampleRate sampleRate, int32 maxSamplesPerBlock, int32 processMode, int32 sampleSize)
{
    if (!m_processor)
        return kNotInitialized;
    ProcessSetup setup{processMode, sampleSize, maxSamplesPerBlock, sampleRate};
    const tresult result = m_processor->setupProcessing(setup);
    // A refusal leaves the previous setup, sample rate and buffers untouched.
    if (result != kResultOk)
        return result;
    // Blocks follow the setup the processor took.
    m_setup = setup;
    m_processContext.sampleRate = sampleRate;
    // At least one sample is allocated, so a maximum of 0 still gives channels real storage to
    // point to.
    allocateBuffers(std::max(maxSamplesPerBlock, 1));
    return result;
}

tresult PluginInstance::setActive(bool active)
{
    if (!m_component)
        return kNotInitialized;
    const tresult result = m_component->setActive(active ? 1 : 0);
    // Deactivating clears the flag whatever the component answers; activating sets it only on
    // success.
    m_active = active && result == kResultOk;
    return result;
}

tresult PluginInstance::setProcessing(bool processing)
{
    if (!m_processor)
        return kNotInitialized;
    const tresult result = m_processor->setProcessing(processing ? 1 : 0);
    // Unlike setActive, the request is recorded and not the answer. A processor that answers
    // kNotImplemented to the start is therefore still told to stop in close.
    m_processing = processing;
    return result;
}

// Rebuilds the buses from what the component reports now and fills them with zeros. Pointers
// handed out earlier by input and output become invalid.
void PluginInstance::allocateBuffers(int32 samples)
{
    if (!m_component)
        return;
    m_bufferSamples = samples;
    const auto allocate = [&](BusDirection dir, std::vector<Bus>& buses, std::vector<AudioBusBuffers>& buffers) {
        const int32 count = m_component->getBusCount(MediaTypes::kAudio, dir);
        // The outer vectors get their full size first, so the Bus and AudioBusBuffers elements do
        // not move while pointers into them are being collected. A negative count is treated as 0.
        buses.assign(static_cast<std::size_t>(std::max(count, 0)), Bus{});
        buffers.assign(buses.size(), AudioBusBuffers{});
        for (int32 b = 0; b < count; ++b) {
            BusInfo info{};
            // A bus whose info cannot be read keeps its place with 0 channels, so the indices of
            // later buses still match the component's.
            const int32 channels = m_component->getBusInfo(MediaTypes::kAudio, dir, b, info) == kResultOk
                ? std::max(info.channelCount, 0)
                : 0;
            Bus& bus = buses[static_cast<std::size_t>(b)];
            bus.channels.assign(
                static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(samples)));
            for (auto& channel : bus.channels)
                bus.pointers.push_back(channel.data());
            AudioBusBuffers& buffer = buffers[static_cast<std::size_t>(b)];
            buffer.numChannels = channels;
            // Taken only after all pointers are pushed, because a growing vector moves its
            // storage.
            buffer.channelBuffers32 = bus.pointers.empty() ? nullptr : bus.pointers.data();
        }
    };
    allocate(BusDirections::kInput, m_inputs, m_inputBuffers);
    allocate(BusDirections::kOutput, m_outputs, m_outputBuffers);
}

// An unknown bus counts as 0 channels. input and output rely on this: their channel test also
// rejects a bad bus index.
int32 PluginInstance::channelCount(BusDirection dir, int32 bus) const
{
    const auto& buses = dir == BusDirections::kInput ? m_inputs : m_outputs;
    if (bus < 0 || static_cast<std::size_t>(bus) >= buses.size())
        return 0;
    return static_cast<int32>(buses[static_cast<std::size_t>(bus)].channels.size());
}

float* PluginInstance::input(int32 bus, int32 channel)
{
    if (channel < 0 || channel >= channelCount(BusDirections::kInput, bus))
        return nullptr;
    return m_inputs[static_cast<std::size_t>(bus)].pointers[static_cast<std::size_t>(channel)];
}

float* PluginInstance::output(int32 bus, int32 channel)
{
    if (channel < 0 || channel >= channelCount(BusDirections::kOutput, bus))
        return nullptr;
    return m_outputs[static_cast<std::size_t>(bus)].pointers[static_cast<std::size_t>(channel)];
}

// Makes m_data ready for one block. Inputs keep their samples from block to block, so a caller
// wanting silence must write it. The returned reference is to m_data itself, so changes made
// through it reach processBlock.
ProcessData& PluginInstance::prepareBlock(int32 numSamples)
{
    numSamples = std::max(numSamples, 0);
    // Buffers only grow here. Going from 512 to 1024 samples keeps the 512 written ones and leaves
    // the rest zero; a smaller block uses the front of the larger buffers.
    if (numSamples > m_bufferSamples) {
        // Keep what the caller wrote to the inputs.
        std::vector<Bus> inputs = m_inputs;
        allocateBuffers(numSamples);
        for (std::size_t b = 0; b < inputs.size() && b < m_inputs.size(); ++b) {
            for (std::size_t c = 0; c < inputs[b].channels.size() && c < m_inputs[b].channels.size(); ++c)
                std::copy(inputs[b].channels[c].begin(), inputs[b].channels[c].end(), m_inputs[b].channels[c].begin());
        }
    }
    // Whole channels are cleared, beyond numSamples too, so nothing from an earlier, longer block
    // is left behind.
    for (Bus& bus : m_outputs) {
        for (auto& channel : bus.channels)
            std::fill(channel.begin(), channel.end(), 0.0f);
    }
    for (auto& buffer : m_inputBuffers)
        buffer.silenceFlags = 0;
    for (auto& buffer : m_outputBuffers)
        buffer.silenceFlags = 0;
    // Cleared here and not after processing, so the caller can read a block's output events and
    // changes until the next one is prepared.
    m_outputEvents.clear();
    m_outputChanges.clear();

    // Filled in after any growth above, since reallocation would leave older buffer pointers
    // dangling.
    m_data = ProcessData{};
    m_data.processMode = m_setup.processMode;
    m_data.symbolicSampleSize = m_setup.symbolicSampleSize;
    m_data.numSamples = numSamples;
    m_data.numInputs = inputBusCount();
    m_data.numOutputs = outputBusCount();
    m_data.inputs = m_inputBuffers.empty() ? nullptr : m_inputBuffers.data();
    m_data.outputs = m_outputBuffers.empty() ? nullptr : m_outputBuffers.data();
    m_data.inputParameterChanges = &m_inputChanges;
    m_data.outputParameterChanges = &m_outputChanges;
    m_data.inputEvents = &m_inputEvents;
    m_data.outputEvents = &m_outputEvents;
    m_data.processContext = &m_processContext;
    return m_data;
}

// Needs a prepareBlock first, as it runs whatever m_data holds.
tresult PluginInstance::processBlock()
{
    if (!m_processor)
        return kNotInitialized;
    const tresult result = m_processor->process(m_data);
    // Queued input belongs to one block and is dropped even if process failed; otherwise it would
    // be played again in the next.
    m_inputEvents.clear();
    m_inputChanges.clear();
    // Moved on after the call, so the plug-in sees the time at the start of its block.
    advanceTransport(m_data.numSamples);
    return result;
}

tresult PluginInstance::process(int32 numSamples)
{
    prepareBlock(numSamples);
    return processBlock();
}

// Only the one flag changes. Stopping keeps the project position, and playing again goes on from
// there.
void PluginInstance::setPlaying(bool playing)
{
    if (playing)
        m_processContext.state |= ProcessContext::kPlaying;
    else
        m_processContext.state &= ~static_cast<uint32>(ProcessContext::kPlaying);
}

void PluginInstance::advanceTransport(int32 numSamples)
{
    ProcessContext& c = m_processContext;
    // The continuous clock counts while stopped too; project time and bar position move only
    // during playback.
    c.continousTimeSamples += numSamples;
    if (!(c.state & ProcessContext::kPlaying) || c.sampleRate <= 0.0)
        return;
    c.projectTimeSamples += numSamples;
    // Musical time is in quarter notes: 22050 samples at 44100 Hz last 0.5 s, which at tempo 120
    // is 0.5 * 120 / 60 = 1 quarter.
    c.projectTimeMusic += numSamples / c.sampleRate * c.tempo / 60.0;
    if (c.timeSigDenominator > 0 && c.timeSigNumerator > 0) {
        // Bar length in quarters: 4/4 gives 4, 6/8 gives 4 / 8 * 6 = 3. At 5.5 quarters in 4/4,
        // floor(1.375) * 4 puts the bar start at 4.
        const double barLength = 4.0 / c.timeSigDenominator * c.timeSigNumerator;
        c.barPositionMusic = std::floor(c.projectTimeMusic / barLength) * barLength;
    }
}

// Without a component the bytes are empty. The result of getState is not passed on, so an empty
// answer does not tell why.
std::vector<char> PluginInstance::getComponentState() const
{
    const auto stream = makeObject<MemoryStream>();
    if (m_component)
        m_component->getState(stream.get());
    return stream->bytes();
}

// Only the component receives the bytes. The controller does not follow by itself; transferState
// brings it up to date.
tresult PluginInstance::setComponentState(const std::vector<char>& bytes) const
{
    if (!m_component)
        return kNotInitialized;
    const auto stream = makeObject<MemoryStream>(bytes.data(), bytes.size());
    return m_component->setState(stream.get());
}

// This is the controller's own state, separate from the component state that transferState hands
// it.
std::vector<char> PluginInstance::getControllerState() const
{
    const auto stream = makeObject<MemoryStream>();
    if (m_controller)
        m_controller->getState(stream.get());
    return stream->bytes();
}

tresult PluginInstance::setControllerState(const std::vector<char>& bytes) const
{
    if (!m_controller)
        return kNotInitialized;
    const auto stream = makeObject<MemoryStream>(bytes.data(), bytes.size());
    return m_controller->setState(stream.get());
}

} // namespace ormel2host
