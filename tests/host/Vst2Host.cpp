/*
 * Plays the host side of a VST2 effect: it calls an entry function, drives the effect through its
 * dispatcher and processReplacing, and records what the effect asks in return. Opened effects are
 * entered in a map shared by the hosts, through which the static callback finds the Vst2Host that
 * answers from its settable members. Queued MIDI and sysex events move into m_sent when events()
 * builds their record and stay there until endBlock. A block runs as prepare, run, endBlock, and
 * the effect must be open before run.
 */
#include "Vst2Host.h"

#include "ormel2-host/Module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <map>

namespace hosttest {

using namespace vst2;

namespace {

std::mutex g_hostsMutex;
std::map<AEffect*, Vst2Host*> g_hosts;
// The host whose entry call is running: the effect calls back before the
// host knows its record.
thread_local Vst2Host* t_opening = nullptr;

} // namespace

Vst2Host::Vst2Host(PluginMainProc entry)
    : m_entry(entry)
{
    // Recording from the audio thread must not allocate.
    m_calls.reserve(1 << 16);
}

Vst2Host::~Vst2Host()
{
    close();
}

bool Vst2Host::open()
{
    // Kept and put back, so that an open made inside another host's entry call leaves the outer
    // one in place.
    Vst2Host* const previous = t_opening;
    t_opening = this;
    m_effect = m_entry ? m_entry(&callback) : nullptr;
    t_opening = previous;
    if (!m_effect)
        return false;
    {
        // Registered before effOpen is sent: t_opening has been put back by then, so callbacks
        // during effOpen need the map to find this host.
        const std::lock_guard<std::mutex> lock(g_hostsMutex);
        g_hosts[m_effect] = this;
    }
    dispatch(effOpen);
    // Channel counts are read after effOpen, and a negative count becomes zero channels.
    m_inputs.assign(static_cast<std::size_t>(std::max(m_effect->numInputs, 0)), {});
    m_outputs.assign(static_cast<std::size_t>(std::max(m_effect->numOutputs, 0)), {});
    return true;
}

void Vst2Host::close()
{
    // A second close does nothing, so the destructor can follow an explicit one.
    if (!m_effect)
        return;
    // The address is kept as the map key, as m_effect is cleared first. The entry goes after
    // effClose, so requests made while closing still reach this host.
    AEffect* const effect = m_effect;
    dispatch(effClose);
    m_effect = nullptr;
    const std::lock_guard<std::mutex> lock(g_hostsMutex);
    g_hosts.erase(effect);
}

intptr Vst2Host::dispatch(int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    return m_effect ? m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt) : 0;
}

// Rate and block size are sent before the effect is switched on. The rate travels in the float
// argument, the block size in value.
void Vst2Host::resume(float rate, int32 block)
{
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(effSetBlockSize, 0, block);
    dispatch(effMainsChanged, 0, 1);
}

void Vst2Host::suspend()
{
    dispatch(effMainsChanged, 0, 0);
}

void Vst2Host::midi(int32 deltaFrames, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int32 flags,
    char detune, char noteOffVelocity)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    event.flags = flags;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    event.detune = detune;
    event.noteOffVelocity = noteOffVelocity;
    m_midi.push_back(event);
}

// The event's dump pointer stays null for now; events() sets it once the bytes are where they will
// stay. Entry n of m_sysex belongs to entry n of m_sysexBytes.
void Vst2Host::sysex(int32 deltaFrames, std::vector<char> bytes)
{
    m_sysexBytes.push_back(std::move(bytes));
    VstMidiSysexEvent event{};
    event.type = kVstSysExType;
    event.byteSize = sizeof(VstMidiSysexEvent);
    event.deltaFrames = deltaFrames;
    event.dumpBytes = static_cast<int32>(m_sysexBytes.back().size());
    m_sysex.push_back(event);
}

intptr Vst2Host::sendEvents()
{
    return dispatch(effProcessEvents, 0, 0, events());
}

