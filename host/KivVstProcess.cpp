/*
 * Runs a plug-in instance inside a VST3 host: it builds the instance, lays out its buses, links it
 * to a controller and carries edits and program changes back to the host. The constructor
 * registers the processor under a key, initialize creates the instance and borrows its interface
 * pointers, and teardown undoes this for terminate, failed starts and the destructor. Changes from
 * the DSP or editor go straight to the host on the interface thread; from elsewhere they wait in
 * queues that the idle timer empties. The registry of living processors lets a pairing change
 * update every processor's choice of controller.
 */
#include "host/KivVstProcess.h"

#include "host/KivVstController.h"
#include "host/KivVstFactory.h"
#include "host/KivVstInterfaces.h"
#include "host/KivVstRegistry.h"
#include "host/PluginStateChunk.h"
#include "host/Vst2Text.h"
#include "host/VstIdentifiers.h"
#include "kiv/FourCC.h"
#include "kiv/Logger.h"
#include "kivPlugin/CInitObject.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/DataIds.h"
#include "kivPlugin/contracts/EditorHolder.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "platform/vst3/Host.h"
#include "platform/vst3/Messages.h"
#include "platform/win/Timer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

using namespace vst3;

namespace {

// Incremented before use, so the first processor gets key 1 and no processor gets 0. Keys are not
// handed out again after a processor dies, so an old key finds nothing instead of a newer
// processor. The counter is not atomic, so processors must not be constructed on two threads at
// once.
std::uint64_t g_lastPairingKey = 0;

// The timer passes only its id, so the map leads back to the processor. teardown erases the entry
// before it kills the timer; a tick that still arrives afterwards finds nothing and does nothing.
void pluginTimerProc(void*, unsigned, std::uintptr_t id, std::uint32_t)
{
    const auto& map = kivvst::timerProcessorMap();
    const auto it = map.find(id);
    if (it != map.end())
        it->second->idleTick();
}

// Each bit of the mask is one speaker, so the number of set bits equals the channel count. Five
// channels give 0x37, binary 110111: the six of 0x3F without bit 0x8, the low-frequency speaker.
// Any count not listed, 2 included, is stereo.
SpeakerArrangement arrangementFor(int channels)
{
    switch (channels) {
    case 3:
        return 0x7;
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 8:
        return 0xFF;
    default:
        return SpeakerArr::kStereo;
    }
}

// The k-th (1-based) of the '\'-separated names, at most 15 characters;
// "Aux k" when that one is missing or empty.
std::u16string auxOutputName(const char* names, int k)
{
    std::string text = names ? names : "";
    std::string name;
    std::size_t start = 0;
    // For "Drums\Bass\" and k = 2 the first pass moves start to 6, and the second finds the
    // separator at 10 and takes "Bass". For k = 3 the piece after the last separator is empty, so
    // the result is "Aux 3". Running out of separators before k ends the loop with the name still
    // empty, which leads to the same fallback.
    for (int i = 1; i <= k; ++i) {
        const std::size_t end = text.find('\\', start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (i == k)
            name = piece.substr(0, 15);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (name.empty())
        name = "Aux " + std::to_string(k);
    return std::u16string(name.begin(), name.end());
}

// Without allocating (any thread): at most capacity - 1 bytes of text, cut
// before a character that does not fit whole, and a terminator.
void copyWholeCharacters(char* dst, std::size_t capacity, const char* text)
{
    std::size_t n = strnlen(text, capacity);
    // No terminator within capacity bytes means the text does not fit. Now text[n] is the first
    // byte to be dropped; while it is a UTF-8 continuation byte (10xxxxxx), the cut would split a
    // character and moves back. With capacity 4 and the bytes 61 62 C3 A9, n goes from 3 to 2, and
    // "ab" is copied without half of the last character.
    if (n == capacity) {
        --n;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(dst, text, n);
    dst[n] = 0;
}

} // namespace

FUnknown* KivVstProcess::createInstance(void*)
{
    return static_cast<IAudioProcessor*>(new KivVstProcess());
}

KivVstProcess::KivVstProcess()
    : m_pairingKey(++g_lastPairingKey)
{
    setName("KivVSTProcess");
    // Entered at construction, not in initialize, so findByPairingKey already works when the host
    // connects the two sides first.
    kivvst::livingProcessors()[m_pairingKey] = this;
    // Every processor holds the one init object, so processors made before
    // any is initialised share it (and the application object it made).
    kivvst::acquireInitObject();
    m_holdsInitObject = true;
    TUID controllerCid;
    kivvst::fuidFromPluginConfig(1, controllerCid);
    setControllerClass(controllerCid);
}

KivVstProcess::~KivVstProcess()
{
    // Covers a processor that is released without terminate; after a terminate it finds nothing
    // left to release. The registry entry goes last, and from then on no refresh or key lookup can
    // reach this object.
    teardown();
    kivvst::livingProcessors().erase(m_pairingKey);
}

KivVstProcess* KivVstProcess::findByPairingKey(std::uint64_t key)
{
    const auto& processors = kivvst::livingProcessors();
    const auto it = processors.find(key);
    return it == processors.end() ? nullptr : it->second;
}

tresult KivVstProcess::initialize(FUnknown* context)
{
    // Tested before anything is touched, so a refused call leaves a running instance as it was.
    if (m_initialized || getHostContext())
        return kResultFalse;
    m_initialized = true;
    // offInterfaceThread compares against this id, so initialize has to run on the thread on which
    // the host accepts edits.
    m_uiThread = std::this_thread::get_id();

    m_context = context;
    m_instance =
        kivPlugin::PluginFactory::create("KIVPluginInstance", static_cast<kivPlugin::CExternalInterfaceAdapter*>(this));
    if (!m_instance) {
        teardown();
        return kResultFalse;
    }
    m_instance->registerInterface(this, kivPlugin::kAutomationId);
    m_instance->registerInterface(this, kivPlugin::kHostAdapterId);
    kivvst::registerInstance(context, m_instance);
    kivvst::lastProcessorContext() = context;
    m_streamInfo = kiv::queryInterfaceAs<kivPlugin::IStreamInfoInterface>(m_instance, kivPlugin::kStreamInfoId);

    // The constructor's hold serves the first initialize. teardown gives it back, so an initialize
    // after a terminate must take a new one; the flag keeps acquire and release in pairs.
    if (!m_holdsInitObject) {
        kivvst::acquireInitObject();
        m_holdsInitObject = true;
    }
    auto* const info = kiv::queryInterfaceAs<kivPlugin::IShellPluginInfoInterface>(
        kivvst::sharedInitObject(), kivPlugin::kPluginInfoId);
    if (!info) {
        // The host releases a processor whose initialize failed without
        // terminating it: nothing of this attempt stays registered.
        teardown();
        return kResultFalse;
    }

    // Block size, channel counts and tempo are stored before the DSP is handed the stream info
    // further down, so it starts with filled-in values.
    if (m_streamInfo)
        m_streamInfo->setMaxBlockSize(kMaxBlockSize);
    m_effectMode = kivvst::readPluginConfigKey(QStringLiteral("IsSynthEffect")) == QLatin1String("true");
    m_mainOutputChannels = 2;
    if (m_streamInfo)
        m_streamInfo->setNumInputs(2);
    const char* const auxNames = info->getAuxOutputNames();
    // Counts separators, not names, so each name needs one after it: "Drums\Bass\" gives 2
    // outputs, "Drums\Bass" only 1.
    m_auxOutputCount = static_cast<int>(std::count(auxNames, auxNames + std::strlen(auxNames), '\\'));
    m_auxOutputCount = std::min(m_auxOutputCount, kMaxAuxOutputs);
    m_outputBusCount = m_auxOutputCount + 1;
    m_scratch.reset(new float[3 * kScratchSamples]());
    if (m_streamInfo) {
        // Two channels for the main output and two for each auxiliary one: 3 auxiliary outputs
        // make 8 channels.
        m_streamInfo->setNumOutputs(2 + 2 * m_auxOutputCount);
        m_streamInfo->storeTempo(120.0);
    }

    m_dsp = kiv::queryInterfaceAs<kivPlugin::IDSPInterface>(m_instance, kivPlugin::kDspInterfaceId);
    if (m_dsp) {
        const char emptyPath = 0;
        m_dsp->setData(kivPlugin::kContentPathId, &emptyPath, 1);
        m_dsp->setStreamInfo(m_streamInfo);
    }
    // The editor itself waits until a window is asked for.
    if (auto* const holder = dynamic_cast<kivPlugin::IEditorHolder*>(m_instance))
        m_editor = holder->editorState();
    else
        m_editor = kiv::queryInterfaceAs<kivPlugin::IShellGUIInterface>(m_instance, kivPlugin::kEditorId);
    if (m_editor)
        m_editor->setHostFlag(kivvst::isProgramListHost(context));
    m_midiInput = kiv::queryInterfaceAs<kivPlugin::IMIDIInterface>(m_instance, kivPlugin::kMidiInputId);

    m_timerId = platform::win::setTimer(kIdleMilliseconds, &pluginTimerProc, {context, kivvst::factoryHostContext()});
    // If no timer could be had, the id stays 0 and idleTick is not driven from here. Queued edits
    // then leave only when an edit made on the interface thread flushes them.
    if (m_timerId)
        kivvst::timerProcessorMap()[m_timerId] = this;

    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk)
        return result;
    addBuses(info);
    m_playing = false;
    m_lastTempo = 0.0;
    m_lastBarLength = 0.0;

    m_hostParameterCount = kivvst::hostParameterCount(m_dsp);
    // The root DSP calls every row automatable; its rows say which are not.
    m_reportsToHost.reset(new bool[static_cast<std::size_t>(m_hostParameterCount) + 1]());
    for (int i = 0; i < m_hostParameterCount; ++i) {
        const kzParameterDescriptor* const row = m_dsp->getParameterInfo(i);
        // A parameter without a descriptor row goes by the DSP's answer alone.
        m_reportsToHost[static_cast<std::size_t>(i)] =
            m_dsp->isParameterAutomatable(i) && !(row && !row->isAutomatable());
    }
    // A host sends at most one queue per parameter it knows.
    m_queueCapacity = m_hostParameterCount + kMidiMappingParamCount + 128;
    m_queueCursor.reset(new int32[static_cast<std::size_t>(m_queueCapacity)]());
    m_queueNext.reset(new int32[static_cast<std::size_t>(m_queueCapacity)]());
    m_queueValue.reset(new ParamValue[static_cast<std::size_t>(m_queueCapacity)]());
    m_queueId.reset(new ParamID[static_cast<std::size_t>(m_queueCapacity)]());
    m_heap.reset(new int[static_cast<std::size_t>(m_queueCapacity)]());
    m_queueCount = 0;
    m_heapSize = 0;

    refreshController();
    // A controller initialised before this processor found no instance then.
    if (KivVstController* const c = controller())
        c->initialize(context);
    // When connect came before initialize there may have been no host application to create the
    // message with. The peer is known by now and so is the context, so the message is tried again
    // unless it already went out.
    if (getPeer() && !m_pairingSent)
        sendPairingMessage();
    // The first note plays what the instance was made with, idle tick or not.
    m_instance->settle();
    return kResultOk;
}

// The order of the calls fixes the bus numbers the host uses: the main output is bus 0 and
// auxiliary output k is bus k. The info object is needed only during the call.
void KivVstProcess::addBuses(kivPlugin::IShellPluginInfoInterface* info)
{
    addAudioInput(u"In1", SpeakerArr::kStereo);
    addAudioInput(u"In2", SpeakerArr::kStereo);
    const auto announceOutput = [this](int32 channel) {
        if (!m_dsp)
            return;
        const int32 payload[2] = {channel, 1};
        m_dsp->setData(kivPlugin::kAuxOutputId, payload, sizeof payload);
    };
    for (int32 c = 0; c < m_mainOutputChannels; ++c)
        announceOutput(c);
    addAudioOutput(u"MainOut1", arrangementFor(m_mainOutputChannels));
    // Auxiliary output k owns channels 2k and 2k + 1, directly after the main pair 0 and 1: output
    // 1 has channels 2 and 3, output 44 has 88 and 89. The DSP is told of both before the bus is
    // added.
    for (int k = 1; k <= m_auxOutputCount; ++k) {
        announceOutput(2 * k);
        announceOutput(2 * k + 1);
        addAudioOutput(auxOutputName(info->getAuxOutputNames(), k), SpeakerArr::kStereo, BusTypes::kAux);
    }
    addEventInput(u"Event Input", 16);
}

tresult KivVstProcess::terminate()
{
    // Our own state goes before the base class ends, while the context is still held. The buses
    // are removed as well, because a later initialize adds the full set again.
    teardown();
    removeAllBusses();
    return AudioEffect::terminate();
}

// Called from terminate, from the destructor and from an initialize that fails early, so it must
// cope with a half-built processor and with being run twice. Each resource is guarded by its own
// id, pointer or flag. The timer goes first, so that no idle tick meets an instance that is being
// taken down.
void KivVstProcess::teardown()
{
    if (m_timerId != 0) {
        kivvst::timerProcessorMap().erase(m_timerId);
        platform::win::killTimer(m_timerId);
        m_timerId = 0;
    }
    if (m_instance) {
        kivPlugin::CPlugin* const instance = m_instance;
        kivvst::unregisterInstance(instance);
        // Another processor under the same context takes the context back.
        for (const auto& [key, processor] : kivvst::livingProcessors()) {
            if (processor != this && processor->m_instance && processor->m_context.get() == m_context.get())
                kivvst::registerInstance(m_context.get(), processor->m_instance);
        }
        // These pointers were obtained from the instance and must not outlive it. They are cleared
        // before the release, so a call that comes back here while the instance goes away finds
        // null instead of a dying object.
        m_dsp = nullptr;
        m_editor = nullptr;
        m_midiInput = nullptr;
        m_streamInfo = nullptr;
        m_instance = nullptr;
        instance->release();
    }
    if (m_holdsInitObject) {
        m_holdsInitObject = false;
        kivvst::releaseInitObject();
    }
    m_queueCursor.reset();
    m_queueNext.reset();
    m_queueValue.reset();
    m_queueId.reset();
    m_heap.reset();
    m_queueCapacity = 0;
    m_queueCount = 0;
    m_heapSize = 0;
    m_scratch.reset();
    // With a count of 0, reportsToHost refuses every index, although its table is still allocated.
    m_hostParameterCount = 0;
    // Dropped only now, because handing the context to another processor above compares against
    // it. Without a context, the refresh below can choose only a controller paired through the
    // connection.
    m_context.reset();
    m_initialized = false;
    refreshController();
}

tresult KivVstProcess::connect(IConnectionPoint* other)
{
    // The base class has to accept the peer first, since sendPairingMessage gets it from getPeer.
    const tresult result = AudioEffect::connect(other);
    if (result == kResultOk)
        sendPairingMessage();
    return result;
}

void KivVstProcess::sendPairingMessage()
{
    IConnectionPoint* const peer = getPeer();
    if (!peer)
        return;
    // Only a host application can create the message object. This processor's own context is asked
    // first, then the factory's, which also serves a connection made before initialize. A source
    // that is missing or fails is passed over; if both fail, m_pairingSent stays false and
    // initialize can try again.
    for (FUnknown* source : {m_context.get(), kivvst::factoryHostContext()}) {
        const IPtr<IHostApplication> host = queryAs<IHostApplication>(source);
        if (!host)
            continue;
        TUID iid;
        std::memcpy(iid, IMessage::iid.bytes, sizeof iid);
        void* obj = nullptr;
        if (host->createInstance(iid, iid, &obj) != kResultOk || !obj)
            continue;
        // createInstance hands over a reference, which adopt takes on without adding another, so
        // the message is released on every way out of the loop.
        const auto message = IPtr<IMessage>::adopt(static_cast<IMessage*>(obj));
        message->setMessageID(kivvst::kPairingMessageId);
        IAttributeList* const attributes = message->getAttributes();
        if (!attributes)
            continue;
        // The key travels rather than a pointer: findByPairingKey turns it back into a processor,
        // or into null if that processor is gone.
        attributes->setInt(kivvst::kPairingKeyAttribute, static_cast<int64>(m_pairingKey));
        peer->notify(message.get());
        m_pairingSent = true;
        return;
    }
}

void KivVstProcess::pairController(KivVstController* controller)
{
    m_pairedController = controller;
    // All processors are refreshed, not just this one: another under the same context may have
    // been using this controller as its fallback and has to let go of it.
    refreshAllControllers();
}

void KivVstProcess::unpairController(KivVstController* controller)
{
    // A late call from an earlier controller must not undo a newer pairing.
    if (m_pairedController == controller)
        m_pairedController = nullptr;
    refreshAllControllers();
}

void KivVstProcess::refreshController()
{
    // A controller paired through the connection wins; the registry is consulted only without one,
    // and only while a context is held.
    KivVstController* chosen = m_pairedController;
    if (!chosen && m_context) {
        KivVstController* const registered = kivvst::findController(m_context.get());
        // One that another processor claimed through its connection is not ours.
        if (registered && (!registered->isPaired() || registered->processor() == this))
            chosen = registered;
    }
    m_controller.store(chosen, std::memory_order_release);
}

void KivVstProcess::refreshAllControllers()
{
    for (const auto& [key, processor] : kivvst::livingProcessors())
        processor->refreshController();
}

IComponentHandler* KivVstProcess::componentHandler() const
{
    KivVstController* const c = controller();
    return c ? c->getComponentHandler() : nullptr;
}

void KivVstProcess::idleTick()
{
    // What the audio thread reported since the last tick goes first.
    sendQueuedEdits();
    sendQueuedProgramNotices();
    if (!m_instance)
        return;
    m_instance->idle();
    m_instance->guiIdle();
}

static_assert(std::atomic<std::thread::id>::is_always_lock_free, "the audio thread reads the process thread's id");

// True when the host must not be called directly. The second test covers a host that runs process
// on its interface thread: the thread is the right one, but the call is still inside process.
// Relaxed order is enough, because the stored id can equal the caller's own only if this same
// thread stored it.
bool KivVstProcess::offInterfaceThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    return self != m_uiThread || self == m_processThread.load(std::memory_order_relaxed);
}

void KivVstProcess::toHost(kivvst::HostEditQueue::Kind kind, long index, double value)
{
    const auto id = static_cast<ParamID>(index);
    if (offInterfaceThread()) {
        m_hostEdits.push(kind, id, value);
        return;
    }
    // The host hears the edits in the order they were made.
    sendQueuedEdits();
    sendToHost({kind, id, value});
}

void KivVstProcess::sendQueuedEdits()
{
    if (!m_hostEdits.pending())
        return;
    // The first callback delivers an edit. The second gives the queue a parameter's present value
    // in the DSP when it asks for one; without a DSP, or for an id beyond the host parameters, the
    // answer is 0.
    m_hostEdits.take([this](const kivvst::HostEditQueue::Edit& edit) { sendToHost(edit); },
        [this](vst3::ParamID id) {
            return m_dsp && id < static_cast<ParamID>(m_hostParameterCount)
                ? static_cast<double>(m_dsp->getParameter(static_cast<int>(id)))
                : 0.0;
        });
}

void KivVstProcess::sendToHost(const kivvst::HostEditQueue::Edit& edit)
{
    IComponentHandler* const handler = componentHandler();
    // Without a handler the edit is dropped, not kept for later, so edits made before a controller
    // is linked do not reach the host.
    if (!handler)
        return;
    switch (edit.kind) {
    case kivvst::HostEditQueue::Kind::Begin:
        handler->beginEdit(edit.id);
        break;
    case kivvst::HostEditQueue::Kind::Perform:
        handler->performEdit(edit.id, edit.value);
        break;
    case kivvst::HostEditQueue::Kind::End:
        handler->endEdit(edit.id);
        break;
    }
}

bool KivVstProcess::reportsToHost(int index) const
{
    return m_reportsToHost && index >= 0 && index < m_hostParameterCount &&
        m_reportsToHost[static_cast<std::size_t>(index)];
}

bool KivVstProcess::setData(std::uint32_t, const void*, int)
{
    return false;
}

void KivVstProcess::parameterChanged(kivPlugin::IDSPInterface* dsp, long index, float value)
{
    // The upper bound keeps the narrowing to int exact where long is wider than 32 bits.
    if (index < 0 || index > INT32_MAX)
        return;
    const int i = static_cast<int>(index);
    // The DSP interface takes host parameters only; another index goes back
    // to the DSP that reported it.
    const bool hostParameter = i < m_hostParameterCount && m_dsp;
    kivPlugin::IDSPInterface* const target = hostParameter ? m_dsp : dsp;
    if (!target)
        return;
    target->setParameter(i, value);
    if (hostParameter && reportsToHost(i))
        toHost(kivvst::HostEditQueue::Kind::Perform, i, value);
}

void KivVstProcess::beginEdit(long hostIndex)
{
    if (hostIndex < 0 || hostIndex > INT32_MAX)
        return;
    toHost(kivvst::HostEditQueue::Kind::Begin, hostIndex);
}

void KivVstProcess::performEdit(long hostIndex, float value)
{
    if (hostIndex < 0 || hostIndex > INT32_MAX)
        return;
    if (m_dsp)
        m_dsp->setParameter(static_cast<int>(hostIndex), value);
    // reportsToHost is not asked here: it filters changes that start in the DSP, while a gesture
    // in the editor is passed on as it is.
    toHost(kivvst::HostEditQueue::Kind::Perform, hostIndex, value);
}

void KivVstProcess::endEdit(long hostIndex)
{
    // A negative index would reach the host as a parameter id it never saw.
    if (hostIndex < 0 || hostIndex > INT32_MAX)
        return;
    toHost(kivvst::HostEditQueue::Kind::End, hostIndex);
}

void KivVstProcess::programChanged(const char* name)
{
    if (offInterfaceThread()) {
        queueProgramNotice(false, name);
        return;
    }
    // Older notices go first, so that one still waiting cannot overwrite the name set now.
    sendQueuedProgramNotices();
    applyProgramNotice(false, name);
}

void KivVstProcess::programNamesChanged()
{
    if (offInterfaceThread()) {
        queueProgramNotice(true, nullptr);
        return;
    }
    sendQueuedProgramNotices();
    applyProgramNotice(true, nullptr);
}

bool KivVstProcess::programNoticesPending() const
{
    // A lost notice counts as pending too, since the next flush still has to make up for it.
    return m_programNotices.holdsAny() || m_programNoticeLost.load(std::memory_order_acquire);
}

void KivVstProcess::queueProgramNotice(bool namesChanged, const char* name)
{
    ProgramNotice notice;
    // A notice without a name cannot set one, so it becomes a request to read all names again.
    notice.namesChanged = namesChanged || !name;
    if (name)
        copyWholeCharacters(notice.name, sizeof notice.name, name);
    // The calling thread may be the audio thread, so a notice that finds no room is not retried.
    // One flag stands for any number of lost notices.
    if (!m_programNotices.tryPush(notice))
        m_programNoticeLost.store(true, std::memory_order_release);
}

void KivVstProcess::sendQueuedProgramNotices()
{
    ProgramNotice notice;
    // The queue is emptied before the lost flag is looked at, so the full re-read comes after
    // every single rename. The flag is read and cleared in one step, so a loss recorded meanwhile
    // is not wiped out unseen.
    while (m_programNotices.tryPop(notice))
        applyProgramNotice(notice.namesChanged, notice.namesChanged ? nullptr : notice.name);
    // A lost rename cannot be told again; reading every name anew is the
    // nearest the host can get.
    if (m_programNoticeLost.exchange(false, std::memory_order_acq_rel))
        applyProgramNotice(true, nullptr);
}

void KivVstProcess::applyProgramNotice(bool namesChanged, const char* name)
{
    KivVstController* const c = controller();
    if (!c)
        return;
    // A plain change of program needs only the new name when the host does not use program lists.
    // Otherwise the list is rebuilt and the current program set before restartComponent makes the
    // host look again.
    if (!namesChanged && !c->hostWantsProgramLists()) {
        c->setCurrentProgramName(name);
        return;
    }
    c->rebuildProgramList();
    synchroniseCurrentProgram(*c);
    if (IComponentHandler* const handler = c->getComponentHandler())
        handler->restartComponent(kParamTitlesChanged);
}

void KivVstProcess::synchroniseCurrentProgram(KivVstController& c)
{
    auto* const programs =
        kiv::queryInterfaceAs<kivPlugin::IProgramChangeInterface>(c.instance(), kivPlugin::kProgramChangeId);
    const IPtr<IVstSetCurrentProgram> current = queryAs<IVstSetCurrentProgram>(c.getHostContext());
    // The host interface is an optional extension; a host without it is left alone.
    if (!programs || !current)
        return;
    // An instance without a current program has none to report; a VST2
    // host takes the number for an index.
    const int program = programs->getProgram();
    if (program >= 0)
        current->setCurrentProgram(program);
}

tresult KivVstProcess::setBusArrangements(
    SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs, int32 numOuts)
{
    // The bus layout is fixed, so only the bus counts are checked here: two inputs, and the main
    // output plus the auxiliary ones. With 3 auxiliary outputs numOuts must be 4. The speaker
    // arrangements themselves are left to the base class.
    if (numIns == 2 && numOuts == m_outputBusCount)
        return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
    debugPrintf("numIns %d %d \n", static_cast<int>(numIns), 1);
    debugPrintf("numOuts %d %d \n", static_cast<int>(numOuts), m_outputBusCount);
    return kResultFalse;
}

uint32 KivVstProcess::getLatencySamples()
{
    if (!m_dsp)
        return 0;
    int size = 0;
    const void* const data = m_dsp->getData(kivPlugin::kLatencyId, &size);
    // The DSP answers with a raw block. Unless it is exactly 4 bytes long it is not taken as a
    // latency, and 0 is reported. The bytes are copied because the block need not be aligned for
    // an integer.
    if (!data || size != 4)
        return 0;
    uint32 latency = 0;
    std::memcpy(&latency, data, sizeof latency);
    return latency;
}

tresult KivVstProcess::setupProcessing(ProcessSetup& setup)
{
    if (m_streamInfo) {
        // Narrowed before the comparison, so that the test uses the same value that is stored; a
        // rate with no exact float form would otherwise look changed on every call.
        const float rate = static_cast<float>(setup.sampleRate);
        // Only modes above prefetch count as offline; prefetch is treated like real time.
        const bool offline = setup.processMode > kPrefetch;
        bool changed = false;
        if (rate != m_streamInfo->getSampleRate()) {
            m_streamInfo->setSampleRate(rate);
            changed = true;
        }
        if (offline != m_streamInfo->isOffline()) {
            m_streamInfo->setOffline(offline);
            changed = true;
        }
        // The DSP is given the stream info again only after a real change, so a host that repeats
        // the same setup does not disturb it.
        if (changed && m_dsp)
            m_dsp->setStreamInfo(m_streamInfo);
    }
    return AudioEffect::setupProcessing(setup);
}

uint32 KivVstProcess::getTailSamples()
{
    return 0;
}

tresult KivVstProcess::setState(IBStream* state)
{
    return setState(state, false);
}

tresult KivVstProcess::setState(IBStream* state, bool isPreset)
{
    return PluginStateChunk::readForProcessor(state, {m_instance, m_dsp, m_editor}, isPreset);
}

tresult KivVstProcess::getState(IBStream* state)
{
    return PluginStateChunk::write(state, {m_instance, m_dsp, m_editor});
}

int KivVstProcess::canDo(const char* text)
{
    // Answered before the DSP is consulted, so the handshake also works while there is no
    // instance.
    if (kivvst::equalsIgnoringCase(text, "hasQelExtensions"))
        return static_cast<int>(kivvst::kKivHandshake);
    return m_dsp ? static_cast<int>(m_dsp->reservedQuery1()) : 0;
}

std::intptr_t KivVstProcess::vendorSpecific(int32 opcode, std::intptr_t, void*, float opt)
{
    // Character codes are case-sensitive, so both spellings are listed. The opt value must be
    // exactly 1; otherwise the call goes to the DSP like any other.
    if ((opcode == vst2::fourCharCode("Qel!") || opcode == vst2::fourCharCode("QEL!")) && opt == 1.0f)
        return kivvst::kKivHandshake;
    return m_dsp ? m_dsp->reservedQuery2() : 0;
}

uint32 KivVstProcess::getProcessContextRequirements()
{
    using R = IProcessContextRequirements;
    // A host may leave unfilled what is not requested here, so code in process that starts to read
    // another field of the context needs its flag added.
    return R::kNeedTempo | R::kNeedTimeSignature | R::kNeedBarPositionMusic | R::kNeedProjectTimeMusic |
        R::kNeedTransportState;
}
