#include "kiv/LoaderThread.h"

namespace kiv {

std::thread::id loaderThreadId()
{
    // A function-local constant, so a static initialiser of another file that
    // asks first still records the loading thread.
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

bool isLoaderThread()
{
    return std::this_thread::get_id() == loaderThreadId();
}

namespace {

[[maybe_unused]] const std::thread::id initLoaderThread = loaderThreadId();

} // namespace

} // namespace kiv
