/*
 * Repaints run in two stages. scheduleRepaint marks a painting part and queues its widget, and
 * flushPendingRepaints later turns the queue into Qt updates. The paint event that follows reaches
 * paintChildEvent, which calls renderImage and copies the exposed part to the screen. Rendering
 * climbs first: drawAncestorBackground has the painting ancestor render its own image, copies the
 * piece under the widget, and only then does paintContent draw on top. The mark links the stages,
 * since it stops repeated requests and tells renderImage that the image is stale.
 */
#include "kzShell/kzQtGUI/ChildPainter.h"

#include "kzShell/kzQtGUI/kzStyle.h"
#include "platform/win/WindowMessages.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <map>
#include <set>

namespace {

// Ordered by pointer value, as the flush takes them. Not locked: the
// user-interface thread only.
std::map<const QWidget*, int>& pendingRepaints()
{
    static std::map<const QWidget*, int> pending;
    return pending;
}

unsigned repaintMessage()
{
    // A function-local static: safe against a concurrent first use.
    static const unsigned message = platform::win::registerWindowMessage("WM_QT_REPAINT");
    return message;
}

ChildPainter* painterOf(QWidget* w)
{
    return dynamic_cast<ChildPainter*>(w);
}

} // namespace

RepaintScheduler::RepaintScheduler(QWidget* widget)
    : _widget(widget)
{ }

RepaintScheduler::~RepaintScheduler()
{
    // The queue holds bare pointers; an entry left behind would make the flush call a destroyed
    // widget.
    pendingRepaints().erase(_widget);
}

void RepaintScheduler::repaintNow()
{
    if (_widget)
        _widget->repaint(0, 0, _widget->width(), _widget->height());
}

ChildPainter::ChildPainter(QWidget* widget)
    : RepaintScheduler(widget)
{
    for (auto& l : _layers)
        l = std::make_unique<RenderData>(this);
    if (widget)
        widget->setStyle(kzStyle::instance());
}

ChildPainter::~ChildPainter() = default;

void ChildPainter::scheduleRepaint()
{
    // The mark starts out set and falls when the image is rendered, so before the first render a
    // request queues nothing and does not reach the children.
    if (_repaintMark)
        return;
    _repaintMark = true;
    QWidget* const w = widget();
    // A hidden widget keeps its mark but is not queued; the mark makes its next paint event
    // render.
    if (w && w->isVisible())
        pendingRepaints().emplace(w, 1);
    scheduleChildRepaints();
}

void ChildPainter::scheduleChildRepaints()
{
    scheduleChildren(widget());
}

void ChildPainter::refreshChildImages(const kzPixmap&, int) { }

bool ChildPainter::needsRender()
{
    QWidget* const w = widget();
    if (!w || layer(0).text.isEmpty())
        return false;
    return w->font() != _cachedFont || w->palette().brush(QPalette::WindowText) != QBrush(_cachedTextColor);
}

bool ChildPainter::isTransparent()
{
    return false;
}

bool ChildPainter::childEventHook(QChildEvent*)
{
    return true;
}

bool ChildPainter::moveEventHook(QMoveEvent*)
{
    return true;
}

bool ChildPainter::resizeEventHook(QResizeEvent*)
{
    return true;
}

int ChildPainter::layerIndex(const RenderData* l) const
{
    for (int i = 0; i < kLayerCount; ++i) {
        if (_layers[static_cast<std::size_t>(i)].get() == l)
            return i;
    }
    return -1;
}

void ChildPainter::scheduleChildren(QWidget* w)
{
    if (!w)
        return;
    // A copy: a repaint request must not meet a list that changes under it.
    const QObjectList children = w->children();
    for (QObject* object : children) {
        if (!object->isWidgetType())
            continue;
        auto* child = static_cast<QWidget*>(object);
        // A painting child passes the request on to its own children through scheduleRepaint. Only
        // unpainted containers are descended into here; any other plain widget ends the search on
        // its branch.
        if (ChildPainter* painter = painterOf(child))
            painter->scheduleRepaint();
        else if (isPaintedByParent(child))
            scheduleChildren(child);
    }
}

