/*
 * Turns property writes and Qt events into changes of the frame's state, then schedules a repaint
 * to show them. A new "target" makes the widget drop its old connections and bind through the
 * dispatcher it finds. An incoming value ends up either as a frame index or as the text of layer
 * 0, depending on what that layer holds. Painting has two stages: ChildPainter handles the layers
 * through paintContent, then the layer texts are drawn straight onto the widget. For child, paint,
 * move and resize events a ChildPainter hook runs first, and its result decides whether the
 * QWidget handler runs as well.
 */
#include "kzShell/kzQtGUI/kzFrame.h"

#include "kzShell/kzQtGUI/Dispatcher.h"

#include <QContextMenuEvent>
#include <QDynamicPropertyChangeEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMaxTextAlpha = 255;

// (int)((n - 1) * v + 0.5), kept inside the int range for any value.
int frameOfValue(int frames, double v)
{
    // Adding 0.5 before the cast rounds to the nearest frame: 64 frames and a value of 0.25 give
    // 63 * 0.25 + 0.5 = 16.25, so frame 16. A value outside 0..1 can give an index outside the
    // strip.
    const double position = (frames - 1) * v + 0.5;
    // NaN has to be caught first, because std::clamp would hand it back unchanged and casting it
    // to int is undefined.
    if (std::isnan(position))
        return 0;
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(position, kLowest, kHighest));
}

} // namespace

kzFrame::kzFrame(QWidget* parent, const char* name)
    : QWidget(parent)
    , ChildPainter(this)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    // Tells Qt that painting covers the whole area, so it need not erase the widget beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_WState_ExplicitShowHide);
    setAttribute(Qt::WA_NoSystemBackground);
    // Every frame carries a target; an empty one binds nothing.
    setProperty("target", QStringLiteral(""));
}

kzFrame::~kzFrame() = default;

bool kzFrame::event(QEvent* e)
{
    if (e->type() != QEvent::DynamicPropertyChange ||
        static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() != "target")
        return QWidget::event(e);
    Dispatcher* dispatcher = findDispatcher(this);
    if (!dispatcher)
        return QWidget::event(e);
    e->accept();
    // Runs before bindWidget so that it removes the connections of the earlier target and not the
    // new ones.
    dispatcher->disconnectObject(this);
    const std::string target = property("target").toString().toUtf8().toStdString();
    // A successful bind consumes the event; after a failed one QWidget still gets to see it.
    if (dispatcher->bindWidget(this, target))
        return true;
    return QWidget::event(e);
}

void kzFrame::childEvent(QChildEvent* e)
{
    if (childEventHook(e))
        QWidget::childEvent(e);
}

void kzFrame::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    // Other buttons stay ignored and go on to the parent.
    if (e->button() == Qt::LeftButton) {
        Q_EMIT clicked();
        // QWidget::mousePressEvent ignores the event, so the accept has to come after that call.
        // Note that clicked is emitted on the press, not on the release.
        e->accept();
    }
}

void kzFrame::enterEvent(QEvent*)
{
    Q_EMIT enteredFrame();
}

void kzFrame::leaveEvent(QEvent*)
{
    Q_EMIT leftFrame();
}

void kzFrame::contextMenuEvent(QContextMenuEvent* e)
{
    Q_EMIT contextMenuRequested(mapToGlobal(e->pos()));
}

void kzFrame::paintEvent(QPaintEvent* e)
{
    // The paintChildEvent below returns false, so QWidget::paintEvent runs only where a subclass's
    // override returns true.
    if (paintChildEvent(e))
        QWidget::paintEvent(e);
}

void kzFrame::moveEvent(QMoveEvent* e)
{
    if (moveEventHook(e))
        QWidget::moveEvent(e);
    // Scheduled whatever the hook returned, so a move the hook has consumed still leads to a
    // repaint.
    scheduleRepaint();
}

void kzFrame::resizeEvent(QResizeEvent* e)
{
    if (resizeEventHook(e))
        QWidget::resizeEvent(e);
    scheduleRepaint();
}

void kzFrame::setVisible(bool visible)
{
    QWidget::setVisible(visible);
}

// Goes through the virtual setPositionWithoutValue, so a subclass that overrides that one also
// sees these changes. The index is stored as given, without a check against the number of frames.
void kzFrame::setPosition(int pos)
{
    if (pos != position)
        setPositionWithoutValue(pos);
}

