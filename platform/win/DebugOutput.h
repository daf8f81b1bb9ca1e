#pragma once

namespace platform::win {

// Stand-in for the debugger output: each text goes to the current sink,
// which writes it to standard error unless a test or tool installed its own.
// Never called from the audio thread.
struct DebugSink {
    void (*write)(const char* text, void* context);
    void* context;
};

void outputDebugString(const char* text);

// The caller keeps the sink alive while it is installed; null restores the
// standard-error sink.
void setDebugSink(const DebugSink* sink);

} // namespace platform::win
