#pragma once

// A plug-in instance for the processor's tests, put in place of
// "KIVPluginInstance" while a ProbeRegistration lives: its DSP and MIDI
// input log every call with the frame at which it arrived, so a test sees
// what one host block turned into.

#include "kiv/Component.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/kzStreamInfo.h"
#include "parameters/kzDSP.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest {

struct ProbeCall {
    enum Kind { Process, SetParameter, Midi, TimeInfo };

    Kind kind;
    int frame; // frames rendered in the block before the call
    int frames = 0; // Process: the piece's length
    std::uint32_t flags = 0; // Process: flags word; TimeInfo: flags
    int index = 0; // SetParameter
    float value = 0.0f; // SetParameter
    double jump = 0.0; // TimeInfo
    std::uint8_t bytes[3] = {}; // Midi
};

std::string describe(const ProbeCall& call);

class ProbeLog {
public:
    ProbeLog() { calls.reserve(1 << 16); }

    void startBlock()
    {
        frame = 0;
        calls.clear();
    }
    std::vector<ProbeCall> of(ProbeCall::Kind kind) const;
    std::vector<int> pieces() const;
    // "Midi 90 3C 64 @100" and "SetParameter 7 0.5 @100" lines, in order.
    std::vector<std::string> deliveries() const;

    std::vector<ProbeCall> calls;
    int frame = 0;
};

// 148 host-visible rows of 181, with the four per part that are not automatable.
class ProbeDsp : public kiv::CInterfaceComponent, public kzDSP {
public:
    ProbeDsp(kzDSP_Parent* parent, kzStreamInfo* streamInfo, ProbeLog& log);

    void process(float** in, float** out, int frames, std::uint32_t* flags, int offset) override;
    void setParameter(int index, float value) override;
    void updateTimeInfo(std::uint32_t flags, double jump) override;
    void setStreamInfo(kivPlugin::IStreamInfoInterface* info) override;
    bool isParameterAutomatable(int index) override;
    bool setData(std::uint32_t id, const void* data, int size) override;
    const void* getData(std::uint32_t id, int* size) override;

    // What process writes: out[c][i] = in[c][i] (or -1 without input) + 10 * (c + 1).
    float* lastIn[2] = {};
    std::vector<std::uint32_t> dataIds;
    int streamInfoCalls = 0;
    std::uint32_t latency = 0; // answered for 'ltcy' when not 0

private:
    ProbeLog& m_log;
    std::vector<std::string> m_keys;
    std::vector<kzParameterDescriptor> m_rows;
};

class ProbeMidiInput : public kiv::CInterfaceComponent, public kivPlugin::IMIDIInterface {
public:
    explicit ProbeMidiInput(ProbeLog& log)
        : m_log(log)
    {
        setId(3);
    }

    bool receiveMidi(const MidiMessage* message, int frameOffset, bool fromHost) override;
    bool midiEvent(const MidiMessage*) override { return false; }
    void idle() override { }
    const MidiMessage* getMidiOutput(int index, int frames, int* offset, int* size) override;

    std::vector<MidiMessage> output; // answered by getMidiOutput, each at offset 5 x index
    int outputQueries = 0;
    bool fromHost = false;
    int frameOffset = -1;

private:
    ProbeLog& m_log;
};

// The instance's presets as its preset list answers for them (ids 5 and 6):
// a name is copied with its terminator when it is shorter than the size
// (which becomes its length), else cut to size - 1 bytes and terminated;
// an empty name fails. Choosing a program loads it, and the instance then
// names it to its host adapter, as a preset load does.
class ProbePrograms : public kiv::CInterfaceComponent,
                      public kivPlugin::IProgramListInterface,
                      public kivPlugin::IProgramChangeInterface {
public:
    struct Program {
        std::string folder;
        std::string name;
    };

    int getProgramCount() override { return static_cast<int>(programs.size()); }
    bool getProgramName(unsigned int index, char* buffer, unsigned int* size) override;
    bool getProgramFullName(unsigned int index, char* buffer, unsigned int* size) override;
    void setProgram(unsigned int index) override;
    int getProgram() override { return current; }

    std::vector<Program> programs;
    int current = -1;
    // The sizes the names were asked with, full names included.
    std::vector<unsigned int> askedSizes;
    kivPlugin::IAutomationInterface* automation = nullptr;

private:
    bool copyName(const std::string& name, char* buffer, unsigned int* size);
};

class ProbePlugin : public kivPlugin::CPlugin {
public:
    explicit ProbePlugin(kivPlugin::CExternalInterfaceAdapter* adapter);
    ~ProbePlugin() override;

    void release() override { delete this; }
    void idle() override { ++idleCalls; }
    void guiIdle() override { ++guiIdleCalls; }
    bool setChunk(std::uint32_t, const void*, int) override { return false; }
    void* getChunk(std::uint32_t, int*) override { return nullptr; }

    ProbeLog log;
    kzStreamInfo streamInfo;
    ProbeDsp dsp;
    ProbeMidiInput midi;
    // Offered only when the registration gave programs.
    ProbePrograms programs;
    kivPlugin::CExternalInterfaceAdapter* adapter;
    int idleCalls = 0;
    int guiIdleCalls = 0;
};

// Puts the probe in place of the instrument's instance while it lives.
class ProbeRegistration {
public:
    ProbeRegistration();
    // Each probe made meanwhile offers these programs.
    explicit ProbeRegistration(std::vector<ProbePrograms::Program> programs);
    ~ProbeRegistration();
    ProbeRegistration(const ProbeRegistration&) = delete;
    ProbeRegistration& operator=(const ProbeRegistration&) = delete;

private:
    void (*m_original)() = nullptr;
};

} // namespace hosttest
