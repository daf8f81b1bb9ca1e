/*
 * Stacks two pictures behind a page and fades the upper one away. Both setters go through
 * setPicture, which fills the first frame of a layer; the blurred picture also starts a time line
 * whose steps lower the sharp layer's draw intensity to zero.
 */
#include "editor/Page.h"

namespace {

constexpr int kSharpLayer = 0;
constexpr int kBlurredLayer = 1;
constexpr double kFullStrength = 255.0;

} // namespace

FullScreenPage::FullScreenPage(QWidget* parent)
    : Page(parent)
{ }

FullScreenPage::~FullScreenPage() = default;

void FullScreenPage::setBackground(QImage picture)
{
    setPicture(kBlurredLayer, picture);
    // Ends a dissolve that is still running, so two time lines never drive the same layer; null is
    // fine here.
    delete _dissolve.data();
    _dissolve = new QTimeLine(kDissolveMs, this);
    _dissolve->setEasingCurve(QEasingCurve::OutCurve);
    connect(_dissolve, &QTimeLine::valueChanged, this, [this](qreal v) { onDissolve(v); });
    _dissolve->start();
}

void FullScreenPage::setUnalteredBackground(QImage picture)
{
    setPicture(kSharpLayer, picture);
}

void FullScreenPage::setPicture(int layerIndex, const QImage& picture)
{
    std::vector<kzPixmap>& frames = layer(layerIndex).frames;
    const kzPixmap frame(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    if (frames.empty())
        frames.push_back(frame);
    else
        frames.front() = frame;
    scheduleRepaint();
}

void FullScreenPage::onDissolve(qreal v)
{
    RenderData& sharp = layer(kSharpLayer);
    // Truncated: v = 0.25 gives 191. Steps that land on the same integer skip the repaint.
    const int intensity = static_cast<int>((1.0 - v) * kFullStrength);
    if (sharp.drawIntensity == intensity)
        return;
    sharp.drawIntensity = intensity;
    scheduleRepaint();
}
