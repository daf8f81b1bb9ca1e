/*
 * Declares a QListWidget that carries the toolkit's render layers and also answers the drawing
 * calls the style makes for its scroll bars. Skin data comes in through Qt properties: a string
 * setter parses its text into one RenderData object, and the matching getter turns that object
 * back into text. Those objects are the inherited layers reached with layer(), the scroll bar
 * elements, and two item layers; the elements and item layers are owned here. The draw calls carry
 * a direction and, for the buttons and the slider, a pressed flag, the same terms by which the
 * elements are filed. QListWidget has to stay the first base, because moc expects the QObject base
 * in front.
 */
#pragma once

#include "kzShell/kzQtGUI/ChildPainter.h"
#include "kzShell/kzQtGUI/kzStyleInfo.h"

#include <QListWidget>
#include <QString>

#include <array>
#include <memory>

// The toolkit's skinned list: its render layers are the list's background,
// and its scroll bars are drawn by the toolkit style from sixteen render
// strings (eight for the vertical bar, the same eight for the horizontal).
// The items themselves are drawn by the list view over the skin.
class kzListBox : public QListWidget, public ChildPainter, public kzScrollbarInfo {
    Q_OBJECT
    Q_PROPERTY(int automation READ automationState WRITE setAutomation)
    Q_PROPERTY(int automationLayer READ automationLayerNumber WRITE setAutomationLayer)
    Q_PROPERTY(QString renderData READ renderData WRITE setRenderDataString)
    Q_PROPERTY(bool customScrollbar READ hasCustomScrollbar WRITE setCustomScrollbar)
    Q_PROPERTY(int scrollBarWidth READ scrollBarThickness WRITE setScrollBarWidth)
    Q_PROPERTY(int handleDrawMode READ sliderDrawMode WRITE setHandleDrawMode)
    Q_PROPERTY(QString scrollBarButtonFrameData READ scrollBarButtonFrameData WRITE setScrollBarButtonFrameData)
    Q_PROPERTY(QString scrollBarSliderFrameData READ scrollBarSliderFrameData WRITE setScrollBarSliderFrameData)
    Q_PROPERTY(QString scrollBarSliderData READ scrollBarSliderData WRITE setScrollBarSliderData)
    Q_PROPERTY(QString scrollBarUpData READ scrollBarUpData WRITE setScrollBarUpData)
    Q_PROPERTY(QString scrollBarDownData READ scrollBarDownData WRITE setScrollBarDownData)
    Q_PROPERTY(QString scrollBarPressedUpData READ scrollBarPressedUpData WRITE setScrollBarPressedUpData)
    Q_PROPERTY(QString scrollBarPressedDownData READ scrollBarPressedDownData WRITE setScrollBarPressedDownData)
    Q_PROPERTY(QString scrollBarPressedSliderData READ scrollBarPressedSliderData WRITE setScrollBarPressedSliderData)
    Q_PROPERTY(QString scrollBarHSliderFrameData READ scrollBarHSliderFrameData WRITE setScrollBarHSliderFrameData)
    Q_PROPERTY(QString scrollBarHButtonFrameData READ scrollBarHButtonFrameData WRITE setScrollBarHButtonFrameData)
    Q_PROPERTY(QString scrollBarHSliderData READ scrollBarHSliderData WRITE setScrollBarHSliderData)
    Q_PROPERTY(QString scrollBarHUpData READ scrollBarHUpData WRITE setScrollBarHUpData)
    Q_PROPERTY(QString scrollBarHDownData READ scrollBarHDownData WRITE setScrollBarHDownData)
    Q_PROPERTY(
        QString scrollBarHPressedSliderData READ scrollBarHPressedSliderData WRITE setScrollBarHPressedSliderData)
    Q_PROPERTY(QString scrollBarHPressedUpData READ scrollBarHPressedUpData WRITE setScrollBarHPressedUpData)
    Q_PROPERTY(QString scrollBarHPressedDownData READ scrollBarHPressedDownData WRITE setScrollBarHPressedDownData)
    Q_PROPERTY(QString renderItemData READ renderItemData WRITE setRenderItemDataString)
    Q_PROPERTY(QString renderSelectedItemData READ renderSelectedItemData WRITE setRenderSelectedItemDataString)
    Q_PROPERTY(QString render2Data READ render2Data WRITE setRender2DataString)
    Q_PROPERTY(QString render3Data READ render3Data WRITE setRender3DataString)
    Q_PROPERTY(QString render4Data READ render4Data WRITE setRender4DataString)
    Q_PROPERTY(QString render5Data READ render5Data WRITE setRender5DataString)
    Q_PROPERTY(QString render6Data READ render6Data WRITE setRender6DataString)
    Q_PROPERTY(QString render7Data READ render7Data WRITE setRender7DataString)
    Q_PROPERTY(QString render8Data READ render8Data WRITE setRender8DataString)

public:
    // The elements in storage order: the vertical bar's eight, then the
    // horizontal bar's in the same order.
    enum Element {
        // The values are array offsets, so a reordering changes which object a name reaches. A
        // pressed variant lies three after its released one: kDown 2 and kPressedDown 5, kUp 3 and
        // kPressedUp 6, kSlider 4 and kPressedSlider 7. The two frames have no pressed variant.
        kSliderFrame = 0,
        kButtonFrame,
        kDown,
        kUp,
        kSlider,
        kPressedDown,
        kPressedUp,
        kPressedSlider,
        kElementsPerBar,
        kElementCount = 2 * kElementsPerBar,
    };
    static constexpr int kMaxScrollBarWidth = 100;
    // handleDrawMode: the slider element is laid out over the whole list
    // box and shows only inside the slider.
    static constexpr int kWholeBoxSlider = 1;