VstEvents* Vst2Host::events()
{
    // What is sent lives until the block returns, as a host's events do.
    Sent& sent = m_sent.emplace_back();
    sent.midi = std::move(m_midi);
    sent.sysex = std::move(m_sysex);
    sent.sysexBytes = std::move(m_sysexBytes);
    // A moved-from vector has no promised content, so the queues are emptied explicitly for the
    // next block.
    m_midi.clear();
    m_sysex.clear();
    m_sysexBytes.clear();
    const std::size_t count = sent.midi.size() + sent.sysex.size();
    // The record with room for every pointer, as hosts allocate it.
    sent.block.assign(offsetof(VstEvents, events) + std::max<std::size_t>(count, 2) * sizeof(VstEvent*), 0);
    auto* const events = reinterpret_cast<VstEvents*>(sent.block.data());
    events->numEvents = static_cast<int32>(count);
    VstEvent** const list = &events->events[0];
    // MIDI events come first and sysex after them, whatever their queueing order or deltaFrames: a
    // note queued after a sysex still precedes it in the list.
    std::size_t n = 0;
    for (VstMidiEvent& event : sent.midi)
        list[n++] = reinterpret_cast<VstEvent*>(&event);
    for (std::size_t i = 0; i < sent.sysex.size(); ++i) {
        sent.sysex[i].sysexDump = sent.sysexBytes[i].data();
        list[n++] = reinterpret_cast<VstEvent*>(&sent.sysex[i]);
    }
    return events;
}

void Vst2Host::process(int32 frames)
{
    prepare(frames);
    run(frames);
    endBlock();
}

// Pointers are collected anew for each block because assign may move a buffer when the size grows.
void Vst2Host::prepare(int32 frames)
{
    const auto size = static_cast<std::size_t>(std::max(frames, 0));
    m_inputPointers.clear();
    m_outputPointers.clear();
    for (std::vector<float>& input : m_inputs) {
        input.assign(size, 0.0f);
        m_inputPointers.push_back(input.data());
    }
    for (std::vector<float>& output : m_outputs) {
        // Filled with a value far above normal audio, so samples the effect leaves unwritten stand
        // out in peak().
        output.assign(size, 123.0f);
        m_outputPointers.push_back(output.data());
    }
}

// Takes the buffers as prepare left them, so frames must not exceed the count given there.
void Vst2Host::run(int32 frames)
{
    m_effect->processReplacing(m_effect, m_inputPointers.data(), m_outputPointers.data(), frames);
}

// Frees the sent events, which ends the life of any record that events() returned.
void Vst2Host::endBlock()
{
    m_sent.clear();
}

float Vst2Host::peak() const
{
    float largest = 0.0f;
    for (const std::vector<float>& output : m_outputs) {
        // A NaN counts as infinity, because std::max would otherwise drop it: comparing with NaN
        // is false and keeps the old maximum.
        for (const float v : output)
            largest = std::max(largest, std::isfinite(v) ? std::fabs(v) : INFINITY);
    }
    return largest;
}

std::string Vst2Host::text(int32 opcode, int32 index, intptr value)
{
    char buffer[kTextBuffer];
    std::memset(buffer, kUnwritten, sizeof buffer);
    dispatch(opcode, index, value, buffer);
    // Finds how far the effect wrote, up to the last byte that differs from the filler. "abc" with
    // its terminator gives 4, and bytes changed beyond the terminator count too.
    m_textExtent = 0;
    for (std::size_t i = 0; i < sizeof buffer; ++i) {
        if (buffer[i] != kUnwritten)
            m_textExtent = i + 1;
    }
    // strnlen stops at the buffer's end, so text without a terminator is not read past it.
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::vector<char> Vst2Host::chunk(bool preset)
{
    void* data = nullptr;
    const intptr size = dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    if (size <= 0 || !data)
        return {};
    // Copied at once, since the memory belongs to the effect and a later call may change it.
    const auto* const bytes = static_cast<const char*>(data);
    return std::vector<char>(bytes, bytes + size);
}

intptr Vst2Host::restore(const std::vector<char>& bytes, bool preset)
{
    // A copy of its own, so that a reader past the end meets the sanitizer.
    std::unique_ptr<char[]> copy(new char[std::max<std::size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return dispatch(effSetChunk, preset ? 1 : 0, static_cast<intptr>(bytes.size()), copy.get());
}

// Returns a copy made under the lock, so a test can walk through it while the effect goes on
// calling.
std::vector<Vst2HostCall> Vst2Host::calls() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

int Vst2Host::count(int32 opcode) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_calls.begin(), m_calls.end(), [opcode](const Vst2HostCall& c) { return c.opcode == opcode; }));
}

