// The VST2 adapter's life and its host side: making and taking down the two
// VST3 sides, what it reads of them, the host context and component handler
// they talk to, and the dispatcher's identity and capability answers.

#include "host/Vst2Wrapper.h"

#include "host/Vst2HostObjects.h"
#include "host/Vst2Text.h"
#include "host/Vst2TimeInfo.h"
#include "platform/vst2/Opcodes.h"
#include "platform/vst3/MemoryStream.h"
#include "platform/vst3/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace vst2;
using namespace vst3;

namespace {

// Longest texts written into the host's buffers (a NUL follows).
constexpr std::size_t kEffectNameBytes = kVstMaxEffectNameLen - 1;
constexpr std::size_t kVendorBytes = kVstMaxVendorStrLen - 1;
constexpr std::size_t kProductBytes = kVstMaxProductStrLen - 1;
// The host's product name is asked into a buffer of this size.
constexpr std::size_t kHostNameBuffer = 128;

struct CategoryRule {
    const char* word;
    int32 category;
};

// The first word found among the sub-categories decides, in this order.
constexpr CategoryRule kCategoryRules[] = {
    {"Analyzer", kPlugCategAnalysis},
    {"Delay", kPlugCategRoomFx},
    {"Reverb", kPlugCategRoomFx},
    {"Dynamics", kPlugCategMastering},
    {"Mastering", kPlugCategMastering},
    {"Restoration", kPlugCategRestoration},
    {"Generator", kPlugCategGenerator},
    {"Spatial", kPlugCategSpacializer},
    {"Fx", kPlugCategEffect},
    {"Instrument", kPlugCategSynth},
};

// Pointers to two interfaces of one object may differ, so both are asked for FUnknown, whose
// pointer identifies the object in COM. A first object that gives no answer counts as different.
bool sameObject(FUnknown* a, FUnknown* b)
{
    const IPtr<FUnknown> x = queryAs<FUnknown>(a);
    const IPtr<FUnknown> y = queryAs<FUnknown>(b);
    return x && x.get() == y.get();
}

} // namespace

// The magic number is checked before the object field is trusted as a wrapper pointer.
Vst2Wrapper* Vst2Wrapper::fromEffect(AEffect* effect)
{
    return effect && effect->magic == kEffectMagic ? static_cast<Vst2Wrapper*>(effect->object) : nullptr;
}

// Queries interfaces and fills the fixed part of the record. The bus, parameter and program counts
// stay 0 until init() has read them from the plug-in.
Vst2Wrapper::Vst2Wrapper(IAudioProcessor* processor, IEditController* controller, HostCallback callback, int32 uniqueId,
    ClassDescription description)
    : m_callback(callback)
    , m_description(std::move(description))
    , m_uiThread(std::this_thread::get_id())
    , m_processor(processor)
    , m_controller(controller)
    , m_events(kMaxEvents)
{
    m_component = queryAs<IComponent>(processor);
    m_units = queryAs<IUnitInfo>(controller);
    m_singleComponent = sameObject(processor, controller);

    m_effect.magic = kEffectMagic;
    m_effect.dispatcher = &dispatcherProc;
    m_effect.process = &processProc;
    m_effect.setParameter = &setParameterProc;
    m_effect.getParameter = &getParameterProc;
    m_effect.processReplacing = &processReplacingProc;
    m_effect.processDoubleReplacing = &processDoubleProc;
    m_effect.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    m_effect.ioRatio = 1.0f;
    m_effect.object = this;
    m_effect.uniqueID = uniqueId;
    m_effect.version = m_description.vendorVersion;
}

// Covers a wrapper released without effClose, such as after a failed init(); after effClose the
// second close() returns at once.
Vst2Wrapper::~Vst2Wrapper()
{
    close();
}

