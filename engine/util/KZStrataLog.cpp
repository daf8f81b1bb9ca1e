#include "engine/util/KZStrataLog.h"

#include "kiv/Text.h"
#include "platform/win/DebugOutput.h"

#include <cstdarg>
#include <cstring>

void strataLog(const char* format, ...)
{
    static constexpr char kPrefix[] = "Strata ";
    static constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
    char line[512];
    std::memcpy(line, kPrefix, kPrefixLength);
    // One byte stays free for the line feed, so a cut line still ends a line.
    std::va_list args;
    va_start(args, format);
    kiv::formatTextV(line + kPrefixLength, sizeof line - kPrefixLength - 1, format, args);
    va_end(args);
    const std::size_t length = std::strlen(line);
    line[length] = '\n';
    line[length + 1] = 0;
    platform::win::outputDebugString(line);
}
