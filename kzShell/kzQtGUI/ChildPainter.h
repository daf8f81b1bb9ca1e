#pragma once

#include "kzShell/kzQtGUI/RenderData.h"
#include "kzShell/kzQtGUI/kzPixmap.h"

#include <QColor>
#include <QFont>
#include <QPoint>

#include <array>
#include <memory>

class QChildEvent;
class QMoveEvent;
class QPaintEvent;
class QPainter;
class QRect;
class QResizeEvent;
class QWidget;

// What every painting part is: the widget it belongs to, which is also the
// key under which the widget waits in the process's set of pending repaints.
class RepaintScheduler {
public:
    explicit RepaintScheduler(QWidget* widget);
    // Takes the widget out of the pending repaints.
    virtual ~RepaintScheduler();
    RepaintScheduler(const RepaintScheduler&) = delete;
    RepaintScheduler& operator=(const RepaintScheduler&) = delete;

    // An immediate repaint of the whole widget.
    virtual void repaintNow();

    QWidget* widget() const { return _widget; }

private:
    QWidget* _widget;
};

// The painting part of every skinned widget: a backing image of the widget's
// look, rendered from its eight render layers over the matching piece of the
// nearest painting ancestor's image, so that skinned widgets sit on their
// parents' skin without Qt's background propagation. A paint event copies
// the exposed part of the image; the image is rendered again only when the
// widget was marked, resized, moved on its background or needsRender says so.
//
// User-interface thread only.
class ChildPainter : public RepaintScheduler {
public:
    static constexpr int kLayerCount = 8;

    // Gives the widget the toolkit's style.
    explicit ChildPainter(QWidget* widget);
    ~ChildPainter() override;

    // Marks the widget and queues it (when visible) for the next flush, with
    // every painting part below it; nothing while it is marked already.
    virtual void scheduleRepaint();
    virtual void scheduleChildRepaints();
    // Told after every render of the backing image.
    virtual void refreshChildImages(const kzPixmap& image, int);
    // Draws the widget's own look into the backing image.
    virtual void paintContent(QPainter* painter) = 0;
    // Whether the image is out of date though nothing marked it: layer 0
    // shows a text and the font or text colour changed since the last render.
    virtual bool needsRender();
    virtual bool isTransparent();
    // The painting part's share of the widget's paint event (QWidget's own
    // handler has the same name and another result): brings the image up to
    // date and shows the exposed part. True asks the widget to run its base
    // handler too.
    virtual bool paintChildEvent(QPaintEvent* event);
    // True lets the widget's base handler run.
    virtual bool childEventHook(QChildEvent* event);
    virtual bool moveEventHook(QMoveEvent* event);
    virtual bool resizeEventHook(QResizeEvent* event);
    // The index of a layer in this painter's layer storage; -1 for a layer
    // that is not its own. Widgets with further layers number them on.
    virtual int layerIndex(const RenderData* layer) const;

    // Schedules every painting part among w's children, looking through
    // containers that isPaintedByParent.
    static void scheduleChildren(QWidget* w);
    // Containers painted from the ancestor above them: widgets with a
    // layout, splitters and scroll-area viewports.
    static bool isPaintedByParent(QWidget* w);
    // The ancestor whose image lies under w, and w's place in it; null, or a
    // widget that has no painting part, when there is no image under w.
    static QWidget* findPaintingAncestor(QWidget* w, int* dx, int* dy);

    // Renders the image when it is out of date; true when it rendered.
    bool renderImage();
    // Draws the painting ancestor's image under the rectangle r of this widget.
    void drawAncestorBackground(QPainter* painter, const QRect& r);
    void clearAncestorMarks();
    // Layers firstLayer .. 7 at frame, the highest first so that layer 0
    // ends on top; a set bit of skipMask leaves its layer out. The
    // automation layer shows the automation frame.
    void drawLayers(QPainter* painter, int frame, int firstLayer, unsigned skipMask);
    // One layer at the frame of a normalised value.
    bool drawLayerAtValue(QPainter* painter, double v, int layer);

    RenderData& layer(int index) { return *_layers[static_cast<std::size_t>(index)]; }
    const RenderData& layer(int index) const { return *_layers[static_cast<std::size_t>(index)]; }
    const kzPixmap& backingImage() const { return _image; }
    bool repaintMarked() const { return _repaintMark; }
    // Renders of the backing image so far.
    int renderCount() const { return _renderCount; }

    // The layer number (index + 1) that shows the host automation state;
    // any other value: none.
    int automationLayer = 0;
    // The frame the automation layer shows; below 0 it is not drawn.
    int automation = -1;

protected:
    void setRepaintMark() { _repaintMark = true; }

private:
    bool _repaintMark = true;
    kzPixmap _image;
    QFont _cachedFont;
    QColor _cachedTextColor;
    std::array<std::unique_ptr<RenderData>, kLayerCount> _layers;
    QPoint _lastAncestorOffset{-1, -1};
    int _renderCount = 0;
};

// Issues one update per pending widget and one repaint message per
// top-level window, and empties the set; answers the number of updates.
int flushPendingRepaints();
int pendingRepaintCount();
bool isRepaintPending(const QWidget* widget);
// Marks for update every visible widget of the tree below widget that meets
// rect, given in reference's coordinates.
void updateWidgetsInRect(QWidget* reference, QWidget* widget, const QRect& rect);