// The order matters: both sides are initialised, then connected and brought to the same state, and
// then read. An early return leaves the two initialized flags telling close() which side has to be
// terminated.
bool Vst2Wrapper::init()
{
    if (!m_processor || !m_component || !m_controller)
        return false;
    if (m_description.subCategories.find("Instrument") != std::string::npos)
        m_effect.flags |= effFlagsIsSynth;

    // The wrapper inherits FUnknown through several interfaces, so the cast has to name the one
    // path to take.
    FUnknown* const context = static_cast<IHostApplication*>(this);
    if (m_component->initialize(context) != kResultOk)
        return false;
    m_componentInitialized = true;
    // When one object plays both roles, the call above has already initialised it, and a second
    // initialize would hit the same object again.
    if (!m_singleComponent) {
        if (m_controller->initialize(context) != kResultOk)
            return false;
        m_controllerInitialized = true;
    }
    m_controller->setComponentHandler(this);
    if (!m_singleComponent) {
        m_componentConnection = queryAs<IConnectionPoint>(m_component.get());
        m_controllerConnection = queryAs<IConnectionPoint>(m_controller.get());
        // Messages need both ends. If one side has no connection point, both pointers are dropped,
        // so close() has no half-made connection to undo.
        if (m_componentConnection && m_controllerConnection) {
            m_componentConnection->connect(m_controllerConnection.get());
            m_controllerConnection->connect(m_componentConnection.get());
        } else {
            m_componentConnection.reset();
            m_controllerConnection.reset();
        }
        // The controller starts from the component's current state, so that its parameters match
        // what the processor plays. A component that gives no state leaves the controller at its
        // own defaults.
        const IPtr<MemoryStream> state = makeObject<MemoryStream>();
        if (m_component->getState(state.get()) == kResultOk) {
            // Writing left the stream position at the end; without the seek the controller would
            // find nothing to read.
            state->seek(0, IBStream::kIBSeekSet);
            m_controller->setComponentState(state.get());
        }
    }

    readLatency();
    // A synthesiser sounds with its transport stopped, tail or not.
    if (m_processor->getTailSamples() == kNoTail && !(m_effect.flags & effFlagsIsSynth))
        m_effect.flags |= effFlagsNoSoundInStop;
    setupProcessing();
    readParameters();
    readBuses();
    readProgramCount();
    readMidiMapping();
    // A processor without this interface leaves m_timeRequest at 0.
    if (const IPtr<IProcessContextRequirements> needs = queryAs<IProcessContextRequirements>(m_processor.get()))
        m_timeRequest = kivvst::timeInfoRequest(needs->getProcessContextRequirements());
    // Every parameter once at offset 0, and the MIDI-mapped ones with a
    // point per event (a queue's room doubles as it grows).
    m_changes.reserve(m_slotCount + 256, 4 * (m_slotCount + 256) + 4 * kMaxEvents);
    if (hasEditor())
        m_effect.flags |= effFlagsHasEditor;
    return true;
}

// Undoes init() roughly backwards: view, processing, activation, connection, handler, termination,
// references. It runs from effClose and from the destructor, and m_closed makes a repeat harmless.
void Vst2Wrapper::close()
{
    if (m_closed)
        return;
    m_closed = true;
    closeView();
    // VST3 wants processing stopped before the component is deactivated.
    if (m_processing.load())
        setProcessing(false);
    if (m_active && m_component)
        m_component->setActive(false);
    m_active = false;
    // The two sides hold each other's connection point, so they are parted while both are still
    // initialised.
    if (m_componentConnection && m_controllerConnection) {
        m_componentConnection->disconnect(m_controllerConnection.get());
        m_controllerConnection->disconnect(m_componentConnection.get());
    }
    m_componentConnection.reset();
    m_controllerConnection.reset();
    // From here on the controller has no handler to call, which keeps its edits from reaching a
    // wrapper that is being taken down.
    if (m_controller)
        m_controller->setComponentHandler(nullptr);
    // The flag is false for a side that refused initialize and for a processor that is its own
    // controller, so terminate is called once per successful initialize.
    if (m_controllerInitialized)
        m_controller->terminate();
    if (m_componentInitialized)
        m_component->terminate();
    m_controllerInitialized = false;
    m_componentInitialized = false;
    // References go after terminate, since the calls above still need the objects. m_units is
    // another interface of the controller.
    m_units.reset();
    m_controller.reset();
    m_component.reset();
    m_processor.reset();
    // These entries hold references to the plug-in's handlers, which are given up here too.
    m_timers.clear();
    m_eventHandlers.clear();
}

