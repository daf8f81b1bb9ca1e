/*
 * Hands out message numbers by name and counts how often a number is sent, delivering nothing. A
 * name's number is 0xC000 plus its position in a list that only grows, so it stays the same for
 * the life of the process. Sending and counting turn the number back into a slot of a fixed array.
 */
#include "platform/win/WindowMessages.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace platform::win {

namespace {

// Registered messages take numbers from the range Windows gives them.
constexpr unsigned kFirstRegistered = 0xC000;
// Names past the 64th still get a number, but sends of it are not counted and its count reads 0.
constexpr std::size_t kMaxCounted = 64;

struct Registry {
    std::mutex mutex;
    std::vector<std::string> names;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

std::array<std::atomic<long>, kMaxCounted> g_sent{};

} // namespace

unsigned registerWindowMessage(const char* name)
{
    if (!name || !*name)
        return 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (std::size_t i = 0; i < r.names.size(); ++i) {
        if (r.names[i] == name)
            return kFirstRegistered + static_cast<unsigned>(i);
    }
    r.names.emplace_back(name);
    return kFirstRegistered + static_cast<unsigned>(r.names.size() - 1);
}

std::intptr_t sendMessage(void*, unsigned message, std::uintptr_t, std::intptr_t)
{
    const unsigned slot = message - kFirstRegistered;
    if (message >= kFirstRegistered && slot < kMaxCounted)
        g_sent[slot].fetch_add(1);
    return 0;
}

long sentMessageCount(unsigned message)
{
    const unsigned slot = message - kFirstRegistered;
    return message >= kFirstRegistered && slot < kMaxCounted ? g_sent[slot].load() : 0;
}

} // namespace platform::win
