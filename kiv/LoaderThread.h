#pragma once

#include <thread>

namespace kiv {

// The thread that ran the library's static initialisation. Hosts load the
// library on their user-interface thread, which also runs the idle tick and
// the editor.
std::thread::id loaderThreadId();
bool isLoaderThread();

} // namespace kiv
