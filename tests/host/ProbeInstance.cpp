/*
 * Builds a plug-in instance that records what its host adapter does to it. The DSP and the MIDI
 * input share one ProbeLog, whose frame moves forward as process() renders, so each entry carries
 * the number of frames rendered before it. A test calls startBlock(), runs a host block and reads
 * the calls back through pieces() or deliveries(). ProbeRegistration swaps the factory's creator,
 * so it must exist before the instance is made.
 */
#include "ProbeInstance.h"

#include "kiv/FourCC.h"
#include "kiv/Text.h"
#include "kivPlugin/contracts/InterfaceIds.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace hosttest {

std::string describe(const ProbeCall& call)
{
    char text[96];
    switch (call.kind) {
    case ProbeCall::Process:
        kiv::formatText(text, sizeof text, "Process %d flags %u @%d", call.frames, call.flags, call.frame);
        break;
    case ProbeCall::SetParameter:
        kiv::formatText(
            text, sizeof text, "SetParameter %d %g @%d", call.index, static_cast<double>(call.value), call.frame);
        break;
    case ProbeCall::Midi:
        kiv::formatText(
            text, sizeof text, "Midi %02X %02X %02X @%d", call.bytes[0], call.bytes[1], call.bytes[2], call.frame);
        break;
    case ProbeCall::TimeInfo:
        kiv::formatText(text, sizeof text, "TimeInfo %u %g", call.flags, call.jump);
        break;
    }
    return text;
}

std::vector<ProbeCall> ProbeLog::of(ProbeCall::Kind kind) const
{
    std::vector<ProbeCall> found;
    for (const ProbeCall& call : calls) {
        if (call.kind == kind)
            found.push_back(call);
    }
    return found;
}

// The lengths add up to the frames rendered since startBlock(): a block of 512 split at frame 100
// gives 100 and 412.
std::vector<int> ProbeLog::pieces() const
{
    std::vector<int> frames;
    for (const ProbeCall& call : of(ProbeCall::Process))
        frames.push_back(call.frames);
    return frames;
}

std::vector<std::string> ProbeLog::deliveries() const
{
    std::vector<std::string> lines;
    for (const ProbeCall& call : calls) {
        if (call.kind == ProbeCall::Midi || call.kind == ProbeCall::SetParameter)
            lines.push_back(describe(call));
    }
    return lines;
}

namespace {

// False for 114 to 117, 124 to 127, 134 to 137 and 144 to 147. For example 126 gives 12 % 10 = 2,
// below 4, while 118 gives 4 and is automatable.
bool automatable(int index)
{
    return !(index >= 114 && index < 148 && (index - 114) % 10 < 4);
}

} // namespace

ProbeDsp::ProbeDsp(kzDSP_Parent* parent, kzStreamInfo* streamInfo, ProbeLog& log)
    : kzDSP(parent, streamInfo)
    , m_log(log)
    , m_keys(181)
    , m_rows(181)
{
    // Both vectors have their full size before the loop. Growing m_keys here would move its
    // strings and leave the c_str() pointers in earlier rows dangling.
    for (int i = 0; i < 181; ++i) {
        m_keys[static_cast<std::size_t>(i)] = "PROBE" + std::to_string(i);
        const char* key = m_keys[static_cast<std::size_t>(i)].c_str();
        m_rows[static_cast<std::size_t>(i)] = {i, key, -1, 0.5f, key, nullptr, nullptr,
            automatable(i) ? 0 : kzParameterDescriptor::kNotAutomatable, nullptr};
    }
    setParameterTable(m_rows.data(), 148, 181);
}

void ProbeDsp::process(float** in, float** out, int frames, std::uint32_t* flags, int)
{
    ProbeCall call{ProbeCall::Process, m_log.frame};
    call.frames = frames;
    call.flags = flags ? *flags : 0;
    // Logged before the frame moves on, so a piece is stamped with its start, not its end.
    m_log.calls.push_back(call);
    lastIn[0] = in ? in[0] : nullptr;
    lastIn[1] = in ? in[1] : nullptr;
    // The offset tells the channels apart: an input of 0.25 becomes 10.25 on the left and 20.25 on
    // the right, and a missing input gives 9 and 19.
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < frames; ++i)
            out[c][i] = (in && in[c] ? in[c][i] : -1.0f) + 10.0f * static_cast<float>(c + 1);
    }
    m_log.frame += frames;
}

void ProbeDsp::setParameter(int index, float value)
{
    ProbeCall call{ProbeCall::SetParameter, m_log.frame};
    call.index = index;
    call.value = value;
    m_log.calls.push_back(call);
    kzDSP::setParameter(index, value);
}

void ProbeDsp::updateTimeInfo(std::uint32_t flags, double jump)
{
    ProbeCall call{ProbeCall::TimeInfo, m_log.frame};
    call.flags = flags;
    call.jump = jump;
    m_log.calls.push_back(call);
}

void ProbeDsp::setStreamInfo(kivPlugin::IStreamInfoInterface* info)
{
    ++streamInfoCalls;
    kzDSP::setStreamInfo(info);
}

bool ProbeDsp::isParameterAutomatable(int index)
{
    return automatable(index);
}

bool ProbeDsp::setData(std::uint32_t id, const void*, int)
{
    dataIds.push_back(id);
    return false;
}

