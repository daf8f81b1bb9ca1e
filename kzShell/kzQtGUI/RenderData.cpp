#include "kzShell/kzQtGUI/RenderData.h"

RenderData::PixmapCache& RenderData::pixmapCache()
{
    static PixmapCache cache;
    return cache;
}