bool ChildPainter::isPaintedByParent(QWidget* w)
{
    return w->layout() || w->inherits("QSplitter") || w->objectName() == QLatin1String("qt_scrollarea_viewport");
}

// Adds up positions through the containers between w and its ancestor. A widget at (10, 5) in a
// plain container at (20, 30) gets dx 30 and dy 35 in the parent of that container. The climb
// stops at a window, whose own position is not relative to a parent widget. w must not be null; dx
// and dy may be.
QWidget* ChildPainter::findPaintingAncestor(QWidget* w, int* dx, int* dy)
{
    int x = w->x();
    int y = w->y();
    QWidget* a = w->parentWidget();
    while (a && isPaintedByParent(a) && !a->windowFlags().testFlag(Qt::Window) && !painterOf(a)) {
        x += a->x();
        y += a->y();
        a = a->parentWidget();
    }
    if (dx)
        *dx = x;
    if (dy)
        *dy = y;
    return a;
}

bool ChildPainter::renderImage()
{
    QWidget* const w = widget();
    if (!w)
        return false;
    // A change of size counts as a mark, because the copy in paintChildEvent takes image and
    // widget coordinates as equal.
    if (_image.size() != w->size())
        _repaintMark = true;
    else if (!_repaintMark && !needsRender())
        return false;

    // Transparent where neither the ancestor nor the layers draw. A widget
    // of no size has a null image.
    kzPixmap image;
    if (w->width() > 0 && w->height() > 0) {
        image = kzPixmap(w->width(), w->height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The background goes in before the content; the other way round it would cover the
        // layers.
        drawAncestorBackground(&painter, QRect(0, 0, w->width(), w->height()));
        paintContent(&painter);
    }
    _image = image;
    // needsRender compares against this font and colour, so they have to be those the image was
    // rendered with.
    _cachedFont = w->font();
    _cachedTextColor = w->palette().brush(QPalette::WindowText).color();
    _repaintMark = false;
    ++_renderCount;
    clearAncestorMarks();
    return true;
}

void ChildPainter::drawAncestorBackground(QPainter* painter, const QRect& r)
{
    QWidget* const w = widget();
    if (!w)
        return;
    int dx = 0;
    int dy = 0;
    QWidget* const ancestor = findPaintingAncestor(w, &dx, &dy);
    if (ChildPainter* painterPart = ancestor ? painterOf(ancestor) : nullptr) {
        // The ancestor first: a child always copies an image that is up to date.
        painterPart->renderImage();
        // The source is shifted by the widget's place in the ancestor: with an offset of (30, 35),
        // the rectangle at (4, 2) is copied from (34, 37).
        painter->drawImage(r.topLeft(), painterPart->_image, QRect(dx + r.x(), dy + r.y(), r.width(), r.height()));
    }
    // Recorded even when no ancestor paints, so that paintChildEvent can tell a later move from
    // the place used here.
    _lastAncestorOffset = QPoint(dx, dy);
}

void ChildPainter::clearAncestorMarks()
{
    QWidget* const w = widget();
    for (QWidget* a = w ? w->parentWidget() : nullptr; a; a = a->parentWidget()) {
        ChildPainter* const painterPart = painterOf(a);
        if (!painterPart)
            continue;
        // An unmarked painting ancestor ends the walk. One that drawAncestorBackground has just
        // brought up to date is unmarked, so the walk then stops there at once.
        if (!painterPart->_repaintMark)
            break;
        painterPart->_repaintMark = false;
    }
}

bool ChildPainter::paintChildEvent(QPaintEvent* event)
{
    QWidget* const w = widget();
    if (!w)
        return false;
    int dx = 0;
    int dy = 0;
    QWidget* const ancestor = findPaintingAncestor(w, &dx, &dy);
    // Moved on its background, perhaps with a container between the two.
    if (ancestor && painterOf(ancestor) && QPoint(dx, dy) != _lastAncestorOffset)
        _repaintMark = true;
    const bool rendered = renderImage();
    QPainter painter(w);
    const QRect exposed = event->rect();
    // Without an image, only the ancestor's background is shown.
    if (!_image.isNull())
        painter.drawImage(exposed.topLeft(), _image, exposed);
    else
        drawAncestorBackground(&painter, exposed);
    if (rendered)
        refreshChildImages(_image, -1);
    return false;
}

void ChildPainter::drawLayers(QPainter* painter, int frame, int firstLayer, unsigned skipMask)
{
    if (firstLayer >= kLayerCount)
        return;
    // With firstLayer 1 and skipMask 4, bit 2 drops index 2 and the order is 7, 6, 5, 4, 3, 1.
    // Layers in AboveText mode or with an intensity below 1 are passed over as well.
    for (int index = kLayerCount - 1; index >= std::max(firstLayer, 0); --index) {
        RenderData& l = layer(index);
        if ((skipMask & (1u << index)) != 0 || l.drawIntensity < 1 || l.drawMode == RenderData::AboveText)
            continue;
        int shown = frame;
        if (index + 1 == automationLayer) {
            if (automation < 0)
                continue;
            shown = automation;
        }
        const kzPixmap image = l.frameImage(shown);
        if (image.isNull() && l.text.isEmpty())
            continue;
        l.draw(painter, image, l.pixmapOffset);
    }
}

// False means that the index is out of range or the layer is not to be drawn here. A layer with
// neither frames nor text answers true although nothing is drawn.
bool ChildPainter::drawLayerAtValue(QPainter* painter, double v, int index)
{
    if (index < 0 || index >= kLayerCount)
        return false;
    RenderData& l = layer(index);
    if (l.drawIntensity < 1 || l.drawMode == RenderData::AboveText)
        return false;
    int frame = 0;
    if (!l.fakePixmap) {
        const int n = static_cast<int>(l.frames.size());
        // Rounds to the nearest frame: 5 frames at 0.3 give 1.7, so frame 1, and at 1.0 give frame
        // 4. v is expected within 0 to 1 and is not clamped.
        if (n > 1)
            frame = static_cast<int>((n - 1) * v + 0.5);
        else if (n == 0 && l.text.isEmpty())
            return true;
    }
    l.draw(painter, l.frameImage(frame), l.pixmapOffset);
    return true;
}

int flushPendingRepaints()
{
    auto& pending = pendingRepaints();
    std::set<QWidget*> windows;
    int updates = 0;
    while (!pending.empty()) {
        auto* const w = const_cast<QWidget*>(pending.begin()->first);
        // Removed before use, so the loop ends and the iterator is not needed again.
        pending.erase(pending.begin());
        // An update asked for during a widget's own paint event would bring on another paint; such
        // a widget leaves the queue uncounted.
        if (w->testAttribute(Qt::WA_WState_InPaintEvent))
            continue;
        w->update(0, 0, w->width(), w->height());
        ++updates;
        windows.insert(w->window());
    }
    const unsigned message = repaintMessage();
    // Sent after all the updates, so one message serves a whole window: three pending widgets in
    // one window make three updates and one message.
    for (QWidget* window : windows)
        platform::win::sendMessage(window, message, 0, 0);
    return updates;
}

int pendingRepaintCount()
{
    return static_cast<int>(pendingRepaints().size());
}

bool isRepaintPending(const QWidget* widget)
{
    return pendingRepaints().count(widget) != 0;
}

void updateWidgetsInRect(QWidget* reference, QWidget* widget, const QRect& rect)
{
    if (!widget || !widget->isVisible())
        return;
    // mapTo needs reference to be the widget itself or one of its ancestors. Both corners belong
    // to a QRect, so a widget 10 pixels wide at x 0 covers 0 to 10 here.
    const QRect r(
        widget->mapTo(reference, QPoint(0, 0)), widget->mapTo(reference, QPoint(widget->width(), widget->height())));
    // A widget outside the rectangle ends its branch; its children are not tested.
    if (!rect.intersects(r))
        return;
    widget->update();
    const QObjectList children = widget->children();
    for (QObject* child : children) {
        if (child->isWidgetType())
            updateWidgetsInRect(reference, static_cast<QWidget*>(child), rect);
    }
}