    // Must leave the sixteen elements and both item layers allocated, because the inline accessors
    // below dereference the pointers without a null test.
    explicit kzListBox(QWidget* parent = nullptr);
    ~kzListBox() override;

    // The horizontal elements follow the vertical ones, so the direction adds kElementsPerBar:
    // kSlider is slot 4 for the vertical bar and slot 12 for the horizontal one. The index must be
    // below kElementsPerBar; nothing checks it here.
    RenderData& element(int index, bool horizontal)
    {
        return *_elements[static_cast<std::size_t>(index + (horizontal ? kElementsPerBar : 0))];
    }
    // Hands out a reference only; the list box keeps ownership, so callers must not hold it beyond
    // the list's lifetime.
    RenderData& itemLayer() { return *_itemLayer; }
    RenderData& selectedItemLayer() { return *_selectedItemLayer; }
    int layerIndex(const RenderData* l) const override;

    // The automation, custom scroll bar and width values read by these getters are inherited
    // fields, not members declared in this class.
    int automationState() const { return automation; }
    int automationLayerNumber() const { return automationLayer; }
    bool hasCustomScrollbar() const { return customScrollbar; }
    void setCustomScrollbar(bool on);
    int scrollBarThickness() const { return scrollBarWidth; }
    void setScrollBarWidth(int width);
    // Cannot share its property's name, since handleDrawMode is already the field declared further
    // down.
    int sliderDrawMode() const { return handleDrawMode; }
    void setHandleDrawMode(int mode);

