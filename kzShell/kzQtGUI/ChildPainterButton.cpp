/*
 * Draws a button from its state layers and runs the animation between off and on. paintContent
 * draws the button together with the sibling buttons that overlap it, each through paintState, so
 * every image holds the whole look of the shared area. paintState also records what it drew for
 * needsRender and starts or stops the timer. Each tick moves the frames on in stepAnimation and
 * then schedules the overlapping buttons, whose paint carries the cycle further. _animatedOn is
 * the state the animation has reached, and it trails isOn while a transition runs.
 */
#include "kzShell/kzQtGUI/ChildPainterButton.h"

#include "kzShell/kzQtGUI/kzWidgetSupport.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

using kzWidgets::frameCount;
using kzWidgets::isFilled;

namespace {

constexpr int kMaxTextAlpha = 255;
// Layer numbers as triStateLayer counts them, index + 1, so these stand for indices 1 to 6.
constexpr int kFirstMiddleLayer = 2;
constexpr int kLastMiddleLayer = 7;

bool drawsAtOneToOne(const kzPixmap& frame)
{
    // A null frame passes too, so a layer that has only a text is still drawn.
    return frame.isNull() || frame.devicePixelRatio() == 1.0;
}

void drawLayerFrame(QPainter* painter, RenderData& l, const kzPixmap& frame)
{
    l.draw(painter, frame, l.pixmapOffset);
}

} // namespace

ChildPainterButton::ChildPainterButton(QWidget* widget)
    : ChildPainter(widget)
    , _onLayer(std::make_unique<RenderData>(this))
    , _disabledLayer(std::make_unique<RenderData>(this))
    , _hoverLayer(std::make_unique<RenderData>(this))
    , _timer([this] { animationTick(); })
{ }

ChildPainterButton::~ChildPainterButton() = default;

int ChildPainterButton::layerIndex(const RenderData* l) const
{
    if (l == _onLayer.get())
        return kOnLayer;
    if (l == _disabledLayer.get())
        return kDisabledLayer;
    if (l == _hoverLayer.get())
        return kHoverLayer;
    return ChildPainter::layerIndex(l);
}

bool ChildPainterButton::drawingOn()
{
    return isOn() || _blink;
}

bool ChildPainterButton::showsMiddle() const
{
    return _triState == 1 && triStateLayer >= kFirstMiddleLayer && triStateLayer <= kLastMiddleLayer;
}

// direct draws the frame whatever its pixel ratio; otherwise a frame with a ratio other than 1 is
// left out.
void ChildPainterButton::drawOffState(QPainter* painter, bool direct)
{
    RenderData& l = showsMiddle() ? layer(triStateLayer - 1) : offLayer();
    const kzPixmap frame = l.frameImage(0);
    if (direct || drawsAtOneToOne(frame))
        drawLayerFrame(painter, l, frame);
}

void ChildPainterButton::drawOnState(QPainter* painter, bool direct)
{
    RenderData& on = onLayer();
    if (isFilled(on) || !on.text.isEmpty()) {
        const kzPixmap frame = on.frameImage(0);
        if (direct || drawsAtOneToOne(frame))
            drawLayerFrame(painter, on, frame);
        return;
    }
    // No look of its own: the off strip's last frame.
    RenderData& off = offLayer();
    // An off strip of 4 frames shows frame 3, the one at which its run towards on ends.
    const kzPixmap frame = off.frameImage(frameCount(off) - 1);
    if (direct || drawsAtOneToOne(frame))
        drawLayerFrame(painter, off, frame);
}

void ChildPainterButton::drawDisabledState(QPainter* painter)
{
    RenderData& disabled = disabledLayer();
    if (isFilled(disabled) || !disabled.text.isEmpty()) {
        drawLayerFrame(painter, disabled, disabled.frameImage(0));
        return;
    }
    RenderData& off = offLayer();
    drawLayerFrame(painter, off, off.frameImage(frameCount(off) - 1));
}

void ChildPainterButton::paintState(QPainter* painter)
{
    // The middle layer is a state of its own, drawn by drawOffState, and must not show among the
    // ordinary layers. A triStateLayer of 3 sets bit 2 and so leaves out index 2.
    const unsigned middleMask =
        triStateLayer > 1 && triStateLayer <= kLayerCount ? 1u << static_cast<unsigned>(triStateLayer - 1) : 0u;
    drawLayers(painter, 0, 1, middleMask);

    const bool on = drawingOn();
    // Without animation there is no transition: the shown state jumps to the wanted one.
    if (animationSpeed <= 0)
        _animatedOn = on;
    bool deferOn = false;
    if (_animatedOn != on) {
        // Turning off plays the on layer when it has a look of its own; turning on, or turning off
        // without one, plays the off strip.
        RenderData& strip = _animatedOn && (isFilled(onLayer()) || !onLayer().text.isEmpty()) ? onLayer() : offLayer();
        drawLayerFrame(painter, strip, strip.frameImage(_animationFrame));
    } else if (on) {
        // The on look waits until the hover layer is drawn, so that it ends up above it.
        if (drawHoverBeforeDown)
            deferOn = true;
        else if (_enabled)
            drawOnState(painter, false);
        else
            drawDisabledState(painter);
    } else if (_enabled) {
        drawOffState(painter, false);
    } else {
        drawDisabledState(painter);
    }
    QWidget* const w = widget();
    if (w && w->underMouse() && isFilled(hoverLayer()))
        drawLayerFrame(painter, hoverLayer(), hoverLayer().frameImage(_hoverFrame));
    if (deferOn) {
        if (_enabled)
            drawOnState(painter, false);
        else
            drawDisabledState(painter);
    }

    _neverPainted = false;
    _lastOn = on;
    _lastAnimationFrame = _animationFrame;
    _lastHoverFrame = _hoverFrame;
    // Decided anew at each paint, so the timer stops by itself once the transition is over and no
    // hover animation runs.
    if (isAnimating())
        _timer.start(animationSpeed);
    else
        _timer.stop();
}

