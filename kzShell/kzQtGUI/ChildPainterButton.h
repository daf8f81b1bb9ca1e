#pragma once

#include "kzShell/kzQtGUI/ChildPainter.h"
#include "kzShell/kzQtGUI/kzIdleTimer.h"

#include <QTimer>

#include <memory>
#include <vector>

class QPainter;

// The painting part of the toolkit's buttons: an off look (layer index 0),
// an On, a Disabled and a Hover layer, seven extra layers drawn underneath,
// an optional middle look for a three-state button, and frame-by-frame
// animations between off and on and while hovering. Buttons that overlap
// are painted into each other's backing images, so coalesced painting
// stays right however they are stacked.
class ChildPainterButton : public ChildPainter {
public:
    // Numbers of the layers beyond the eight: prerendered file names count on.
    enum ExtraLayer { kOnLayer = kLayerCount, kDisabledLayer, kHoverLayer };

    explicit ChildPainterButton(QWidget* widget);
    ~ChildPainterButton() override;

    // The button's full look, in the painter's coordinates.
    virtual void paintState(QPainter* painter);
    // Pressed down or checked.
    virtual bool isOn() = 0;
    // Every visible overlapping button of the same parent, this one
    // included, in the parent's child order.
    void paintContent(QPainter* painter) override;
    bool needsRender() override;
    int layerIndex(const RenderData* l) const override;

    // One animation step, then a repaint of the overlapping buttons: what
    // each tick of the animation timer does.
    virtual void animationTick();
    void stepAnimation();
    bool isAnimating();
    bool animationRunning() const { return _timer.isActive(); }
    void scheduleOverlappingRepaints();
    // The buttons of w's parent that overlap w, w included, in child order.
    static std::vector<ChildPainterButton*> overlappingButtons(QWidget* w);

    RenderData& offLayer() { return layer(0); }
    RenderData& onLayer() { return *_onLayer; }
    RenderData& disabledLayer() { return *_disabledLayer; }
    RenderData& hoverLayer() { return *_hoverLayer; }
    const RenderData& onLayer() const { return *_onLayer; }
    const RenderData& disabledLayer() const { return *_disabledLayer; }
    const RenderData& hoverLayer() const { return *_hoverLayer; }

    int animationFrame() const { return _animationFrame; }
    int hoverFrame() const { return _hoverFrame; }
    bool animatedOn() const { return _animatedOn; }
    int triState() const { return _triState; }

protected:
    // Drawing on-state: on, or blinking.
    bool drawingOn();
    // The state looks; direct paints onto the widget, where frames of any
    // device-pixel ratio are drawn.
    void drawOffState(QPainter* painter, bool direct);
    void drawOnState(QPainter* painter, bool direct);
    void drawDisabledState(QPainter* painter);
    // A layer's text (or prerendered strip) onto the widget; false when it
    // drew nothing.
    bool drawLayerText(QPainter& painter, RenderData& l);
    // The layer of the state whose text shows.
    RenderData& textStateLayer();
    // Whether a three-state button shows its middle look.
    bool showsMiddle() const;

    bool _neverPainted = true;
    bool _lastOn = false;
    int _lastAnimationFrame = 0;
    int _lastHoverFrame = 0;

public:
    bool drawHoverBeforeDown = false;
    bool _enabled = true;
    bool _blink = false;
    bool _animatedOn = false;
    int animationSpeed = 0;
    int _animationFrame = 0;
    int _hoverFrame = 0;
    int triStateLayer = 0;
    int _triState = 0;

protected:
    std::unique_ptr<RenderData> _onLayer;
    std::unique_ptr<RenderData> _disabledLayer;
    std::unique_ptr<RenderData> _hoverLayer;
    kzIdleTimer _timer;
    QTimer _blinkTimer;
};
