/*
 * Picks the strip frame for a value and reports failed connections.
 */
#include "kzShell/kzQtGUI/kzWidgetSupport.h"

#include "platform/win/DebugOutput.h"

#include <cstdio>

namespace kzWidgets {

namespace {

constexpr std::size_t kReportSize = 1024;

} // namespace

int frameOfValue(const RenderData& layer, double v)
{
    const int n = frameCount(layer);
    if (layer.fakePixmap || n <= 1)
        return 0;
    // Rounds to the nearest frame: five frames and v 0.6 give 4 * 0.6 + 0.5 = 2.9, so frame 2.
    return static_cast<int>((n - 1) * clampValue(v) + 0.5);
}

void reportFailedConnection(const char* file, int line, const char* statement)
{
    char text[kReportSize];
    std::snprintf(text, sizeof text, "%s(%d): assertion %s\n", file, line, statement);
    platform::win::outputDebugString(text);
    std::fprintf(stderr, "\n%s", text);
}

} // namespace kzWidgets
