#pragma once

#include <cstdint>

namespace platform::win {

// Stand-in for registered window messages (RegisterWindowMessageA,
// SendMessageA). Nothing here receives them: a sent message is only counted.

// The same number for the same name for the whole process, never 0.
unsigned registerWindowMessage(const char* name);
// Counts the message; answers 0.
std::intptr_t sendMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
// Messages of that number sent so far in the process.
long sentMessageCount(unsigned message);

} // namespace platform::win
