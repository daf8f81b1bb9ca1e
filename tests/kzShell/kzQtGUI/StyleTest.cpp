// The toolkit's Qt style: hints, focus frames, menu hooks, custom scroll bars.
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/kzMenuInfo.h"
#include "kzShell/kzQtGUI/kzStyle.h"
#include "kzShell/kzQtGUI/kzStyleInfo.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

kzStyle& style()
{
    return *kzStyle::instance();
}

QImage blank(int w = 40, int h = 40)
{
    // A new QImage has undefined pixels; the fill makes two blank images compare equal.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A widget whose menu hooks answer as told and record what they were given.
class MenuWidget : public QWidget, public kzMenuInfo {
public:
    bool drawsFrame() override { return frames; }
    bool drawsItems() override { return items; }
    bool sizesItems() override { return sizes; }
    bool drawFrame(const QStyleOption*, QPainter*) override
    {
        ++frameCalls;
        return frameDrawn;
    }
    bool drawItem(const QStyleOptionMenuItem*, QPainter*) override
    {
        ++itemCalls;
        return false;
    }
    bool itemSize(const QStyleOptionMenuItem* option, QSize, QSize* out) override
    {
        // The pointer is recorded even when it is null, so a test can tell which option reached
        // the hook. The size 7 x 8 is unlike the contents sizes the tests pass in and so
        // identifies the hook's answer.
        sizeOptions.push_back(option);
        *out = QSize(7, 8);
        return true;
    }
    bool frames = true;
    bool items = true;
    bool sizes = true;
    bool frameDrawn = true;
    int frameCalls = 0;
    int itemCalls = 0;
    std::vector<const QStyleOptionMenuItem*> sizeOptions;
};

// A list-box stand-in that records the scroll-bar drawing calls in order.
class ScrollbarWidget : public QWidget, public kzScrollbarInfo {
public:
    void drawBackground(QPainter*, ChildPainter*, QWidget*, const QRect&) override { calls.push_back("background"); }
    void drawSubLine(QPainter*, const QRect&, bool pressed, bool) override
    {
        calls.push_back(pressed ? "subline pressed" : "subline");
    }
    void drawAddLine(QPainter*, const QRect&, bool, bool) override { calls.push_back("addline"); }
    void drawSlider(QPainter*, const QRect&, bool, bool horizontal) override
    {
        calls.push_back(horizontal ? "slider horizontal" : "slider");
    }
    void drawSliderFrame(QPainter*, const QRect&, bool) override { calls.push_back("groove"); }
    std::vector<std::string> calls;
};

TEST(Style, HintsForMenusAndComboLists)
{
    ormel2test::WithApplication application;
    QWidget widget;
    struct Case {
        QStyle::StyleHint hint;
        int answer;
    };
    // Each hint is asked for with and without a widget, since the answer must not depend on there
    // being one.
    for (const Case& c : {Case{QStyle::SH_Menu_SubMenuPopupDelay, 256}, Case{QStyle::SH_ComboBox_ListMouseTracking, 1},
             Case{QStyle::SH_Menu_MouseTracking, 1}, Case{QStyle::SH_Menu_SloppySubMenus, 1}}) {
        EXPECT_EQ(style().styleHint(c.hint), c.answer) << c.hint;
        EXPECT_EQ(style().styleHint(c.hint, nullptr, &widget), c.answer) << c.hint;
    }
}

TEST(Style, AFocusFrameOnATransparentBackgroundIsNotDrawn)
{
    ormel2test::WithApplication application;
    // The two cases differ only in the alpha of the background colour: at 0 the image must stay
    // equal to a blank one, at 255 something must have been painted.
    for (const auto& [alpha, drawnAtAll] : {std::pair{0, false}, {255, true}}) {
        QStyleOptionFocusRect option;
        option.rect = QRect(2, 2, 30, 30);
        option.backgroundColor = QColor(255, 255, 255, alpha);
        QImage image = blank();
        QPainter painter(&image);
        style().drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter);
        // The painter is ended before the comparison so that the painting is complete and nothing
        // still holds the image.
        painter.end();
        EXPECT_EQ(image != blank(), drawnAtAll) << alpha;
    }
}

TEST(Style, MenusDrawTheirOwnFramesAndItems)
{
    ormel2test::WithApplication application;
    MenuWidget menu;
    QStyleOption frame;
    frame.rect = QRect(0, 0, 40, 40);
    QImage image = blank();
    QPainter painter(&image);
    style().drawPrimitive(QStyle::PE_FrameMenu, &frame, &painter, &menu);
    EXPECT_EQ(menu.frameCalls, 1);
    // The hook reports the frame as drawn but paints nothing, so an unchanged image shows that the
    // style added no frame of its own.
    EXPECT_EQ(image, blank());

    // A menu that declines its items shows empty space, not Qt's look.
    QStyleOptionMenuItem item;
    item.rect = QRect(0, 0, 40, 10);
    item.text = QStringLiteral("Item");
    // With drawsItems() answering false the style must not even call drawItem(), so the count
    // stays at 0. The painter stays open over both item calls, and the later image check covers
    // the two together.
    menu.items = false;
    style().drawControl(QStyle::CE_MenuItem, &item, &painter, &menu);
    EXPECT_EQ(menu.itemCalls, 0);
    menu.items = true;
    style().drawControl(QStyle::CE_MenuItem, &item, &painter, &menu);
    EXPECT_EQ(menu.itemCalls, 1);
    painter.end();
    EXPECT_EQ(image, blank());

    // A frame the menu does not draw is Qt's.
    menu.frameDrawn = false;
    // This frame goes to its own image, because the first one has already served as proof that
    // nothing was painted.
    QImage qtFrame = blank();
    QPainter framePainter(&qtFrame);
    style().drawPrimitive(QStyle::PE_FrameMenu, &frame, &framePainter, &menu);
    framePainter.end();
    // The hook was asked a second time: drawsFrame() still answers true, and it is the false
    // result of drawFrame() that leaves the frame to Qt.
    EXPECT_EQ(menu.frameCalls, 2);
}

