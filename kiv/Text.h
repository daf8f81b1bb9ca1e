#pragma once

#include <cstdarg>
#include <cstddef>

namespace kiv {

// printf and scanf conversions that ignore the process locale: a host or a
// QApplication may have set LC_NUMERIC to a comma-decimal locale, and texts
// and stored files must still read "0.5". No allocation after load.

// Formats into text (always terminated when size > 0); answers what snprintf answers.
int formatText(char* text, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int formatTextV(char* text, std::size_t size, const char* format, std::va_list args);

// sscanf under the C locale; answers the number of conversions.
int scanText(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// Copies at most size - 1 bytes and terminates.
void copyText(char* text, std::size_t size, const char* source);

} // namespace kiv