// Rebuilds the bus layouts, channel counts and the buffers sized by them. As it replaces vectors
// that a block works with, restartComponent calls it while the effect is inactive.
void Vst2Wrapper::readBuses()
{
    const auto read = [this](BusDirection direction, BusLayout& layout) {
        layout = BusLayout{};
        // A negative count from the plug-in is treated as no buses.
        const int32 count = std::max<int32>(m_component->getBusCount(MediaTypes::kAudio, direction), 0);
        for (int32 b = 0; b < count; ++b) {
            BusInfo info{};
            SpeakerArrangement arrangement = 0;
            const bool known = m_component->getBusInfo(MediaTypes::kAudio, direction, b, info) == kResultOk;
            const bool main = known && info.busType == BusTypes::kMain;
            // The host sees the main buses only; the others are switched off.
            m_component->activateBus(MediaTypes::kAudio, direction, b, main);
            if (main && m_processor->getBusArrangement(direction, b, arrangement) != kResultOk)
                arrangement = 0;
            // A hidden bus keeps its entry with 0 channels, so positions in the layout stay equal
            // to VST3 bus indexes. A stereo main bus followed by a stereo side-chain gives
            // channels {2, 0} and a total of 2.
            const int32 channels = main ? std::max<int32>(info.channelCount, 0) : 0;
            layout.channels.push_back(channels);
            layout.names.emplace_back(known ? info.name : u"");
            layout.arrangements.push_back(arrangement);
            layout.total += channels;
        }
    };
    read(BusDirections::kInput, m_inputLayout);
    read(BusDirections::kOutput, m_outputLayout);
    m_effect.numInputs = m_inputLayout.total;
    m_effect.numOutputs = m_outputLayout.total;
    m_inputBuses.assign(m_inputLayout.channels.size(), AudioBusBuffers{});
    m_outputBuses.assign(m_outputLayout.channels.size(), AudioBusBuffers{});
    // One pointer per channel the host sees, counted across the buses.
    m_inputPointers.assign(static_cast<std::size_t>(m_inputLayout.total), nullptr);
    m_outputPointers.assign(static_cast<std::size_t>(m_outputLayout.total), nullptr);

    // Switches on event bus 0 of a direction and returns its channel count, held to the 16
    // channels MIDI has. No bus, or no info about it, gives 0, which hasEventInput() and
    // hasEventOutput() read as no events.
    const auto eventChannels = [this](BusDirection direction) {
        BusInfo info{};
        if (m_component->getBusCount(MediaTypes::kEvent, direction) <= 0 ||
            m_component->getBusInfo(MediaTypes::kEvent, direction, 0, info) != kResultOk)
            return 0;
        m_component->activateBus(MediaTypes::kEvent, direction, 0, true);
        return std::clamp<int32>(info.channelCount, 0, 16);
    };
    m_eventInputChannels = eventChannels(BusDirections::kInput);
    m_eventOutputChannels = eventChannels(BusDirections::kOutput);
    // One scratch buffer of m_blockSize samples per output channel.
    m_accumulateBuffers.assign(
        static_cast<std::size_t>(m_outputLayout.total), std::vector<float>(static_cast<std::size_t>(m_blockSize)));
    m_accumulatePointers.clear();
    // The addresses are taken once the buffers stand; resizing a buffer later means these pointers
    // must be collected again.
    for (std::vector<float>& buffer : m_accumulateBuffers)
        m_accumulatePointers.push_back(buffer.data());
    m_accumulateInputs.assign(static_cast<std::size_t>(m_inputLayout.total), nullptr);
}

// Fills a flat table indexed by channel * kCountCtrlNumber + number. With 130 numbers per channel,
// controller 7 on channel 1 (counted from 0) is entry 137.
void Vst2Wrapper::readMidiMapping()
{
    constexpr int kSlots = 16 * kCountCtrlNumber;
    // The array is allocated once and later calls overwrite its entries, so a reader on another
    // thread keeps a valid pointer and sees the old or the new id. Entries do not depend on each
    // other, which is why relaxed order is enough.
    if (!m_midiMap) {
        m_midiMap.reset(new std::atomic<ParamID>[kSlots]);
        for (int i = 0; i < kSlots; ++i)
            m_midiMap[i].store(kNoParamId, std::memory_order_relaxed);
    }
    const IPtr<IMidiMapping> mapping = queryAs<IMidiMapping>(m_controller.get());
    for (int channel = 0; channel < 16; ++channel) {
        for (int number = 0; number < kCountCtrlNumber; ++number) {
            ParamID id = kNoParamId;
            // The id is set back after a refusal, because the failed call may have written to it.
            if (!mapping ||
                mapping->getMidiControllerAssignment(
                    0, static_cast<int16>(channel), static_cast<CtrlNumber>(number), id) != kResultTrue)
                id = kNoParamId;
            m_midiMap[channel * kCountCtrlNumber + number].store(id, std::memory_order_relaxed);
        }
    }
}

