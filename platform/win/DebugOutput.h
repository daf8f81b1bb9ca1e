#pragma once

namespace platform::win {

// Stand-in for the debugger output: each text goes to the current sink,
// which writes it to standard error unless a test or tool installed its own.
// Never called from the audio thread.
using DebugSink = void (*)(const char* text, void* context);

void outputDebugString(const char* text);

// A null sink restores the standard-error sink.
void setDebugSink(DebugSink sink, void* context);

} // namespace platform::win
