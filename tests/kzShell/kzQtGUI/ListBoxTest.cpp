// The skinned list: its scroll-bar elements, the skin under the items.
#include "MemoryResources.h"
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/kzListBox.h"
#include "kzShell/kzQtGUI/kzStyle.h"

#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using ormel2test::grabWidget;

// Opaque, and different from each colour in the test images, so a canvas pixel that still has it
// was not painted.
constexpr QRgb kUntouched = 0xff102030u;

QString image(const char* path)
{
    return QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=") + QLatin1String(path) + QLatin1Char(';');
}

QImage filled(int width, int height, QRgb colour)
{
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(colour);
    return result;
}

// Opaque on its left half only.
QImage leftHalf(int width, int height, QRgb colour)
{
    // Starts fully transparent, so whatever was drawn earlier shows through the right half. The
    // integer division gives the odd column to the transparent side: of 15 columns, 0 to 6 are
    // coloured and 7 to 14 are clear.
    QImage result = filled(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x)
            result.setPixel(x, y, colour);
    }
    return result;
}

// Every pixel names its place: red = x, green = y & 255, blue = y >> 8.
QImage placeImage(int width, int height)
{
    // Red has room for x up to 255, so the width must not exceed 256. Rows may go further: y = 259
    // is stored as green 3 and blue 1.
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            result.setPixel(x, y, qRgba(x, y & 0xff, y >> 8, 255));
    }
    return result;
}

class ListBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each button image has a red value of its own, so one pixel tells which element was drawn
        // last at that place.
        files.addImage("list/frame.png", filled(15, 15, qRgba(30, 0, 0, 255)));
        files.addImage("list/vframe.png", filled(15, 15, qRgba(31, 0, 0, 255)));
        files.addImage("list/pressedUp.png", leftHalf(15, 15, qRgba(40, 0, 0, 255)));
        files.addImage("list/up.png", leftHalf(15, 15, qRgba(50, 0, 0, 255)));
        files.addImage("list/place.png", placeImage(200, 300));
        files.addImage("list/skin.png", filled(200, 300, qRgba(0, 90, 0, 255)));
        ASSERT_TRUE(files.publish());
        list.resize(200, 300);
        canvas.fill(kUntouched);
    }
    // The pixmap cache is reached through a static function and is no member of the fixture.
    // Clearing it here, before the members are destroyed, drops the pixmaps while the application
    // object still exists.
    void TearDown() override { RenderData::pixmapCache().clear(); }

    // Declared first, so it is constructed before the list and destroyed after it; a QWidget needs
    // an application object for its whole life.
    ormel2test::WithApplication application;
    ormel2test::MemoryResources files;
    kzListBox list;
    QImage canvas{200, 300, QImage::Format_ARGB32_Premultiplied};
};

TEST_F(ListBoxTest, TheScrollBarWidthStaysWithinAHundredPixels)
{
    EXPECT_EQ(list.property("scrollBarWidth").toInt(), 15);
    // 150 is cut to 100, -5 is raised to 0 and 40 passes unchanged.
    for (const auto& [written, stored] : {std::pair{150, 100}, {-5, 0}, {40, 40}}) {
        list.setProperty("scrollBarWidth", written);
        EXPECT_EQ(list.property("scrollBarWidth").toInt(), stored) << written;
    }
}

TEST_F(ListBoxTest, TheTestDocumentAddsTenNumberedItemsEachTime)
{
    list.createTestDoc();
    list.createTestDoc();
    ASSERT_EQ(list.count(), 20);
    for (int i = 0; i < 20; ++i) {
        const QString text = list.item(i)->text();
        // The numbers restart with each call: items 0 and 10 begin with "1 ", items 9 and 19 with
        // "10 ". The space after the number keeps 1 from matching 10.
        EXPECT_TRUE(text.startsWith(QString::number(i % 10 + 1) + QLatin1Char(' '))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(" bla bla bla "))) << text.toStdString();
    }
    list.clearTestDoc();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(ListBoxTest, ButtonsDrawTheFrameThenTheArrowOfTheirBar)
{
    list.setProperty("scrollBarHButtonFrameData", image("list/frame.png"));
    list.setProperty("scrollBarButtonFrameData", image("list/vframe.png"));
    list.setProperty("scrollBarHPressedUpData", image("list/pressedUp.png"));
    list.setProperty("scrollBarHUpData", image("list/up.png"));
    struct Case {
        bool pressed;
        bool horizontal;
        int left;
        int right;
    };
    // Traced for {true, true}: the frame paints red 30 over all 15 columns, then the pressed arrow
    // paints 40 over the left seven. In the vertical case no arrow has been set, so the vertical
    // frame's 31 shows on both sides.
    const Case cases[] = {{true, true, 40, 30}, {false, true, 50, 30}, {true, false, 31, 31}};
    for (const Case& c : cases) {
        canvas.fill(kUntouched);
        {
            // The inner scope ends the painter before the canvas is read and before the next case
            // fills it again.
            QPainter painter(&canvas);
            list.drawSubLine(&painter, QRect(10, 20, 15, 15), c.pressed, c.horizontal);
        }
        EXPECT_EQ(qRed(canvas.pixel(12, 25)), c.left) << c.pressed << c.horizontal;
        EXPECT_EQ(qRed(canvas.pixel(22, 25)), c.right) << c.pressed << c.horizontal;
        EXPECT_EQ(canvas.pixel(5, 5), kUntouched);
    }
}

