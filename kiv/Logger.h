#pragma once

#include <cstdint>
#include <map>
#include <string>

// Formats like printf (numbers always with a '.' decimal point) and writes the
// text to standard output as it stands; callers end their lines themselves.
void debugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace kiv {

// Where ConsoleOutputStream's lines go besides standard error: the
// debugger output, which a higher layer connects (the object model knows no
// platform). Until then the lines go nowhere else. Any thread; the writer
// must stay valid while set.
using DebugOutputWriter = void (*)(const char* text);
void setDebugOutputWriter(DebugOutputWriter writer);

class IDebugStream {
public:
    virtual ~IDebugStream() = default;
    virtual void write(std::string message) = 0;
};

// Writes prefix + message as one line to standard error (unless quiet) and
// always to the debugger output.
class ConsoleOutputStream : public IDebugStream {
public:
    explicit ConsoleOutputStream(std::string prefix);

    void write(std::string message) override;

    bool isQuiet() const { return m_quiet; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    const std::string& prefix() const { return m_prefix; }

private:
    bool m_quiet = false;
    std::string m_prefix;
};

// A logger id packs up to eight characters, the first in the lowest byte.
constexpr std::uint64_t makeLoggerId(const char* name)
{
    std::uint64_t id = 0;
    for (int i = 0; i < 8 && name && name[i]; ++i)
        id |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    return id;
}

// The id's characters up to the first zero byte.
std::string loggerIdToName(std::uint64_t id);

// The process-wide table of named log streams. Each id has a heap cell that
// holds its stream (null until one is placed there); cells outlive a change of
// registry, so a cell pointer once obtained stays valid while any registry is
// current. Made and replaced on the loading and user-interface threads only.
class LoggerRegistry {
public:
    using Cell = IDebugStream*;

    // Becomes the current registry, taking over the cells of the previous one,
    // which is deleted.
    LoggerRegistry();
    // The current registry deletes every stream and cell; any other frees only
    // its table.
    virtual ~LoggerRegistry();
    LoggerRegistry(const LoggerRegistry&) = delete;
    LoggerRegistry& operator=(const LoggerRegistry&) = delete;

    // A new console stream with the prefix "[name] "; the caller places it.
    virtual IDebugStream* createStream(std::uint64_t id);
    // The id's cell, made (holding null) when the id is new.
    virtual Cell* getStream(std::int64_t id);

    // Null only while a registry is being replaced.
    static LoggerRegistry* current();

protected:
    // For a family registry that recreates the streams it took over.
    std::map<std::uint64_t, Cell*>& cells() { return m_cells; }

private:
    std::map<std::uint64_t, Cell*> m_cells;
};

} // namespace kiv