    // Property numbers count from one and layer() from zero: renderData is layer(0), render2Data
    // is layer(1), and so on up to render8Data at layer(7).
    QString renderData() const { return layer(0).toString(); }
    QString render2Data() const { return layer(1).toString(); }
    QString render3Data() const { return layer(2).toString(); }
    QString render4Data() const { return layer(3).toString(); }
    QString render5Data() const { return layer(4).toString(); }
    QString render6Data() const { return layer(5).toString(); }
    QString render7Data() const { return layer(6).toString(); }
    QString render8Data() const { return layer(7).toString(); }
    // Every string setter in this class, those for items and scroll bar elements included, passes
    // true as the second argument; a new setter should do the same to behave alike.
    void setRenderDataString(QString s) { layer(0).fromString(s, true); }
    void setRender2DataString(QString s) { layer(1).fromString(s, true); }
    void setRender3DataString(QString s) { layer(2).fromString(s, true); }
    void setRender4DataString(QString s) { layer(3).fromString(s, true); }
    void setRender5DataString(QString s) { layer(4).fromString(s, true); }
    void setRender6DataString(QString s) { layer(5).fromString(s, true); }
    void setRender7DataString(QString s) { layer(6).fromString(s, true); }
    void setRender8DataString(QString s) { layer(7).fromString(s, true); }
    // The item layers have no layer() number, so they are reached only through their own accessors
    // and properties.
    QString renderItemData() const { return _itemLayer->toString(); }
    QString renderSelectedItemData() const { return _selectedItemLayer->toString(); }
    void setRenderItemDataString(QString s) { _itemLayer->fromString(s, true); }
    void setRenderSelectedItemDataString(QString s) { _selectedItemLayer->fromString(s, true); }

// Expands to one getter and setter pair for a fixed slot; with kPressedUp and true it reads and
// writes slot 14. Line comments must stay out of the body, because the backslashes would pull the
// following lines into them.
#define KZ_LIST_ELEMENT(name, setter, index, horizontal)                                                               \
    QString name() const                                                                                               \
    {                                                                                                                  \
        return _elements[index + (horizontal ? kElementsPerBar : 0)]->toString();                                      \
    }                                                                                                                  \
    void setter(QString s)                                                                                             \
    {                                                                                                                  \
        _elements[index + (horizontal ? kElementsPerBar : 0)]->fromString(s, true);                                    \
    }
    // The generated names have to match the READ and WRITE names of the properties above exactly,
    // since the code moc produces calls them by name.
    KZ_LIST_ELEMENT(scrollBarButtonFrameData, setScrollBarButtonFrameData, kButtonFrame, false)
    KZ_LIST_ELEMENT(scrollBarSliderFrameData, setScrollBarSliderFrameData, kSliderFrame, false)
    KZ_LIST_ELEMENT(scrollBarSliderData, setScrollBarSliderData, kSlider, false)
    KZ_LIST_ELEMENT(scrollBarUpData, setScrollBarUpData, kUp, false)
    KZ_LIST_ELEMENT(scrollBarDownData, setScrollBarDownData, kDown, false)
    KZ_LIST_ELEMENT(scrollBarPressedUpData, setScrollBarPressedUpData, kPressedUp, false)
    KZ_LIST_ELEMENT(scrollBarPressedDownData, setScrollBarPressedDownData, kPressedDown, false)
    KZ_LIST_ELEMENT(scrollBarPressedSliderData, setScrollBarPressedSliderData, kPressedSlider, false)
    KZ_LIST_ELEMENT(scrollBarHSliderFrameData, setScrollBarHSliderFrameData, kSliderFrame, true)
    KZ_LIST_ELEMENT(scrollBarHButtonFrameData, setScrollBarHButtonFrameData, kButtonFrame, true)
    KZ_LIST_ELEMENT(scrollBarHSliderData, setScrollBarHSliderData, kSlider, true)
    KZ_LIST_ELEMENT(scrollBarHUpData, setScrollBarHUpData, kUp, true)
    KZ_LIST_ELEMENT(scrollBarHDownData, setScrollBarHDownData, kDown, true)
    KZ_LIST_ELEMENT(scrollBarHPressedSliderData, setScrollBarHPressedSliderData, kPressedSlider, true)
    KZ_LIST_ELEMENT(scrollBarHPressedUpData, setScrollBarHPressedUpData, kPressedUp, true)
    KZ_LIST_ELEMENT(scrollBarHPressedDownData, setScrollBarHPressedDownData, kPressedDown, true)
#undef KZ_LIST_ELEMENT

    // The scroll-bar interface the style calls.
    void drawBackground(QPainter* painter, ChildPainter* painterOwner, QWidget* control, const QRect& rect) override;
    // In Qt's terms the sub line is the button that steps toward the minimum, so it is the upper
    // button of a vertical bar.
    void drawSubLine(QPainter* painter, const QRect& rect, bool pressed, bool horizontal) override;
    // The counterpart that steps toward the maximum, the lower button of a vertical bar.
    void drawAddLine(QPainter* painter, const QRect& rect, bool pressed, bool horizontal) override;
    void drawSlider(QPainter* painter, const QRect& rect, bool pressed, bool horizontal) override;
    // Takes no pressed flag, in keeping with the element list, which has only one slider frame for
    // each direction.
    void drawSliderFrame(QPainter* painter, const QRect& rect, bool horizontal) override;
    // One element scaled and aligned into r.
    void drawElement(QPainter* painter, RenderData& element, const QRect& r);

    void paintContent(QPainter* painter) override;
    // Being virtual, this lets a subclass step in before a repaint is scheduled; the base version
    // simply passes the request on.
    virtual void requestRepaint()
    {
        scheduleRepaint();
    }
    virtual void paintBackground(QPainter* painter);

    // Starts at 0, which differs from kWholeBoxSlider, so the whole-box layout has to be asked
    // for. As a public field it can also be written directly, which bypasses whatever
    // setHandleDrawMode() does beyond storing it.
    int handleDrawMode = 0;

public Q_SLOTS:
    // These two are slots as well as property writers, so a signal can drive the automation
    // display directly.
    void setAutomationLayer(int layer);
    void setAutomation(int state);
    void createTestDoc();
    void clearTestDoc();

protected:
    // A Qt scroll area routes the events of its viewport child through this hook, so they can be
    // seen here before the ordinary handlers get them.
    bool viewportEvent(QEvent* e) override;
    // For a scroll area this handler receives the viewport's paint events, so a painter for the
    // items has to be opened on the viewport and not on the list box itself.
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void childEvent(QChildEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    void repaintOwner();

    // Sole owner of the elements. Members are destroyed before the base classes, so these objects
    // are already gone while the QListWidget destructor runs.
    std::array<std::unique_ptr<RenderData>, kElementCount> _elements;
    std::unique_ptr<RenderData> _itemLayer;
    std::unique_ptr<RenderData> _selectedItemLayer;
    bool _viewportPainting = false;
};
