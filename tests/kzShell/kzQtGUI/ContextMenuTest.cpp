// The toolkit's pop-up menu: item sizes, item and frame drawing, colours.
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/kzContextMenu.h"
#include "kzShell/kzQtGUI/kzStyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

#include <gtest/gtest.h>

namespace {

using Item = QStyleOptionMenuItem;

// Builds by hand the option Qt would pass for a menu item: enabled, not checkable, with the text
// "M". Tests then change the one or two fields they are about.
QStyleOptionMenuItem itemOption(const kzContextMenu& menu, Item::MenuItemType type, QRect rect = QRect(0, 0, 100, 9))
{
    QStyleOptionMenuItem option;
    // Has to come first: initFrom also fills in the rectangle and the state from the widget, and
    // the lines below replace both.
    option.initFrom(&menu);
    option.menuItemType = type;
    option.rect = rect;
    option.checkType = Item::NotCheckable;
    option.menuHasCheckableItems = false;
    option.state = QStyle::State_Enabled;
    option.text = QStringLiteral("M");
    return option;
}

// Draws one item into an image that starts fully transparent, so pixels the menu leaves alone read
// as 0. The default size matches the default rectangle of itemOption.
QImage drawn(kzContextMenu& menu, const QStyleOptionMenuItem& option, QSize size = QSize(100, 9))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A painter on an image does not start with the menu's font, and the text would come out in
    // another size than the one measured.
    painter.setFont(menu.font());
    EXPECT_TRUE(menu.drawItem(&option, &painter));
    painter.end();
    return image;
}

// Drops the colour's own alpha, for comparison with pixels that end up fully opaque.
QRgb opaque(const QColor& colour)
{
    return qRgba(colour.red(), colour.green(), colour.blue(), 255);
}

// The leftmost column where anything but the background shows.
int firstInk(const QImage& image, QRgb background)
{
    // Columns form the outer loop, so the first hit is the leftmost one whatever its row. An image
    // of nothing but background gives -1.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != background)
                return x;
        }
    }
    return -1;
}

class ContextMenuTest : public testing::Test {
protected:
    ormel2test::WithApplication application;
    QWidget owner;
    kzContextMenu menu{&owner};
};

TEST_F(ContextMenuTest, ItemsMeasureTheirContentsPlusMargins)
{
    // The contents are always 50 wide. Margins add 10, a submenu another 10 and a menu with
    // checkable items 15, so a submenu in such a menu needs 50 + 10 + 10 + 15 = 85. The minimum is
    // a lower limit and is not added: 60 and 70 both become 100. The height is that of the font,
    // not the 3 passed in.
    struct Case {
        Item::MenuItemType type;
        bool checkable;
        int minimum;
        int width;
    };
    const Case cases[] = {
        {Item::Normal, false, 0, 60},
        {Item::SubMenu, false, 0, 70},
        {Item::DefaultItem, false, 0, 60},
        {Item::Normal, true, 0, 75},
        {Item::SubMenu, true, 0, 85},
        {Item::Normal, false, 100, 100},
        {Item::SubMenu, false, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.checkable << " " << c.minimum);
        // The menu is shared by all cases, so the minimum is written each time, including the 0
        // that undoes an earlier one.
        menu.setMinimumWidth(c.minimum);
        QStyleOptionMenuItem option = itemOption(menu, c.type);
        option.menuHasCheckableItems = c.checkable;
        // Through the style, as Qt asks for it.
        const QSize size = kzStyle::instance()->sizeFromContents(QStyle::CT_MenuItem, &option, QSize(50, 3), &menu);
        EXPECT_EQ(size, QSize(c.width, QFontMetrics(menu.font()).height()));
    }
    QSize out(-1, -1);
    QStyleOptionMenuItem separator = itemOption(menu, Item::Separator);
    // Separators and a missing option are not measured; callers learn it from the return value.
    EXPECT_FALSE(menu.itemSize(&separator, QSize(50, 3), &out));
    EXPECT_FALSE(menu.itemSize(nullptr, QSize(50, 3), &out));
}