TEST(Style, ItemSizesComeFromTheMenuWithTheOptionOnlyWhenItIsAMenuItem)
{
    ormel2test::WithApplication application;
    MenuWidget menu;
    QStyleOptionMenuItem item;
    QStyleOption other;
    EXPECT_EQ(style().sizeFromContents(QStyle::CT_MenuItem, &item, QSize(50, 3), &menu), QSize(7, 8));
    // A plain QStyleOption is not a menu item option, so the hook receives null in its place; its
    // size is used all the same.
    EXPECT_EQ(style().sizeFromContents(QStyle::CT_MenuItem, &other, QSize(50, 3), &menu), QSize(7, 8));
    // This is an assertion because the next two lines index the vector and would read past its end
    // if a call were missing.
    ASSERT_EQ(menu.sizeOptions.size(), 2u);
    EXPECT_EQ(menu.sizeOptions[0], &item);
    EXPECT_EQ(menu.sizeOptions[1], nullptr);
    menu.sizes = false;
    // With sizesItems() false the size comes from elsewhere and the hook is not called, so the
    // record keeps its two entries.
    EXPECT_NE(style().sizeFromContents(QStyle::CT_MenuItem, &item, QSize(50, 3), &menu), QSize(7, 8));
    EXPECT_EQ(menu.sizeOptions.size(), 2u);
}

// Builds the nesting the scroll-bar lookup is about: the bar sits in a container, and the
// container in the list, so the list is the bar's grandparent. Qt's parent ownership frees the
// container and the bar together with the list, hence the plain pointers. The application member
// is declared before the list because members are constructed in that order and a QWidget needs an
// application to exist.
class StyleScrollBars : public testing::Test {
protected:
    StyleScrollBars()
    {
        container = new QWidget(&list);
        bar = new QScrollBar(Qt::Vertical, container);
        bar->setRange(0, 100);
        bar->setPageStep(20);
        bar->resize(15, 120);
        // An extent of 21 differs from the bar's own width of 15, so a metric of 21 can be traced
        // back to this field.
        list.scrollBarWidth = 21;
    }

    void draw(QStyle::SubControls requested, QStyle::SubControls active = QStyle::SC_None)
    {
        QStyleOptionSlider option;
        // initFrom() fills in only the general widget state; range, page step and position belong
        // to the slider option and have to be set by hand.
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = 0;
        option.maximum = 100;
        option.pageStep = 20;
        option.sliderPosition = 40;
        option.sliderValue = 40;
        option.rect = QRect(0, 0, 15, 120);
        option.subControls = requested;
        option.activeSubControls = active;
        QImage image = blank(15, 120);
        QPainter painter(&image);
        style().drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
    }

    ormel2test::WithApplication application;
    ScrollbarWidget list;
    QWidget* container;
    QScrollBar* bar;
};

TEST_F(StyleScrollBars, ACustomScrollBarIsDrawnByItsListInAFixedOrder)
{
    list.customScrollbar = true;
    // Every part is requested with the sub line active, so that part alone reports itself as
    // pressed. A background call comes before the sub line, before the groove and slider pair, and
    // before the add line.
    draw(QStyle::SC_All, QStyle::SC_ScrollBarSubLine);
    EXPECT_EQ(list.calls,
        (std::vector<std::string>{
            "background", "subline pressed", "background", "groove", "slider", "background", "addline"}));
    list.calls.clear();
    // With only the slider requested its group is left: one background, then the groove beneath
    // the slider.
    draw(QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"background", "groove", "slider"}));
    // Both the style and the common style it exposes must give the list's width; asking just one
    // of them would miss a difference between the two.
    EXPECT_EQ(style().pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar), 21);
    EXPECT_EQ(style().commonStyle().pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar), 21);
}

TEST_F(StyleScrollBars, AnOrdinaryOrDistantScrollBarIsQts)
{
    // The reference extent comes from a plain QCommonStyle, so the test holds whatever number Qt
    // uses.
    const int common = QCommonStyle().pixelMetric(QStyle::PM_ScrollBarExtent);
    draw(QStyle::SC_All);
    EXPECT_TRUE(list.calls.empty());
    EXPECT_EQ(style().pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar), common);

    list.customScrollbar = true;
    // The extra level makes the list the bar's great-grandparent. The lookup from the bar then
    // finds nothing, while from the new widget, which is two levels below the list, it still finds
    // the list.
    auto* deeper = new QWidget(container);
    bar->setParent(deeper);
    draw(QStyle::SC_All);
    EXPECT_TRUE(list.calls.empty());
    EXPECT_EQ(kzStyle::findScrollbarInfo(bar), nullptr);
    EXPECT_EQ(kzStyle::findScrollbarInfo(deeper), &list);
}

TEST_F(StyleScrollBars, PolishingAListWithCustomScrollBarsGivesThemTheStyle)
{
    list.customScrollbar = true;
    style().polish(&list);
    // Only the list was polished, yet the bar two levels down must now carry the style.
    EXPECT_EQ(bar->style(), &style());
}

} // namespace
