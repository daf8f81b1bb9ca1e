#pragma once

#include "platform/win/DebugOutput.h"

#include <mutex>
#include <string>
#include <vector>

namespace ormel2test {

// Collects everything written to the debugger output while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> texts() const;
    // Everything written so far, joined.
    std::string all() const;
    bool contains(const std::string& fragment) const;
    void clear();

private:
    static void collect(const char* text, void* context);

    platform::win::DebugSink m_sink;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

} // namespace ormel2test
