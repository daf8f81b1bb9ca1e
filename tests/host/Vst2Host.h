#pragma once

// A small VST2 host for the tests: it makes an effect through an entry
// point (the built module's VSTPluginMain, or the one linked into the test),
// answers the callback as configured, records what the effect tells it, and
// drives the dispatcher, the parameters, events and blocks as a host does.

#include "platform/vst2/AEffect.h"
#include "platform/vst2/Opcodes.h"
#include "platform/vst2/Records.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hosttest {

using vst2::int32;
using vst2::intptr;

struct Vst2HostCall {
    int32 opcode;
    int32 index;
    intptr value;
    float opt;
};

class Vst2Host {
public:
    explicit Vst2Host(vst2::PluginMainProc entry);
    ~Vst2Host();
    Vst2Host(const Vst2Host&) = delete;
    Vst2Host& operator=(const Vst2Host&) = delete;

    // The answers to the effect's questions; set before open where they matter.
    intptr versionAnswer = vst2::kVstVersion;
    // An empty product string is not answered (0).
    std::string productString = "Vst2TestHost";
    std::string vendorString = "Ormel2 tests";
    intptr processLevel = vst2::kVstProcessLevelRealtime;
    std::optional<vst2::VstTimeInfo> timeInfo;
    intptr sizeWindowAnswer = 1;

    // The entry point's answer, kept; false when it gave none.
    bool open();
    vst2::AEffect* effect() const { return m_effect; }
    // effClose; the effect is gone afterwards.
    void close();

    intptr dispatch(int32 opcode, int32 index = 0, intptr value = 0, void* ptr = nullptr, float opt = 0.0f);
    // Rate, block size, then resume.
    void resume(float rate = 44100.0f, int32 block = 512);
    void suspend();

    // A MIDI event for the next sendEvents.
    void midi(int32 deltaFrames, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int32 flags = 0,
        char detune = 0, char noteOffVelocity = 0);
    void sysex(int32 deltaFrames, std::vector<char> bytes);
    // The events given since the last block as the host's record (valid
    // until the next call), and effProcessEvents with it.
    vst2::VstEvents* events();
    intptr sendEvents();
    // processReplacing into buffers of the effect's channel counts.
    void process(int32 frames);
    // The two halves of process: buffers for frames (outputs filled with a
    // marker), then the call alone, which allocates nothing.
    void prepare(int32 frames);
    void run(int32 frames);
    // Lets go of the events sent for the block.
    void endBlock();
    const std::vector<float>& output(int channel) const { return m_outputs[static_cast<std::size_t>(channel)]; }
    float peak() const;

    void setParameter(int32 index, float value) { m_effect->setParameter(m_effect, index, value); }
    float getParameter(int32 index) { return m_effect->getParameter(m_effect, index); }
    // The text of a text opcode (name, label, display, program name ...)
    // from a buffer that starts filled with kUnwritten.
    std::string text(int32 opcode, int32 index = 0, intptr value = 0);
    // How far the last text call wrote: the last byte that is not kUnwritten, + 1.
    std::size_t lastTextExtent() const { return m_textExtent; }
    std::vector<char> chunk(bool preset = false);
    intptr restore(const std::vector<char>& bytes, bool preset = false);

    std::vector<Vst2HostCall> calls() const;
    int count(int32 opcode) const;
    void clearCalls();

    static constexpr char kUnwritten = 0x55;
    static constexpr std::size_t kTextBuffer = 512;

private:
    static intptr callback(vst2::AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt);
    intptr answer(int32 opcode, int32 index, intptr value, void* ptr, float opt);

    vst2::PluginMainProc m_entry;
    vst2::AEffect* m_effect = nullptr;
    vst2::VstTimeInfo m_timeAnswer{};
    std::vector<vst2::VstMidiEvent> m_midi;
    std::vector<vst2::VstMidiSysexEvent> m_sysex;
    std::vector<std::vector<char>> m_sysexBytes;
    struct Sent {
        std::vector<vst2::VstMidiEvent> midi;
        std::vector<vst2::VstMidiSysexEvent> sysex;
        std::vector<std::vector<char>> sysexBytes;
        std::vector<char> block;
    };
    std::vector<Sent> m_sent;
    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
    std::vector<float*> m_inputPointers;
    std::vector<float*> m_outputPointers;
    std::size_t m_textExtent = 0;
    mutable std::mutex m_mutex;
    std::vector<Vst2HostCall> m_calls;
};

// The entry point of the built module (loaded once, kept for the process);
// null with a message when it does not load.
vst2::PluginMainProc builtModuleEntry(std::string& error);

} // namespace hosttest
