#pragma once

#include "kzShell/kzQtGUI/RenderData.h"

#include <array>
#include <memory>

class QWidget;

// Stand-in for the painting part of the toolkit's widgets, until child
// painting brings the real one: the widget's eight render layers, the place of
// a layer among them (which names its prerendered file), and repaint
// requests, which nothing flushes yet.
class ChildPainter {
public:
    static constexpr int kLayerCount = 8;

    explicit ChildPainter(QWidget* widget);
    virtual ~ChildPainter();
    ChildPainter(const ChildPainter&) = delete;
    ChildPainter& operator=(const ChildPainter&) = delete;

    virtual void scheduleRepaint();
    // The index of a layer in this painter's layer storage; -1 for a layer
    // that is not its own. Widgets with further layers number them on.
    virtual int layerIndex(const RenderData* layer) const;

    QWidget* widget() const { return m_widget; }
    RenderData& layer(int index) { return *m_layers[static_cast<std::size_t>(index)]; }

private:
    QWidget* m_widget;
    std::array<std::unique_ptr<RenderData>, kLayerCount> m_layers;
};
