/*
 * Prints formatted text to standard output, sends log lines to standard error and an optional
 * writer, and keeps the process-wide registry of log streams. Loading the library makes a first
 * registry; constructing another takes over its cells and deletes it, and unloading deletes
 * whichever is current. getStream answers a cell, and the caller fills an empty one with what
 * createStream makes.
 */
#include "kiv/Logger.h"

#include "kiv/Text.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <vector>

void debugPrintf(const char* format, ...)
{
    if (!format)
        return;
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The first formatting pass uses up args, so a second pass for long text needs its own copy.
    va_copy(again, args);
    const int n = kiv::formatTextV(text, sizeof text, format, args);
    va_end(args);
    // n is the full length without the terminator: 511 still fits in text, while 512 was cut short
    // and is formatted again into 513 bytes.
    if (n >= static_cast<int>(sizeof text)) {
        std::vector<char> longer(static_cast<std::size_t>(n) + 1);
        kiv::formatTextV(longer.data(), longer.size(), format, again);
        std::fputs(longer.data(), stdout);
    } else if (n > 0) {
        std::fputs(text, stdout);
    }
    va_end(again);
    std::fflush(stdout);
}

namespace kiv {

namespace {

std::atomic<LoggerRegistry*> g_current{nullptr};
std::atomic<DebugOutputWriter> g_debugOutput{nullptr};

} // namespace

void setDebugOutputWriter(DebugOutputWriter writer)
{
    g_debugOutput.store(writer);
}

ConsoleOutputStream::ConsoleOutputStream(std::string prefix)
    : m_prefix(std::move(prefix))
{ }

void ConsoleOutputStream::write(std::string message)
{
    const std::string line = m_prefix + message;
    if (!m_quiet)
        std::cerr << line << std::endl;
    // Loaded once, so the null test and the call see the same writer even if another thread
    // replaces it in between.
    if (const DebugOutputWriter writer = g_debugOutput.load())
        writer((line + "\n").c_str());
}

std::string loggerIdToName(std::uint64_t id)
{
    // Lowest byte first: 0x6261 gives "ab".
    std::string name;
    for (int i = 0; i < 8; ++i) {
        const char c = static_cast<char>((id >> (8 * i)) & 0xFF);
        if (c == 0)
            break;
        name.push_back(c);
    }
    return name;
}

LoggerRegistry::LoggerRegistry()
{
    LoggerRegistry* const previous = g_current.exchange(nullptr);
    if (previous) {
        m_cells = previous->m_cells;
        // No longer current, so it frees only its table and leaves the cells to us.
        delete previous;
    }
    g_current.store(this);
}

LoggerRegistry::~LoggerRegistry()
{
    // Test and clear are one atomic step. A registry that was already replaced fails it and must
    // not touch the cells, which its successor now shares.
    LoggerRegistry* expected = this;
    if (!g_current.compare_exchange_strong(expected, nullptr))
        return;
    for (auto& entry : m_cells) {
        delete *entry.second;
        delete entry.second;
    }
    m_cells.clear();
}

IDebugStream* LoggerRegistry::createStream(std::uint64_t id)
{
    return new ConsoleOutputStream("[" + loggerIdToName(id) + "] ");
}

LoggerRegistry::Cell* LoggerRegistry::getStream(std::int64_t id)
{
    Cell*& cell = m_cells[static_cast<std::uint64_t>(id)];
    if (!cell)
        cell = new Cell(nullptr);
    return cell;
}

LoggerRegistry* LoggerRegistry::current()
{
    return g_current.load();
}

namespace {

// One registry exists from library load on; the init object replaces it.
[[maybe_unused]] LoggerRegistry* const initLoggerRegistry = new LoggerRegistry();

// A host unloads the library, possibly without ever making an init object:
// whatever registry is current then goes with it.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() { delete LoggerRegistry::current(); }
} releaseAtUnload;

} // namespace

} // namespace kiv
