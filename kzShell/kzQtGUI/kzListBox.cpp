/*
 * Draws a list box over a skin made of render layers and supplies the pictures for its scroll
 * bars. The widget's own area is painted through ChildPainter; the viewport first gets a matching
 * cut of the same backing image, and the list view then draws its items on top. Scroll bar parts
 * are drawn from a set of elements chosen by role, pressed state and direction. Changes to the
 * scroll bar settings repaint the owner, while changes to the automation state repaint the list
 * box itself.
 */
#include "kzShell/kzQtGUI/kzListBox.h"

#include "kzShell/kzQtGUI/kzStyle.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kTestItems = 10;

} // namespace

kzListBox::kzListBox(QWidget* parent)
    : QListWidget(parent)
    , ChildPainter(this)
    , kzScrollbarInfo(static_cast<ChildPainter*>(this))
    , _itemLayer(std::make_unique<RenderData>(this))
    , _selectedItemLayer(std::make_unique<RenderData>(this))
{
    for (auto& element : _elements)
        element = std::make_unique<RenderData>(this);
    for (RenderData* item : {_itemLayer.get(), _selectedItemLayer.get()}) {
        item->text = QStringLiteral("%s");
        item->textAlignment = RenderData::CenterLeft;
    }
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // The skin under the items shows through the viewport.
    QPalette palette = viewport()->palette();
    // All three groups are changed, so the skin still shows when the window loses focus or the
    // list is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, viewport()->backgroundRole(), QBrush(Qt::NoBrush));
    viewport()->setPalette(palette);
    viewport()->setFocusPolicy(Qt::NoFocus);
}

kzListBox::~kzListBox() = default;

int kzListBox::layerIndex(const RenderData* l) const
{
    // Extends the numbering past the ordinary layers: first the elements, then the item layer,
    // then the selected-item layer. With eight layers, element 3 is number 11. A layer not found
    // here is left to ChildPainter.
    for (int i = 0; i < kElementCount; ++i) {
        if (_elements[static_cast<std::size_t>(i)].get() == l)
            return kLayerCount + i;
    }
    if (l == _itemLayer.get())
        return kLayerCount + kElementCount;
    if (l == _selectedItemLayer.get())
        return kLayerCount + kElementCount + 1;
    return ChildPainter::layerIndex(l);
}

void kzListBox::repaintOwner()
{
    if (owner)
        owner->scheduleRepaint();
}

void kzListBox::setCustomScrollbar(bool on)
{
    customScrollbar = on;
    // The style draws a scroll bar only when it is the bar's own style.
    if (on) {
        // QWidget::setStyle does not take ownership, so the bars can share one style object.
        for (QScrollBar* bar : findChildren<QScrollBar*>())
            bar->setStyle(kzStyle::instance());
    }
    repaintOwner();
}

void kzListBox::setScrollBarWidth(int width)
{
    // Held to 0..kMaxScrollBarWidth, so a negative width becomes 0.
    scrollBarWidth = std::clamp(width, 0, kMaxScrollBarWidth);
    repaintOwner();
}

void kzListBox::setHandleDrawMode(int mode)
{
    handleDrawMode = mode;
    repaintOwner();
}

void kzListBox::setAutomationLayer(int number)
{
    automationLayer = number;
    scheduleRepaint();
}

void kzListBox::setAutomation(int state)
{
    automation = state;
    scheduleRepaint();
}

void kzListBox::createTestDoc()
{
    for (int n = 1; n <= kTestItems; ++n) {
        // Items are appended, so calling this twice leaves twenty.
        addItem(QString::number(n) + QLatin1Char(' ') + QDateTime::currentDateTime().toString(Qt::TextDate) +
            QStringLiteral(" bla bla bla "));
    }
}

void kzListBox::clearTestDoc()
{
    // Removes all items, not just those added by createTestDoc.
    clear();
}

// Scroll bars.

void kzListBox::drawElement(QPainter* painter, RenderData& e, const QRect& r)
{
    // Scaling comes before positioning, because the alignment is worked out from the size of the
    // scaled picture within the rectangle.
    const kzPixmap scaled = e.bumpScale(e.frameImage(0), r.width(), r.height());
    const QPoint position =
        r.topLeft() + e.pixmapOffset + RenderData::alignmentOffset(scaled.size(), r.size(), e.pixmapAlignment);
    e.drawWithEffects(painter, scaled, position);
}

