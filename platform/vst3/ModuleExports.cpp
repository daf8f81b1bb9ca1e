/*
 * Counts module entries and keeps the first entry's handle until the count is back at 0.
 */
#include "platform/vst3/ModuleExports.h"

#include <atomic>

namespace vst3 {

namespace {

std::atomic<int> g_entryCount{0};
std::atomic<void*> g_handle{nullptr};

} // namespace

bool enterModule(void* sharedLibraryHandle)
{
    if (g_entryCount.fetch_add(1) == 0)
        g_handle.store(sharedLibraryHandle);
    return true;
}

bool exitModule()
{
    int count = g_entryCount.load();
    do {
        // Tested again on each retry, because a failed exchange reloads count.
        if (count <= 0)
            return false;
    } while (!g_entryCount.compare_exchange_weak(count, count - 1));
    if (count == 1)
        g_handle.store(nullptr);
    return true;
}

void* moduleHandle()
{
    return g_handle.load();
}

} // namespace vst3