TEST_F(ContextMenuTest, AMenuLaysItsItemsOutAtTheirMeasuredSize)
{
    QAction* action = menu.addAction(QStringLiteral("Load Preset"));
    QMenu* sub = menu.addMenu(QStringLiteral("Load"));
    // Makes the menu lay itself out, so that the action geometries read below are up to date.
    menu.adjustSize();
    const QFontMetrics metrics(menu.font());
    EXPECT_EQ(menu.actionGeometry(action).height(), metrics.height());
    // One column as wide as the widest item: the text and its margins.
    EXPECT_GE(menu.actionGeometry(action).width(), metrics.horizontalAdvance(action->text()) + 10);
    EXPECT_EQ(menu.actionGeometry(sub->menuAction()).width(), menu.actionGeometry(action).width());
}

TEST_F(ContextMenuTest, ASeparatorIsALineBetweenItsMargins)
{
    const QImage image = drawn(menu, itemOption(menu, Item::Separator));
    const QRgb background = opaque(menu.colour[kzMenuInfo::Background]);
    // Colour 3 is white at half alpha over the black background.
    const QRgb line = qRgba(128, 128, 128, 255);
    EXPECT_EQ(image.pixel(4, 4), background);
    // The line covers columns 5 to 90 of the 100, on row 4, the middle one of the nine rows.
    EXPECT_EQ(image.pixel(5, 4), line);
    EXPECT_EQ(image.pixel(90, 4), line);
    EXPECT_EQ(image.pixel(91, 4), background);
    EXPECT_EQ(image.pixel(50, 3), background);
}

TEST_F(ContextMenuTest, SelectedAndDisabledItemsTakeTheirColours)
{
    QStyleOptionMenuItem selected = itemOption(menu, Item::Normal);
    selected.state |= QStyle::State_Selected;
    const QImage shown = drawn(menu, selected);
    // The top right corner is well away from the "M", so it shows the plain fill.
    EXPECT_EQ(shown.pixel(99, 0), opaque(menu.colour[kzMenuInfo::Accent]));

    QStyleOptionMenuItem disabled = itemOption(menu, Item::Normal);
    disabled.state = QStyle::State_None;
    const QImage grey = drawn(menu, disabled);
    const QRgb background = opaque(menu.colour[kzMenuInfo::Background]);
    EXPECT_EQ(grey.pixel(99, 0), background);
    // The text is colour 4 (80, 80, 80) at the coverage of its glyphs.
    int ink = 0;
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb p = grey.pixel(x, y);
            if (p == background)
                continue;
            ++ink;
            // Antialiased edges mix (80, 80, 80) with the black background, which keeps the three
            // channels equal and at most 80.
            EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) <= 80) << x << "," << y;
        }
    }
    // Without this the test would also pass if no text had been drawn at all.
    EXPECT_GT(ink, 0);
}

TEST_F(ContextMenuTest, CheckableItemsShowABoxAndShiftEveryText)
{
    const QRgb background = opaque(menu.colour[kzMenuInfo::Background]);
    const QColor pen = menu.colour[kzMenuInfo::Accent];

    QStyleOptionMenuItem plain = itemOption(menu, Item::Normal, QRect(0, 0, 100, 14));
    const int plainInk = firstInk(drawn(menu, plain, QSize(100, 14)), background);
    EXPECT_GE(plainInk, 5);
    EXPECT_LT(plainInk, 20);
    plain.menuHasCheckableItems = true;
    const int shiftedInk = firstInk(drawn(menu, plain, QSize(100, 14)), background);
    // The text moves by the same 15 pixels that a checkable menu adds to the width, although this
    // item has no box itself.
    EXPECT_EQ(shiftedInk, plainInk + 15);

    QStyleOptionMenuItem box = plain;
    // The option still says that the menu has checkable items, so the box is drawn in the space
    // the text has just made free.
    box.checkType = Item::NonExclusive;
    for (bool checked : {false, true}) {
        box.checked = checked;
        const QImage image = drawn(menu, box, QSize(100, 14));
        // The box at x 5, y 1: half-transparent corners (the cross's
        // antialiased ends reach into them), solid edges, and the cross of
        // a checked item.
        if (!checked) {
            // The corners (5, 1) and (14, 10) span a box of 10 by 10 pixels. Half-transparent over
            // black halves the pen's green, give or take 1 for rounding.
            EXPECT_NEAR(qGreen(image.pixel(5, 1)), pen.green() / 2, 1);
            EXPECT_NEAR(qGreen(image.pixel(14, 10)), pen.green() / 2, 1);
        }
        EXPECT_EQ(image.pixel(6, 1), opaque(pen));
        EXPECT_EQ(image.pixel(5, 5), opaque(pen));
        // This point lies on the cross, near the middle of the box, so it differs from the
        // background exactly when the item is checked.
        EXPECT_EQ(image.pixel(10, 6) != background, checked);
    }
}