// Takes two steps: find the list the root unit names, then look up that list's length. Without
// units, a root unit or a matching list the count stays 0.
void Vst2Wrapper::readProgramCount()
{
    m_effect.numPrograms = 0;
    if (!m_units)
        return;
    ProgramListID rootList = kNoProgramListId;
    for (int32 u = 0; u < m_units->getUnitCount(); ++u) {
        UnitInfo info{};
        if (m_units->getUnitInfo(u, info) == kResultOk && info.id == kRootUnitId)
            rootList = info.programListId;
    }
    // kNoProgramListId ends this loop before its first pass.
    for (int32 l = 0; rootList != kNoProgramListId && l < m_units->getProgramListCount(); ++l) {
        ProgramListInfo info{};
        if (m_units->getProgramListInfo(l, info) == kResultOk && info.id == rootList)
            m_effect.numPrograms = std::max<int32>(info.programCount, 0);
    }
}

void Vst2Wrapper::readLatency()
{
    const uint32 latency = m_processor->getLatencySamples();
    // The cap comes before the cast, as a latency above the signed range would otherwise turn
    // negative in the record.
    m_effect.initialDelay = static_cast<int32>(std::min<uint32>(latency, std::numeric_limits<int32>::max()));
}

tresult Vst2Wrapper::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IHostApplication, IComponentHandler, IUnitHandler, IPlugFrame, Linux::IRunLoop>(
        this, queriedIid, obj);
}

intptr Vst2Wrapper::callHost(int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    return m_callback ? m_callback(&m_effect, opcode, index, value, ptr, opt) : 0;
}

tresult Vst2Wrapper::getName(String128 name)
{
    if (!name)
        return kInvalidArgument;
    char text[kHostNameBuffer] = {};
    // An answer of 0 means the host gave no name, and the plug-in is told so instead of getting an
    // empty text.
    if (!callHost(audioMasterGetProductString, 0, 0, text))
        return kResultFalse;
    // A host may fill the whole buffer without a terminator, and the conversion below reads up to
    // a NUL.
    text[kHostNameBuffer - 1] = 0;
    copyUtf8ToUtf16(name, 128, text);
    return kResultOk;
}

// Both ids must name the same interface, either messages or attribute lists. The new object is
// handed out as a raw pointer, so its reference belongs to the caller; a refusal leaves *obj null.
tresult Vst2Wrapper::createInstance(TUID cid, TUID createdIid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (uidEquals(cid, IMessage::iid) && uidEquals(createdIid, IMessage::iid)) {
        *obj = static_cast<IMessage*>(new kivvst::Vst2Message());
        return kResultOk;
    }
    if (uidEquals(cid, IAttributeList::iid) && uidEquals(createdIid, IAttributeList::iid)) {
        *obj = static_cast<IAttributeList*>(new kivvst::Vst2AttributeList());
        return kResultOk;
    }
    return kResultFalse;
}

// An id the host does not see is no error for the controller: the host call is skipped and the
// answer is still kResultOk.
tresult Vst2Wrapper::beginEdit(ParamID id)
{
    const int32 index = indexOfParameter(id);
    if (index >= 0)
        callHost(audioMasterBeginEdit, index);
    return kResultOk;
}

