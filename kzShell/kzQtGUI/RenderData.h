#pragma once

#include <QImage>
#include <QString>

#include <boost/container/flat_map.hpp>

// The process-wide cache of loaded frame images, shared by every editor.
class RenderData {
public:
    using PixmapCache = boost::container::flat_map<QString, QImage>;

    static PixmapCache& pixmapCache();
};
