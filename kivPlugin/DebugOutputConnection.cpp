// Connects the object model's console streams to the debugger-output stand-in
// while the library loads: neither ground layer may know the other.
#include "kiv/Logger.h"
#include "platform/win/DebugOutput.h"

namespace {

const bool g_connected = [] {
    kiv::setDebugOutputWriter(&platform::win::outputDebugString);
    return true;
}();

} // namespace
