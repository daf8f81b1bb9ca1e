/*
 * Supplies fakes and byte builders for checking how PluginStateChunk moves plug-in state. The fake
 * DSP, instance and editor append to one shared Log, so a test can compare the order of calls
 * across the three. FakeParties owns that log together with the fakes and hands them over as
 * Parties, and writeState runs PluginStateChunk::write over such parties into a memory stream.
 * Record composes bytes by hand instead, so a test can choose every field itself.
 */
#pragma once

#include "host/PluginStateChunk.h"
#include "kiv/FourCC.h"
#include "kiv/Text.h"
#include "kivPlugin/CPlugin.h"
#include "parameters/kzDSP.h"
#include "platform/vst3/MemoryStream.h"
#include "support/NullEditor.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace statetest {

// Takes the highest byte first, so 0x70727374 reads "prst".
inline std::string idText(std::uint32_t id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char>((id >> shift) & 0xFF));
    return text;
}

// Little-endian record bytes, built field by field.
struct Record {
    std::vector<char> bytes;

    // Shifting the unsigned form keeps negative values well defined: -2 is appended as FE FF FF
    // FF.
    Record& int32(std::int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
        return *this;
    }
    Record& real(float value)
    {
        // The bit pattern is copied, not converted: 0.5f is 0x3F000000 and is appended as 00 00 00
        // 3F.
        std::int32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return int32(bits);
    }
    // Length first, then the characters without a terminator: "ab" becomes 02 00 00 00 61 62.
    Record& block(const std::string& text)
    {
        int32(static_cast<std::int32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Record& zeros(std::size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    // Pads with zeros up to offset.
    Record& at(std::size_t offset)
    {
        // Bytes are never cut off: with six present, at(8) adds two and at(4) changes nothing.
        if (bytes.size() < offset)
            bytes.resize(offset, 0);
        return *this;
    }
};

// Everything the fakes below are asked, in order. Runs of parameter sets
// log one "values" entry.
using Log = std::vector<std::string>;

// A DSP with 148 host-visible rows of 181 that lists the data id 'prst'.
class LoggingDsp : public kzDSP {
public:
    static constexpr int kHostCount = 148;
    static constexpr int kTotalCount = 181;

    explicit LoggingDsp(Log& log)
        : kzDSP(nullptr, nullptr)
        , m_log(log)
        , m_rows(kTotalCount)
    {
        for (int i = 0; i < kTotalCount; ++i)
            m_rows[static_cast<std::size_t>(i)] = {i, nullptr, -1, 0.5f, "Row", nullptr, nullptr, 0, nullptr};
        // The table is passed as a pointer into m_rows, so that vector must keep its size from
        // here on.
        setParameterTable(m_rows.data(), kHostCount, kTotalCount);
    }

    bool setData(std::uint32_t id, const void*, int size) override
    {
        m_log.push_back("dsp " + idText(id) + " " + std::to_string(size));
        return false;
    }
    std::uint32_t getDataId(int n) override { return n == 0 ? kiv::fourCC("prst") : 0; }
    void setParameter(int index, float value) override
    {
        // Three sets in a row leave one entry, but a set that follows a "dsp" or "chunk" entry
        // starts a new one.
        if (m_log.empty() || m_log.back() != "values")
            m_log.push_back("values");
        kzDSP::setParameter(index, value);
    }

private:
    Log& m_log;
    std::vector<kzParameterDescriptor> m_rows;
};

// An instance that keeps the chunks it is given and answers the ones a test sets.
class LoggingInstance : public kivPlugin::CPlugin {
public:
    explicit LoggingInstance(Log& log)
        : m_log(log)
    { }

    void release() override { }
    void idle() override { }
    void guiIdle() override { }
    bool setChunk(std::uint32_t id, const void* data, int size) override
    {
        m_log.push_back("chunk " + idText(id) + " " + std::to_string(size));
        const char* const bytes = static_cast<const char*>(data);
        // Null data is kept as an empty string, so the key still shows that the chunk arrived. A
        // second chunk with the same id replaces the first.
        received[id] = bytes ? std::string(bytes, bytes + size) : std::string();
        return true;
    }
    void* getChunk(std::uint32_t id, int* size) override
    {
        const auto it = answers.find(id);
        // A missing answer and an empty one look the same to the caller: null, with *size left as
        // it was.
        if (it == answers.end() || it->second.empty())
            return nullptr;
        // The caller gets a malloc copy that is its own to free; answers stays untouched.
        void* copy = std::malloc(it->second.size());
        std::memcpy(copy, it->second.data(), it->second.size());
        *size = static_cast<int>(it->second.size());
        return copy;
    }

    std::map<std::uint32_t, std::string> answers;
    std::map<std::uint32_t, std::string> received;

private:
    Log& m_log;
};

class LoggingEditor : public ormel2test::NullEditor {
public:
    explicit LoggingEditor(Log& log)
        : m_log(log)
    { }

    void setParameter(long index, float value) override
    {
        char text[64];
        // Each value gets its own entry here, unlike in LoggingDsp: index 3 at 0.5 logs "editor
        // value 3 0.5".
        kiv::formatText(text, sizeof text, "editor value %ld %g", index, static_cast<double>(value));
        m_log.push_back(text);
    }
    bool restoreState(const char* data, long size, bool isPreset) override
    {
        m_log.push_back(std::string("editor ") + std::to_string(size) + (isPreset ? " preset" : ""));
        restored.assign(data, data + size);
        return true;
    }
    const char* saveState(int* size) override
    {
        *size = static_cast<int>(saved.size());
        // The pointer leads into saved itself and holds until a test changes that string.
        return saved.empty() ? nullptr : saved.data();
    }

    std::string saved;
    std::string restored;

private:
    Log& m_log;
};

// The three fakes as the parties of one record.
struct FakeParties {
    // Declared first because the fakes keep references to it: it is built before them and
    // destroyed after them.
    Log log;
    LoggingDsp dsp{log};
    LoggingInstance instance{log};
    LoggingEditor editor{log};

    PluginStateChunk::Parties parties() { return {&instance, &dsp, &editor}; }
};

inline std::vector<char> writeState(const PluginStateChunk::Parties& parties)
{
    vst3::MemoryStream stream;
    PluginStateChunk::write(&stream, parties);
    return stream.bytes();
}

} // namespace statetest