// The buttons come in the order of the parent's child list, which is also their drawing order.
// Without a parent the button stands alone, and a null widget gives an empty list.
std::vector<ChildPainterButton*> ChildPainterButton::overlappingButtons(QWidget* w)
{
    std::vector<ChildPainterButton*> found;
    QWidget* const parent = w ? w->parentWidget() : nullptr;
    if (!parent) {
        if (auto* self = dynamic_cast<ChildPainterButton*>(w))
            found.push_back(self);
        return found;
    }
    const QRect own = w->geometry();
    for (QObject* child : parent->children()) {
        if (!child->isWidgetType())
            continue;
        auto* sibling = static_cast<QWidget*>(child);
        auto* button = dynamic_cast<ChildPainterButton*>(sibling);
        if (!button)
            continue;
        // The button itself always counts: it may be drawn before it is shown.
        if (sibling == w || (sibling->isVisible() && sibling->geometry().intersects(own)))
            found.push_back(button);
    }
    return found;
}

void ChildPainterButton::paintContent(QPainter* painter)
{
    QWidget* const w = widget();
    if (!w)
        return;
    for (ChildPainterButton* button : overlappingButtons(w)) {
        QWidget* const sibling = button->widget();
        // Moves the painter to the sibling's place in this widget's coordinates: a sibling at x 50
        // and this widget at x 40 give a shift of 10. It is undone after each button, or the
        // shifts would add up.
        const QPoint shift(sibling->x() - w->x(), sibling->y() - w->y());
        painter->translate(shift);
        button->paintState(painter);
        painter->translate(-shift);
    }
}

bool ChildPainterButton::needsRender()
{
    if (ChildPainter::needsRender() || _neverPainted || isOn() != _lastOn)
        return true;
    // A changed frame number matters only while something is animating.
    return isAnimating() && (_animationFrame != _lastAnimationFrame || _hoverFrame != _lastHoverFrame);
}

bool ChildPainterButton::isAnimating()
{
    if (animationSpeed < 1)
        return false;
    if (_animatedOn != isOn())
        return true;
    QWidget* const w = widget();
    return w && w->underMouse() && isFilled(hoverLayer());
}

void ChildPainterButton::stepAnimation()
{
    const bool on = isOn();
    if (animationSpeed <= 0) {
        _animatedOn = on;
        _animationFrame = 0;
        _hoverFrame = 0;
        return;
    }
    if (!_animatedOn && on) {
        ++_animationFrame;
        // With 4 off frames the ticks show 1, 2 and 3, and the fourth completes the change.
        // Without an on layer the count stays at 4, from where turning off counts back.
        if (_animationFrame >= frameCount(offLayer())) {
            _animatedOn = true;
            if (isFilled(onLayer()))
                _animationFrame = 0;
        }
    } else if (_animatedOn && !on) {
        if (isFilled(onLayer())) {
            ++_animationFrame;
            if (_animationFrame >= frameCount(onLayer())) {
                _animationFrame = 0;
                _animatedOn = false;
            }
        } else if (--_animationFrame < 0) {
            // The off strip has played backwards to its first frame.
            _animationFrame = 0;
            _animatedOn = false;
        }
    }
    QWidget* const w = widget();
    if (w && w->underMouse()) {
        ++_hoverFrame;
        if (_hoverFrame >= frameCount(hoverLayer()))
            _hoverFrame = 0;
    }
}

void ChildPainterButton::scheduleOverlappingRepaints()
{
    for (ChildPainterButton* button : overlappingButtons(widget()))
        button->scheduleRepaint();
}

void ChildPainterButton::animationTick()
{
    // The step comes first, so that the scheduled renders find the new frame numbers.
    stepAnimation();
    scheduleOverlappingRepaints();
}

RenderData& ChildPainterButton::textStateLayer()
{
    if (!_enabled)
        return disabledLayer();
    // Follows the animation, not isOn: the text changes when the transition is complete. A
    // disabled button takes the disabled layer in either state.
    return _animatedOn ? onLayer() : offLayer();
}

bool ChildPainterButton::drawLayerText(QPainter& painter, RenderData& l)
{
    QWidget* const w = widget();
    if (!w || l.text.isEmpty() || l.drawIntensity < 1)
        return false;
    // A prerendered image stands for the whole result, so neither the text nor the frame above it
    // is drawn again.
    if (l.prerender && !l.prerenderedImage.isNull()) {
        painter.drawImage(0, 0, l.prerenderedImage);
        return true;
    }
    QColor colour = l.textColor;
    // The intensity replaces the alpha of the text colour: 128 gives about half, and 300 is cut to
    // 255.
    colour.setAlpha(std::min(l.drawIntensity, kMaxTextAlpha));
    painter.setPen(colour);
    painter.setFont(w->font());
    painter.drawText(
        QRect(l.textOffset, w->size()), static_cast<int>(RenderData::qtAlignment(l.textAlignment)), l.text);
    // drawLayers passes over layers in this mode; their frame is drawn here, after the text it has
    // to cover.
    if (l.drawMode == RenderData::AboveText) {
        const kzPixmap frame = l.frameImage(0);
        if (!frame.isNull())
            painter.drawImage(l.pixmapOffset, frame);
    }
    return true;
}
