#include "kzShell/kzQtGUI/ChildPainter.h"

ChildPainter::ChildPainter(QWidget* widget)
    : m_widget(widget)
{
    for (auto& layer : m_layers)
        layer = std::make_unique<RenderData>(this);
}

ChildPainter::~ChildPainter() = default;

void ChildPainter::scheduleRepaint() { }

int ChildPainter::layerIndex(const RenderData* layer) const
{
    for (int i = 0; i < kLayerCount; ++i) {
        if (m_layers[static_cast<std::size_t>(i)].get() == layer)
            return i;
    }
    return -1;
}