TEST_F(ListBoxTest, AWholeBoxSliderShowsOnlyInsideTheSlider)
{
    list.setProperty("scrollBarSliderData", image("list/place.png"));
    // Covers x 185 to 199 and y 100 to 139. In whole-box mode the element is laid out over the
    // full 200 x 300 list and clipped to this, so a visible pixel must name its own canvas
    // position.
    const QRect slider(185, 100, 15, 40);
    {
        QPainter painter(&canvas);
        list.setProperty("handleDrawMode", kzListBox::kWholeBoxSlider);
        list.drawSlider(&painter, slider, false, false);
    }
    EXPECT_EQ(canvas.pixel(190, 120), qRgba(190, 120, 0, 255));
    EXPECT_EQ(canvas.pixel(185, 139), qRgba(185, 139, 0, 255));
    EXPECT_EQ(canvas.pixel(184, 120), kUntouched);
    EXPECT_EQ(canvas.pixel(190, 141), kUntouched);

    // Any other mode lays the element out in the slider itself.
    canvas.fill(kUntouched);
    {
        QPainter painter(&canvas);
        list.setProperty("handleDrawMode", 0);
        list.drawSlider(&painter, slider, false, false);
    }
    // Now image pixel (0, 0) lands on the slider's top left corner, where pixel (185, 100) was
    // before.
    EXPECT_EQ(canvas.pixel(185, 100), qRgba(0, 0, 0, 255));
    EXPECT_EQ(canvas.pixel(186, 101), qRgba(1, 1, 0, 255));
}

TEST_F(ListBoxTest, AnElementWithoutAnImageDrawsNothing)
{
    {
        QPainter painter(&canvas);
        list.drawAddLine(&painter, QRect(0, 0, 15, 15), true, false);
        list.drawSliderFrame(&painter, QRect(0, 15, 15, 200), true);
    }
    EXPECT_EQ(canvas.pixel(7, 7), kUntouched);
    EXPECT_EQ(canvas.pixel(7, 100), kUntouched);
}

TEST_F(ListBoxTest, TheSkinShowsUnderTheItems)
{
    list.setRenderDataString(image("list/skin.png"));
    list.show();
    const QImage empty = grabWidget(&list, "ListBoxEmpty");
    // The viewport's geometry is given in the list's coordinates, which are also those of the
    // grabbed image.
    const QPoint inside = list.viewport()->geometry().center();
    EXPECT_EQ(empty.pixel(inside), qRgba(0, 90, 0, 255));
    list.addItem(QStringLiteral("WWWWWWWWWWWWWW"));
    const QImage withItem = grabWidget(&list, "ListBoxItem");
    EXPECT_NE(empty, withItem);
    // Away from the item, still the skin.
    EXPECT_EQ(withItem.pixel(list.viewport()->geometry().bottomLeft() + QPoint(2, -2)), qRgba(0, 90, 0, 255));
}

TEST_F(ListBoxTest, CustomScrollBarsAreDrawnFromTheElements)
{
    // The skin image has no red at all, so the 31 read from the bar below cannot come from it.
    list.setRenderDataString(image("list/skin.png"));
    list.setProperty("scrollBarSliderFrameData", image("list/skin.png"));
    list.setProperty("scrollBarButtonFrameData", image("list/vframe.png"));
    list.setProperty("customScrollbar", true);
    for (int i = 0; i < 100; ++i)
        list.addItem(QString::number(i));
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list.show();
    QScrollBar* bar = list.verticalScrollBar();
    EXPECT_EQ(bar->style(), kzStyle::instance());
    const QImage shown = grabWidget(bar, "ListBoxScrollBar");
    EXPECT_EQ(bar->width(), 15);
    // The sub-line button at the top draws the button frame.
    EXPECT_EQ(qRed(shown.pixel(7, 3)), 31);
}

} // namespace