void kzListBox::drawBackground(QPainter* painter, ChildPainter* painterOwner, QWidget* control, const QRect& rect)
{
    // Each of these is used below, and without them there is no image to copy from.
    if (!painterOwner || !control || !painterOwner->widget())
        return;
    painterOwner->renderImage();
    // Finds the spot under the control in the owner's picture: for a control at (180, 20) in the
    // owner, its corner (0, 0) maps to (180, 20). mapTo needs the owner's widget to be an ancestor
    // of the control.
    const QPoint p = control->mapTo(painterOwner->widget(), rect.topLeft());
    painter->drawImage(rect.topLeft(), painterOwner->backingImage(), QRect(p, rect.size()));
}

void kzListBox::drawSubLine(QPainter* painter, const QRect& rect, bool pressed, bool horizontal)
{
    // The button frame goes first so that the arrow picture lies on top of it.
    drawElement(painter, element(kButtonFrame, horizontal), rect);
    drawElement(painter, element(pressed ? kPressedUp : kUp, horizontal), rect);
}

void kzListBox::drawAddLine(QPainter* painter, const QRect& rect, bool pressed, bool horizontal)
{
    drawElement(painter, element(kButtonFrame, horizontal), rect);
    drawElement(painter, element(pressed ? kPressedDown : kDown, horizontal), rect);
}

void kzListBox::drawSlider(QPainter* painter, const QRect& rect, bool pressed, bool horizontal)
{
    RenderData& slider = element(pressed ? kPressedSlider : kSlider, horizontal);
    if (handleDrawMode != kWholeBoxSlider) {
        drawElement(painter, slider, rect);
        return;
    }
    painter->save();
    // The picture is laid out over the whole list box and cut to the handle, so a moving handle
    // uncovers another part of it instead of carrying it along.
    painter->setClipRect(rect, Qt::ReplaceClip);
    drawElement(painter, slider, QRect(0, 0, width(), height()));
    painter->restore();
}

void kzListBox::drawSliderFrame(QPainter* painter, const QRect& rect, bool horizontal)
{
    drawElement(painter, element(kSliderFrame, horizontal), rect);
}

// Painting.

void kzListBox::paintContent(QPainter* painter)
{
    drawLayers(painter, 0, 1, 0);
    paintBackground(painter);
}

void kzListBox::paintBackground(QPainter* painter)
{
    drawLayers(painter, 0, 0, 0);
}

bool kzListBox::viewportEvent(QEvent* e)
{
    if (e->type() != QEvent::Paint)
        return QListWidget::viewportEvent(e);
    renderImage();
    {
        // The inner scope ends this painter before the list view opens its own on the same
        // viewport.
        QPainter painter(viewport());
        // Shifts the image back by the viewport's place in the widget, so the skin lines up with
        // the surrounding frame: a viewport at (2, 2) draws it from (-2, -2).
        painter.drawImage(-viewport()->x(), -viewport()->y(), backingImage());
    }
    // The list view paints the viewport's items through paintEvent.
    _viewportPainting = true;
    const bool handled = QListWidget::viewportEvent(e);
    // Reset at once, so that a later paint of the widget itself takes the other path in
    // paintEvent.
    _viewportPainting = false;
    return handled;
}

void kzListBox::paintEvent(QPaintEvent* e)
{
    // This handler serves two surfaces. During a viewport paint the list view draws its items;
    // otherwise the widget's own area is painted from the layers.
    if (_viewportPainting) {
        QListWidget::paintEvent(e);
        return;
    }
    if (paintChildEvent(e))
        QListWidget::paintEvent(e);
}

void kzListBox::resizeEvent(QResizeEvent* e)
{
    if (resizeEventHook(e))
        QListWidget::resizeEvent(e);
    // Asked for even when the hook has consumed the event.
    scheduleRepaint();
}

void kzListBox::childEvent(QChildEvent* e)
{
    if (childEventHook(e))
        QListWidget::childEvent(e);
}

void kzListBox::moveEvent(QMoveEvent* e)
{
    if (moveEventHook(e))
        QListWidget::moveEvent(e);
    scheduleRepaint();
}