tresult Vst2Wrapper::performEdit(ParamID id, ParamValue valueNormalized)
{
    // std::clamp lets NaN through, so this check has to come first.
    if (!std::isfinite(valueNormalized))
        return kInvalidArgument;
    const auto value = static_cast<float>(std::clamp(valueNormalized, 0.0, 1.0));
    const int32 index = indexOfParameter(id);
    if (index >= 0) {
        callHost(audioMasterAutomate, index, 0, nullptr, value);
        // The edit came from the controller, so it is queued for the processor alone.
        queue(index, value, false);
    } else if (id == m_programChangeId && id != kNoParamId) {
        // The two special parameters follow the exported ones: with 10 exported parameters,
        // program change is slot 10 and bypass slot 11. The test against kNoParamId keeps that id
        // from matching when the plug-in has no such parameter.
        queue(static_cast<int>(m_exported.size()), value, false);
    } else if (id == m_bypassId && id != kNoParamId) {
        queue(static_cast<int>(m_exported.size()) + 1, value, false);
    }
    return kResultOk;
}

tresult Vst2Wrapper::endEdit(ParamID id)
{
    const int32 index = indexOfParameter(id);
    if (index >= 0)
        callHost(audioMasterEndEdit, index);
    return kResultOk;
}

// Values are read again before the host is told, since the host may look at the record from inside
// the callback. Flags outside kHandled make the answer kResultFalse, but the known ones are still
// served.
tresult Vst2Wrapper::restartComponent(int32 flags)
{
    constexpr int32 kHandled =
        kIoChanged | kLatencyChanged | kParamValuesChanged | kParamTitlesChanged | kMidiCCAssignmentChanged;
    // The buses change only while the host holds the effect suspended.
    if ((flags & kIoChanged) && !m_active)
        readBuses();
    if (flags & kLatencyChanged)
        readLatency();
    if (flags & (kIoChanged | kLatencyChanged))
        callHost(audioMasterIOChanged);
    if (flags & (kParamValuesChanged | kParamTitlesChanged))
        callHost(audioMasterUpdateDisplay);
    if (flags & kMidiCCAssignmentChanged)
        readMidiMapping();
    return (flags & ~kHandled) == 0 ? kResultOk : kResultFalse;
}

tresult Vst2Wrapper::notifyUnitSelection(UnitID)
{
    return kResultOk;
}

// The list id is not looked at; the root unit's count is read again whichever list changed.
tresult Vst2Wrapper::notifyProgramListChange(ProgramListID, int32)
{
    readProgramCount();
    // If program 12 was current and the list shrinks to 8 entries, the number falls back to 0.
    if (m_currentProgram.load() >= m_effect.numPrograms)
        setCurrentProgramNumber(0);
    // Hosts read program names and counts again on a display update.
    callHost(audioMasterUpdateDisplay);
    return kResultOk;
}

// ---------------------------------------------------------------------------
// The dispatcher.

intptr Vst2Wrapper::dispatcherProc(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    Vst2Wrapper* const wrapper = fromEffect(effect);
    return wrapper ? wrapper->dispatch(opcode, index, value, ptr, opt) : 0;
}

// Offers the opcode to the groups in turn, and the first that knows it stops the search. An opcode
// nobody knows answers 0.
intptr Vst2Wrapper::dispatch(int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    if (opcode == effClose) {
        // The record is dead once the last reference goes.
        close();
        // This may delete the wrapper, so no member may be touched after it.
        release();
        return 0;
    }
    // close() has dropped the processor and controller pointers that the groups below use without
    // checking.
    if (m_closed)
        return 0;
    intptr answer = 0;
    if (dispatchSetup(opcode, index, value, ptr, opt, answer) ||
        dispatchParameters(opcode, index, value, ptr, opt, answer) ||
        dispatchPrograms(opcode, index, value, ptr, answer) || dispatchEditor(opcode, index, value, ptr, opt, answer) ||
        dispatchInformation(opcode, index, value, ptr, opt, answer))
        return answer;
    return 0;
}