TEST_F(ContextMenuTest, TheFrameLeavesOutEveryItemDrawnSoFar)
{
    // The image is thrown away; what counts is that the menu remembers the item's rectangle,
    // columns 2 to 21 and rows 2 to 6.
    drawn(menu, itemOption(menu, Item::Normal, QRect(2, 2, 20, 5)));
    QImage image(30, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOption frame;
    frame.rect = QRect(0, 0, 30, 12);
    EXPECT_TRUE(menu.drawFrame(&frame, &painter));
    painter.end();
    const QRgb border = opaque(menu.colour[kzMenuInfo::Frame]);
    EXPECT_EQ(image.pixel(0, 0), border);
    EXPECT_EQ(image.pixel(29, 11), border);
    EXPECT_EQ(image.pixel(25, 5), opaque(menu.colour[kzMenuInfo::Background]));
    // Inside the remembered rectangle the new image is still transparent. A frame painted there
    // would cover items that were drawn before it.
    EXPECT_EQ(image.pixel(10, 4), 0u);
}

TEST_F(ContextMenuTest, TheFamilysMenusCarryTheirColours)
{
    GloamMenu gloam;
    const QColor green(69, 162, 56);
    EXPECT_EQ(gloam.colour[kzMenuInfo::Frame], green);
    EXPECT_EQ(gloam.colour[kzMenuInfo::Accent], green);
    // The same green as the frame, at half alpha.
    EXPECT_EQ(gloam.colour[kzMenuInfo::Separator], QColor(69, 162, 56, 128));
    EXPECT_EQ(gloam.palette().color(QPalette::Active, QPalette::Highlight), green);
    EXPECT_EQ(gloam.style(), kzStyle::instance());
    EXPECT_EQ(gloam.font().pointSize(), 8);
    // Qt keeps the opacity in 8 bits.
    EXPECT_NEAR(gloam.windowOpacity(), 0.9, 1.0 / 255);

    QStyleOptionMenuItem selected = itemOption(gloam, Item::Normal);
    selected.state |= QStyle::State_Selected;
    // The fill follows the menu's own accent colour, so a family's menu needs no drawing code of
    // its own for it.
    EXPECT_EQ(drawn(gloam, selected).pixel(99, 0), opaque(green));
}

TEST_F(ContextMenuTest, AMenuWithoutAParentSaysSoWhenItGoes)
{
    // The menu with a parent comes first and must stay silent. Each capture is ended before the
    // next begins, since GoogleTest allows one at a time.
    testing::internal::CaptureStdout();
    delete new kzContextMenu(&owner);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    delete new SorrelMenu;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kzContextMenu has no parent\n");
}

TEST_F(ContextMenuTest, KeptObjectsGoWithTheMenu)
{
    // Has no parent, so nothing but the menu's list can be what deletes it.
    auto* kept = new QObject;
    bool gone = false;
    QObject::connect(kept, &QObject::destroyed, [&] { gone = true; });
    {
        kzContextMenu local(&owner);
        local.subMenus.append(kept);
    }
    // The inner block has ended the menu's life, and the destroyed signal shows that the object in
    // subMenus went with it.
    EXPECT_TRUE(gone);
}

} // namespace
