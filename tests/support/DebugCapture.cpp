/*
 * Registers a sink with the debugger output for as long as the object lives and appends each text
 * under a mutex, so one thread may write while another reads.
 */
#include "support/DebugCapture.h"

namespace ormel2test {

DebugCapture::DebugCapture()
    : m_sink{&DebugCapture::collect, this}
{
    platform::win::setDebugSink(&m_sink);
}

DebugCapture::~DebugCapture()
{
    platform::win::setDebugSink(nullptr);
}

void DebugCapture::collect(const char* text, void* context)
{
    auto* self = static_cast<DebugCapture*>(context);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_texts.emplace_back(text);
}

std::vector<std::string> DebugCapture::texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

std::string DebugCapture::all() const
{
    std::string joined;
    // texts() returns a copy made under the lock, so the mutex is free while the pieces are
    // joined.
    for (const std::string& t : texts())
        joined += t;
    return joined;
}

bool DebugCapture::contains(const std::string& fragment) const
{
    return all().find(fragment) != std::string::npos;
}

void DebugCapture::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.clear();
}

} // namespace ormel2test