void Vst2Host::clearCalls()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Clearing keeps the reserved capacity, so recording still needs no allocation afterwards.
    m_calls.clear();
}

intptr Vst2Host::callback(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    Vst2Host* host = nullptr;
    {
        // The lock covers just the lookup and is released before answer runs.
        const std::lock_guard<std::mutex> lock(g_hostsMutex);
        const auto it = effect ? g_hosts.find(effect) : g_hosts.end();
        host = it != g_hosts.end() ? it->second : nullptr;
    }
    // During the entry call the map has no record yet, so the host opening on this thread answers.
    // With none opening, the effect gets 0.
    if (!host)
        host = t_opening;
    return host ? host->answer(opcode, index, value, ptr, opt) : 0;
}

intptr Vst2Host::answer(int32 opcode, int32 index, intptr value, void* ptr, float opt)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Once the reserved space, at least 65536 entries, is full, further calls are answered but
        // not recorded; growing the vector would allocate.
        if (m_calls.size() < m_calls.capacity())
            m_calls.push_back({opcode, index, value, opt});
    }
    // Empty text answers 0 and leaves the buffer alone. Longer text is cut to kVstMaxProductStrLen
    // - 1 characters, leaving room for the terminator.
    const auto write = [ptr](const std::string& text) -> intptr {
        if (text.empty() || !ptr)
            return 0;
        std::strncpy(static_cast<char*>(ptr), text.c_str(), kVstMaxProductStrLen - 1);
        static_cast<char*>(ptr)[kVstMaxProductStrLen - 1] = 0;
        return 1;
    };
    switch (opcode) {
    case audioMasterVersion:
        return versionAnswer;
    case audioMasterGetProductString:
        return write(productString);
    case audioMasterGetVendorString:
        return write(vendorString);
    case audioMasterGetCurrentProcessLevel:
        return processLevel;
    case audioMasterGetTime:
        if (!timeInfo)
            return 0;
        // The effect gets a pointer to this copy, so later changes to timeInfo do not reach it
        // until its next request overwrites the copy.
        m_timeAnswer = *timeInfo;
        return reinterpret_cast<intptr>(&m_timeAnswer);
    case audioMasterSizeWindow:
        return sizeWindowAnswer;
    case audioMasterIOChanged:
    case audioMasterUpdateDisplay:
        return 1;
    default:
        return 0;
    }
}

PluginMainProc builtModuleEntry(std::string& error)
{
    // Static, so the module is loaded on the first call and stays loaded. A failed load is
    // remembered as well: later calls do not try again, and dlerror may then have nothing to say,
    // hence the fixed text below.
    static void* const handle = dlopen(ormel2host::Module::binaryPath(ORMEL2_MODULE_BUNDLE).c_str(), RTLD_NOW);
    if (!handle) {
        const char* const reason = dlerror();
        error = reason ? reason : "the module does not load";
        return nullptr;
    }
    auto* const entry = reinterpret_cast<PluginMainProc>(dlsym(handle, "VSTPluginMain"));
    if (!entry)
        error = "the module exports no VSTPluginMain";
    return entry;
}

} // namespace hosttest
