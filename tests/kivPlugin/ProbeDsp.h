/*
 * Provides a root DSP whose parameter rows are generated from two counts and whose overrides store
 * what they receive in public fields. Tests set other public fields beforehand to choose the
 * answers, and two hooks let them run code in the middle of setStreamInfo and idle. The
 * constructor builds the rows and hands them to kzDSP, which serves the parameter values.
 */
#pragma once

#include "parameters/kzDSP.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plugintest {

// A root DSP for tests that records what reaches it: hostCount host-visible
// rows of totalCount; the rows in notAutomatable carry the flag and answer
// false to isParameterAutomatable.
class ProbeDsp : public kzDSP {
public:
    // The optional flag is written by the destructor, so it must still exist when the probe is
    // released.
    ProbeDsp(int hostCount, int totalCount, std::vector<int> notAutomatable = {}, bool* released = nullptr)
        : kzDSP(nullptr, nullptr)
        , m_keys(static_cast<std::size_t>(totalCount))
        , m_rows(static_cast<std::size_t>(totalCount))
        , m_released(released)
    {
        for (int i = 0; i < totalCount; ++i) {
            // The rows keep c_str() pointers into m_keys. Both vectors get their full size in the
            // initializer list and must not be resized later, or the rows and the pointer given to
            // setParameterTable would dangle.
            m_keys[i] = "PARAM" + std::to_string(i);
            m_rows[i] = {i, m_keys[i].c_str(), -1, 0.25f, m_keys[i].c_str(), nullptr, nullptr, 0, nullptr};
        }
        // The indices are not checked and must lie in 0 to totalCount - 1.
        for (int i : notAutomatable)
            m_rows[static_cast<std::size_t>(i)].flags = kzParameterDescriptor::kNotAutomatable;
        setParameterTable(m_rows.data(), hostCount, totalCount);
    }

    ~ProbeDsp() override
    {
        if (m_released)
            *m_released = true;
    }

    // Sends an observer event for any index without changing a parameter, even for rows the host
    // cannot see.
    void raise(int event, int index, float value) { notifyObserver(event, index, value); }

    bool setData(std::uint32_t id, const void* data, int size) override
    {
        // Recorded before the answer is given, so a refused block is logged too.
        dataIds.push_back(id);
        lastDataSize = size;
        (void)data;
        return acceptData;
    }
    const void* getData(std::uint32_t id, int* size) override
    {
        // An unknown id gives null with size 0. The string literal stays valid after the call.
        if (size)
            *size = id == answeredId ? 3 : 0;
        return id == answeredId ? "abc" : nullptr;
    }
    std::uint32_t getDataId(int n) override { return n == 0 ? answeredId : 0; }
    void setStreamInfo(kivPlugin::IStreamInfoInterface* info) override
    {
        ++streamInfoCalls;
        // Runs before the base class takes the new info, so a test can raise events while the
        // hand-over is still in progress.
        if (onSetStreamInfo)
            onSetStreamInfo();
        kzDSP::setStreamInfo(info);
    }
    void updateTimeInfo(std::uint32_t flags, double jump) override
    {
        timeFlags = flags;
        timeJump = jump;
    }
    void process(float**, float**, int frames, std::uint32_t* flags, int offset) override
    {
        processedFrames = frames;
        processedOffset = offset;
        processedFlags = flags ? *flags : 0;
    }
    bool isParameterAutomatable(int index) override
    {
        const kzParameterDescriptor* row = getParameterInfo(index);
        // An index without a row counts as automatable.
        return !row || row->isAutomatable();
    }
    int mapParameterToHost(kivPlugin::IDSPInterface* dsp, long index) override
    {
        // Knows a single pair. With the default fields even a match yields -1.
        return dsp == foreignDsp && index == foreignIndex ? foreignHostIndex : -1;
    }
    bool receiveMidi(const MidiMessage* message, int, bool fromHost) override
    {
        // Copies the message, which must not be null. This answers true and midiEvent false, so a
        // test can tell that the results are passed back and not made up on the way.
        received.push_back(*message);
        receivedFromHost = fromHost;
        return true;
    }
    bool midiEvent(const MidiMessage* message) override
    {
        events.push_back(*message);
        return false;
    }
    void idle() override
    {
        ++idleCalls;
        // A hook that leads back into idle recurses unless the caller stops it.
        if (onIdle)
            onIdle();
        kzDSP::idle();
    }

    std::vector<std::uint32_t> dataIds;
    // -1 here and in the fields below marks a call that has not happened, as 0 could be a real
    // argument.
    int lastDataSize = -1;
    bool acceptData = true;
    std::uint32_t answeredId = 0x74657374; // 'test'
    int streamInfoCalls = 0;
    std::function<void()> onSetStreamInfo;
    std::uint32_t timeFlags = 0;
    double timeJump = 0.0;
    int processedFrames = -1;
    int processedOffset = -1;
    std::uint32_t processedFlags = 0;
    kivPlugin::IDSPInterface* foreignDsp = nullptr;
    long foreignIndex = -1;
    int foreignHostIndex = -1;
    std::vector<MidiMessage> received;
    bool receivedFromHost = false;
    std::vector<MidiMessage> events;
    int idleCalls = 0;
    std::function<void()> onIdle;

private:
    std::vector<std::string> m_keys;
    std::vector<kzParameterDescriptor> m_rows;
    bool* m_released;
};

} // namespace plugintest
