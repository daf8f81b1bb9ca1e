#include "platform/win/DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace platform::win {

namespace {

struct SinkSlot {
    DebugSink sink;
    void* context;
};

void writeToStandardError(const char* text, void*)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// Swapped whole so a reader never pairs one sink with another's context.
std::atomic<const SinkSlot*> g_slot{nullptr};
const SinkSlot g_standardError{&writeToStandardError, nullptr};

} // namespace

void outputDebugString(const char* text)
{
    if (!text)
        return;
    const SinkSlot* slot = g_slot.load(std::memory_order_acquire);
    if (!slot)
        slot = &g_standardError;
    slot->sink(text, slot->context);
}

void setDebugSink(DebugSink sink, void* context)
{
    // Slots are leaked on purpose: a concurrent writer may still hold the old
    // one, and sinks are replaced only by tests and tools, a few times per run.
    const SinkSlot* slot = sink ? new SinkSlot{sink, context} : nullptr;
    g_slot.store(slot, std::memory_order_release);
}

} // namespace platform::win
