#pragma once

class ChildPainter;
class QPainter;
class QRect;
class QWidget;

// The base of the interfaces through which a widget draws parts of Qt
// controls itself; the toolkit's style finds them on the controls' widgets.
class kzStyleInfo {
public:
    explicit kzStyleInfo(ChildPainter* infoOwner = nullptr)
        : owner(infoOwner)
    { }
    virtual ~kzStyleInfo() = default;
    kzStyleInfo(const kzStyleInfo&) = delete;
    kzStyleInfo& operator=(const kzStyleInfo&) = delete;

    // Draws what lies under rect of control: the owner's backing image.
    virtual void drawBackground(QPainter* painter, ChildPainter* painterOwner, QWidget* control, const QRect& rect) = 0;

    // The painting part whose backing image lies under the controls.
    ChildPainter* owner;
};

// Scroll bars drawn by the widget that holds them (the list box).
class kzScrollbarInfo : public kzStyleInfo {
public:
    static constexpr int kDefaultScrollBarWidth = 15;

    using kzStyleInfo::kzStyleInfo;

    virtual void drawSubLine(QPainter* painter, const QRect& rect, bool pressed, bool horizontal) = 0;
    virtual void drawAddLine(QPainter* painter, const QRect& rect, bool pressed, bool horizontal) = 0;
    virtual void drawSlider(QPainter* painter, const QRect& rect, bool pressed, bool horizontal) = 0;
    virtual void drawSliderFrame(QPainter* painter, const QRect& rect, bool horizontal) = 0;

    // The thickness the style gives the scroll bars.
    int scrollBarWidth = kDefaultScrollBarWidth;
    // Set: the style draws the scroll bars through this interface.
    bool customScrollbar = false;
};
