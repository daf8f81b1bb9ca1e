#include "platform/win/DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace platform::win {

namespace {

void writeToStandardError(const char* text, void*)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

const DebugSink g_standardError{&writeToStandardError, nullptr};

// One pointer, so a reader never pairs one sink's function with another's context.
std::atomic<const DebugSink*> g_sink{nullptr};

} // namespace

void outputDebugString(const char* text)
{
    if (!text)
        return;
    const DebugSink* sink = g_sink.load(std::memory_order_acquire);
    if (!sink)
        sink = &g_standardError;
    sink->write(text, sink->context);
}

void setDebugSink(const DebugSink* sink)
{
    g_sink.store(sink, std::memory_order_release);
}

} // namespace platform::win