// The return value says whether the opcode is known and answer carries the result, so a known
// opcode can still answer 0.
bool Vst2Wrapper::dispatchSetup(int32 opcode, int32, intptr value, void* ptr, float opt, intptr& answer)
{
    switch (opcode) {
    case effOpen:
        break;
    case effSetSampleRate:
        if (std::isfinite(opt) && opt > 0.0f) {
            m_sampleRate = opt;
            // VST3 takes a new setup only while the component is inactive; until then the rate is
            // just stored.
            if (!m_active)
                setupProcessing();
        }
        break;
    case effSetBlockSize:
        // intptr is wider than int32 on 64-bit systems, so the range is checked before the cast.
        if (value > 0 && value <= std::numeric_limits<int32>::max()) {
            m_blockSize = static_cast<int32>(value);
            if (!m_active)
                setupProcessing();
        }
        break;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        break;
    case effStartProcess:
        // A repeated start is ignored, as is a repeated stop below.
        if (!m_processing.load())
            setProcessing(true);
        break;
    case effStopProcess:
        if (m_processing.load())
            setProcessing(false);
        break;
    case effSetProcessPrecision:
        // Blocks run with 32-bit samples only.
        answer = value == kVstProcessPrecision32 ? 1 : 0;
        break;
    case effProcessEvents:
        processEvents(static_cast<const VstEvents*>(ptr));
        answer = 1;
        break;
    case effSetBypass:
        if (m_bypassId != kNoParamId) {
            // This change comes from the host, so unlike an edit in performEdit it has to reach
            // the controller as well.
            queue(static_cast<int>(m_exported.size()) + 1, value ? 1.0f : 0.0f, true);
            answer = 1;
        }
        break;
    case effSetSpeakerArrangement:
        // VST2 passes the input arrangement as an address in value and the output arrangement in
        // ptr.
        answer = setSpeakerArrangement(
            reinterpret_cast<const VstSpeakerArrangement*>(value), static_cast<const VstSpeakerArrangement*>(ptr));
        break;
    case effGetSpeakerArrangement:
        answer = getSpeakerArrangement(
            reinterpret_cast<VstSpeakerArrangement**>(value), static_cast<VstSpeakerArrangement**>(ptr));
        break;
    case effSetTotalSampleToProcess:
        answer = value;
        break;
    default:
        return false;
    }
    return true;
}

bool Vst2Wrapper::dispatchInformation(int32 opcode, int32 index, intptr value, void* ptr, float opt, intptr& answer)
{
    switch (opcode) {
    case effGetInputProperties:
        answer = pinProperties(BusDirections::kInput, index, static_cast<VstPinProperties*>(ptr));
        break;
    case effGetOutputProperties:
        answer = pinProperties(BusDirections::kOutput, index, static_cast<VstPinProperties*>(ptr));
        break;
    case effGetPlugCategory:
        answer = plugCategory();
        break;
    case effGetEffectName:
        // copyUtf8 writes nothing without a buffer; the answer is then 0, as it is for an empty
        // name.
        kivvst::copyUtf8(static_cast<char*>(ptr), kEffectNameBytes, m_description.name);
        answer = ptr && !m_description.name.empty() ? 1 : 0;
        break;
    case effGetVendorString:
        kivvst::copyUtf8(static_cast<char*>(ptr), kVendorBytes, m_description.vendor);
        answer = ptr && !m_description.vendor.empty() ? 1 : 0;
        break;
    case effGetProductString:
        kivvst::copyUtf8(static_cast<char*>(ptr), kProductBytes, m_description.name);
        answer = ptr && !m_description.name.empty() ? 1 : 0;
        break;
    case effGetVendorVersion:
        answer = m_description.vendorVersion;
        break;
    case effVendorSpecific:
        answer = vendorSpecific(index, value, ptr, opt);
        break;
    case effCanDo:
        answer = ptr ? canDo(static_cast<const char*>(ptr)) : 0;
        break;
    case effGetTailSize: {
        // VST2 says 1 for no tail and 0 for "ask the host's default"; an
        // instrument's release is no tail the host could know in advance.
        const uint32 tail = m_processor->getTailSamples();
        // Infinite tails get the largest signed value, and long finite ones are capped to the same
        // number below.
        if (tail == kInfiniteTail)
            answer = std::numeric_limits<int32>::max();
        else if (tail == kNoTail)
            answer = (m_effect.flags & effFlagsIsSynth) ? 0 : 1;
        else
            answer = std::min<uint32>(tail, std::numeric_limits<int32>::max());
        break;
    }
    case effGetVstVersion:
        answer = kVstVersion;
        break;
    case effGetNumMidiInputChannels:
        answer = m_eventInputChannels;
        break;
    case effGetNumMidiOutputChannels:
        answer = m_eventOutputChannels;
        break;
    default:
        return false;
    }
    return true;
}

