#pragma once

// The engine's log line: "Strata " + the formatted text + a line feed, sent to
// the debugger output. Lines longer than the fixed buffer are cut. Never call
// it from the audio thread.
void strataLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