void kzFrame::setPositionWithoutValue(int pos)
{
    if (pos == position)
        return;
    position = pos;
    scheduleRepaint();
}

void kzFrame::setValue(double value)
{
    RenderData& first = layer(0);
    const int frames = static_cast<int>(first.frames.size());
    // A strip needs at least two frames to show a value; a layer with one frame, or with a fake
    // pixmap, falls through to the text.
    if (!first.fakePixmap && frames > 1) {
        setPosition(frameOfValue(frames, value));
        return;
    }
    if (first.text.isEmpty())
        return;
    // The request starts from "%v" each time and not from the text now shown, so the previous
    // value's text does not leak into the next.
    first.setText(requestValueString(QStringLiteral("%v"), value));
    scheduleRepaint();
}

void kzFrame::requestRepaint()
{
    scheduleRepaint();
}

QString kzFrame::requestValueString(QString text, double value)
{
    // The text travels by reference, so a directly connected slot edits this local copy. With no
    // slot connected the text comes back as it was passed in.
    Q_EMIT getValueText(text, value);
    return text;
}

void kzFrame::setAutomationLayer(int l)
{
    if (l == automationLayer)
        return;
    automationLayer = l;
    scheduleRepaint();
}

void kzFrame::setAutomation(int state)
{
    if (state == automation)
        return;
    automation = state;
    scheduleRepaint();
}

void kzFrame::sendRenderDataState(bool on)
{
    Q_EMIT sendRenderDataString(layer(on ? 1 : 0).toString());
}

void kzFrame::sendRenderDataState(int state)
{
    // An out-of-range state picks the nearest layer: -1 gives layer 0, and a number past the end
    // gives the last layer.
    Q_EMIT sendRenderDataString(layer(std::clamp(state, 0, kLayerCount - 1)).toString());
}

void kzFrame::setLayerString(int index, const QString& s)
{
    layer(index).fromString(s, true);
}

void kzFrame::setRenderDataString(QString s)
{
    setLayerString(0, s);
}

void kzFrame::setRender2DataString(QString s)
{
    setLayerString(1, s);
}

void kzFrame::setRender3DataString(QString s)
{
    setLayerString(2, s);
}

void kzFrame::setRender4DataString(QString s)
{
    setLayerString(3, s);
}

void kzFrame::setRender5DataString(QString s)
{
    setLayerString(4, s);
}

void kzFrame::setRender6DataString(QString s)
{
    setLayerString(5, s);
}

void kzFrame::setRender7DataString(QString s)
{
    setLayerString(6, s);
}

void kzFrame::setRender8DataString(QString s)
{
    setLayerString(7, s);
}

void kzFrame::paintContent(QPainter* painter)
{
    drawLayers(painter, position, 0, 0);
}

bool kzFrame::paintChildEvent(QPaintEvent* event)
{
    ChildPainter::paintChildEvent(event);
    drawLayerTexts();
    return false;
}

void kzFrame::drawLayerTexts()
{
    // Texts are never part of the backing image: drawn anew on each paint,
    // a higher layer's over a lower one's.
    for (int index = 0; index < kLayerCount; ++index) {
        const RenderData& l = layer(index);
        if (l.text.isEmpty())
            continue;
        // Made inside the loop, so the painter ends before the next layer opens its own, and no
        // pen or font carries over.
        QPainter painter(this);
        // A prerendered text is drawn from its image, without the pen, font and alignment below;
        // while that image is null the layer shows no text.
        if (l.prerender) {
            if (!l.prerenderedImage.isNull())
                painter.drawImage(0, 0, l.prerenderedImage);
            continue;
        }
        QColor colour = l.textColor;
        colour.setAlpha(std::clamp(l.drawIntensity, 0, kMaxTextAlpha));
        painter.setPen(colour);
        painter.setFont(font());
        const int flags = static_cast<int>(RenderData::qtAlignment(l.textAlignment)) | Qt::TextSingleLine;
        // The offset moves the rectangle without shrinking it: in a widget 100 wide, an x offset
        // of 10 lays the text out from 10 to 110, so right-aligned text can run past the edge.
        painter.drawText(QRect(l.textOffset, size()), flags, l.text);
    }
}