// Looks for each word anywhere in the text, with case. "Fx|Delay" gives kPlugCategRoomFx, because
// Delay stands before Fx in the table.
int32 Vst2Wrapper::plugCategory() const
{
    for (const CategoryRule& rule : kCategoryRules) {
        if (m_description.subCategories.find(rule.word) != std::string::npos)
            return rule.category;
    }
    return kPlugCategUnknown;
}

// Names are matched without case. Answers about events and bypass rest on what was read from the
// plug-in, so they hold once init() is done.
int32 Vst2Wrapper::canDo(const char* text)
{
    using kivvst::equalsIgnoringCase;
    if (equalsIgnoringCase(text, "sendVstEvents") || equalsIgnoringCase(text, "receiveVstEvents"))
        return kCanDoNo;
    if (equalsIgnoringCase(text, "sendVstMidiEvent"))
        return hasEventOutput() ? kCanDoYes : kCanDoNo;
    if (equalsIgnoringCase(text, "receiveVstMidiEvent"))
        return hasEventInput() ? kCanDoYes : kCanDoNo;
    if (equalsIgnoringCase(text, "receiveVstTimeInfo"))
        return kCanDoYes;
    if (equalsIgnoringCase(text, "offline"))
        return offlineAnswer();
    if (equalsIgnoringCase(text, "midiProgramNames")) {
        // Starting at -1 makes a call that succeeds without naming a unit count as not mapped.
        UnitID unit = -1;
        const bool mapped = m_units && hasEventInput() &&
            m_units->getUnitByBus(MediaTypes::kEvent, BusDirections::kInput, 0, 0, unit) == kResultOk && unit >= 0;
        return mapped ? kCanDoYes : kCanDoNo;
    }
    if (equalsIgnoringCase(text, "bypass"))
        return m_bypassId != kNoParamId ? kCanDoYes : kCanDoNo;
    return kCanDoUnknown;
}

// Finds the answer by trying: it offers the processor an offline setup and notes whether it was
// taken.
int32 Vst2Wrapper::offlineAnswer()
{
    // The setup may change only while the effect is suspended.
    if (m_active || m_processing.load())
        return kCanDoUnknown;
    if (m_processMode == kOffline)
        return kCanDoYes;
    ProcessSetup offline{kOffline, kSample32, m_blockSize, m_sampleRate};
    const bool taken = m_processor->setupProcessing(offline) == kResultOk;
    // Puts the wrapper's own setup back in either case, or the processor would be left in offline
    // mode.
    setupProcessing();
    return taken ? kCanDoYes : kCanDoNo;
}

// The index selects the family of calls and value the request within it. An answer of 0 means not
// handled.
intptr Vst2Wrapper::vendorSpecific(int32 index, intptr value, void* ptr, float opt)
{
    constexpr int32 kSteinbergCall = fourCharCode("stCA");
    constexpr int32 kSteinbergCallLower = fourCharCode("stCa");
    if (index != kSteinbergCall && index != kSteinbergCallLower)
        return 0;
    if (value == fourCharCode("FUID")) {
        if (!ptr || uidIsZero(m_description.processorCid))
            return 0;
        // The caller's buffer must have room for the 16 bytes of a TUID.
        std::memcpy(ptr, m_description.processorCid, sizeof(TUID));
        return 1;
    }
    if (value == fourCharCode("Whee")) {
        // The request counts as known even with no view open, so the answer is 1 either way.
        if (m_view)
            m_view->onWheel(opt);
        return 1;
    }
    return 0;
}

// Creates a view just to learn whether there is one. createView hands over a reference, which is
// released at once; the view is not attached to a window.
bool Vst2Wrapper::hasEditor()
{
    IPlugView* const probe = m_controller->createView(kEditorViewType);
    if (!probe)
        return false;
    probe->release();
    return true;
}

// The base version treats presets and whole-project state alike; the flag is there for subclasses
// that tell them apart.
tresult Vst2Wrapper::restoreComponentState(IBStream* state, bool)
{
    return m_component->setState(state);
}
