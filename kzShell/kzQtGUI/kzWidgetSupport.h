#pragma once

#include "kzShell/kzQtGUI/RenderData.h"

#include <QMetaObject>

#include <cmath>

// Small laws the skinned widgets share.
namespace kzWidgets {

constexpr int kFirstLayerNumber = 1;
constexpr int kLastLayerNumber = 8;

// Layer numbers count from 1 (renderData) to 8 (render8Data).
inline bool isLayerNumber(int number)
{
    return number >= kFirstLayerNumber && number <= kLastLayerNumber;
}

// v limited to lo .. hi; not a number gives lo.
inline double clampValue(double v, double lo = 0.0, double hi = 1.0)
{
    if (std::isnan(v) || v < lo)
        return lo;
    return v > hi ? hi : v;
}

// A layer with something to show: a fake pixmap or at least one frame.
inline bool isFilled(const RenderData& layer)
{
    return layer.fakePixmap || !layer.frames.empty();
}

// The frames a layer offers: 1 for a fake pixmap.
inline int frameCount(const RenderData& layer)
{
    return layer.fakePixmap ? 1 : static_cast<int>(layer.frames.size());
}

// The frame of a strip for a normalised value, (int)((n - 1) v + 0.5); 0 for
// a fake pixmap or a single frame. Values outside 0..1 stay inside the strip.
int frameOfValue(const RenderData& layer, double v);

// Says on the debugger output and the standard error stream that a
// connection inside the toolkit failed; execution goes on.
void reportFailedConnection(const char* file, int line, const char* statement);

} // namespace kzWidgets

// Makes a connection and reports it when it fails.
#define KZ_CHECKED_CONNECT(statement)                                                                                  \
    do {                                                                                                               \
        if (!static_cast<bool>(statement))                                                                             \
            ::kzWidgets::reportFailedConnection(__FILE__, __LINE__, #statement);                                       \
    } while (false)