// Points at the latency member itself, so the answer follows later changes and is valid as long as
// the probe lives. A latency of 0 counts as no answer.
const void* ProbeDsp::getData(std::uint32_t id, int* size)
{
    const bool answer = id == kiv::fourCC("ltcy") && latency != 0;
    if (size)
        *size = answer ? 4 : 0;
    return answer ? &latency : nullptr;
}

// The logged position is the frames rendered so far, not the offset argument; that is kept apart
// in frameOffset, for the latest message.
bool ProbeMidiInput::receiveMidi(const MidiMessage* message, int offset, bool host)
{
    ProbeCall call{ProbeCall::Midi, m_log.frame};
    call.bytes[0] = message->status;
    call.bytes[1] = message->data1;
    call.bytes[2] = message->data2;
    m_log.calls.push_back(call);
    fromHost = host;
    frameOffset = offset;
    return true;
}

// A caller can count index up from 0 until it gets null. Index 2 is answered with offset 10.
const MidiMessage* ProbeMidiInput::getMidiOutput(int index, int, int* offset, int* size)
{
    ++outputQueries;
    if (index < 0 || index >= static_cast<int>(output.size())) {
        if (size)
            *size = 0;
        return nullptr;
    }
    if (offset)
        *offset = 5 * index;
    if (size)
        *size = 3;
    return &output[static_cast<std::size_t>(index)];
}

bool ProbePrograms::copyName(const std::string& name, char* buffer, unsigned int* size)
{
    askedSizes.push_back(*size);
    // The preset list would cut at size - 1 bytes: a size of 0 is the asker's
    // fault, which askedSizes shows.
    if (*size == 0)
        return false;
    if (name.empty()) {
        *size = 0;
        return false;
    }
    // With "Lead" and a size of 10, five bytes are copied and the size becomes 4. With a size of 4
    // the name no longer fits beside its terminator: "Lea" is stored, the size stays 4 and the
    // call still succeeds.
    if (name.size() < *size) {
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        *size = static_cast<unsigned int>(name.size());
    } else {
        std::memcpy(buffer, name.data(), *size - 1);
        buffer[*size - 1] = 0;
    }
    return true;
}

bool ProbePrograms::getProgramName(unsigned int index, char* buffer, unsigned int* size)
{
    return copyName(index < programs.size() ? programs[index].name : std::string(), buffer, size);
}

bool ProbePrograms::getProgramFullName(unsigned int index, char* buffer, unsigned int* size)
{
    const std::string name = index < programs.size() ? programs[index].folder + '/' + programs[index].name : "";
    return copyName(name, buffer, size);
}

void ProbePrograms::setProgram(unsigned int index)
{
    if (index >= programs.size())
        return;
    // Set before the notification, so a host that calls getProgram() from programChanged() sees
    // the new index.
    current = static_cast<int>(index);
    if (automation)
        automation->programChanged(programs[index].name.c_str());
}

namespace {

// The optional separates no registration of programs from an empty list, which still makes a probe
// offer the program interfaces.
std::optional<std::vector<ProbePrograms::Program>>& registeredPrograms()
{
    static std::optional<std::vector<ProbePrograms::Program>> programs;
    return programs;
}

} // namespace

// The DSP takes the addresses of streamInfo and log, so those members must stay declared ahead of
// it.
ProbePlugin::ProbePlugin(kivPlugin::CExternalInterfaceAdapter* host)
    : dsp(dynamic_cast<kzDSP_Parent*>(host), &streamInfo, log)
    , midi(log)
    , adapter(host)
{
    registerInterface(&streamInfo, kivPlugin::kStreamInfoId);
    registerInterface(&dsp, kivPlugin::kDspInterfaceId);
    registerInterface(&midi, kivPlugin::kMidiInputId);
    if (registeredPrograms()) {
        programs.programs = *registeredPrograms();
        programs.automation = dynamic_cast<kivPlugin::IAutomationInterface*>(host);
        registerInterface(&programs, kivPlugin::kProgramListId);
        registerInterface(&programs, kivPlugin::kProgramChangeId);
    }
}

ProbePlugin::~ProbePlugin()
{
    // The registered interfaces are members and die before the CPlugin base does, so they are
    // withdrawn while they still exist.
    clearInterfaces();
}

namespace {

// The instance is owned through release(), which deletes it.
kivPlugin::CPlugin* createProbe(kivPlugin::CExternalInterfaceAdapter* adapter)
{
    return new ProbePlugin(adapter);
}

kiv::CFactoryRegistry::Creator& instanceCreator()
{
    return kiv::CFactoryRegistry::classMap(typeid(kivPlugin::PluginFactory).name())["KIVPluginInstance"];
}

} // namespace

ProbeRegistration::ProbeRegistration()
    : m_original(instanceCreator())
{
    kivPlugin::PluginFactory::registerClass("KIVPluginInstance", &createProbe);
}

ProbeRegistration::ProbeRegistration(std::vector<ProbePrograms::Program> programs)
    : ProbeRegistration()
{
    registeredPrograms() = std::move(programs);
}

// Each registration puts back the creator it found, so nested ones must end in reverse order.
ProbeRegistration::~ProbeRegistration()
{
    instanceCreator() = m_original;
    registeredPrograms().reset();
}

} // namespace hosttest
