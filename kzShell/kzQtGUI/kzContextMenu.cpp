/*
 * Paints and measures a pop-up menu through hooks that the toolkit style calls. applyStyle() turns
 * the colour table into a palette, and drawItem() reads most of its colours back from there, so a
 * change of colours shows fully only after another applyStyle(). drawItem() also collects the item
 * rectangles in a region that drawFrame() leaves out of its fill. The classes at the end differ
 * just in the colours they load before styling themselves again.
 */
#include "kzShell/kzQtGUI/kzContextMenu.h"

#include "kzShell/kzQtGUI/kzStyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

#include <cstdio>

namespace {

const QColor kCSolvaneColours[kzMenuInfo::kColourCount] = {
    QColor(0, 0, 0), QColor(120, 120, 120), QColor(155, 223, 17), QColor(120, 120, 120), QColor(80, 80, 80)};

// About half of the full 255, which softens the check box's corners.
constexpr int kCornerAlpha = 128;

bool isDrawnItem(const QStyleOptionMenuItem* option)
{
    return option->menuItemType == QStyleOptionMenuItem::Normal ||
        option->menuItemType == QStyleOptionMenuItem::SubMenu;
}

// Wider than isDrawnItem(): a DefaultItem gets a size here, though drawItem() declines it.
bool isSizedItem(const QStyleOptionMenuItem* option)
{
    return isDrawnItem(option) || option->menuItemType == QStyleOptionMenuItem::DefaultItem;
}

} // namespace

kzContextMenu::kzContextMenu(QWidget* parent)
    : QMenu(parent)
{
    // Runs with the colours the base class starts with; derived constructors load theirs later and
    // must call it again.
    applyStyle();
}

kzContextMenu::~kzContextMenu()
{
    // A QPointer turns null when its object is destroyed elsewhere, and deleting null does
    // nothing, so objects that are already gone do no harm.
    for (const QPointer<QObject>& kept : subMenus)
        delete kept.data();
    subMenus.clear();
    hide();
    if (!parent()) {
        std::fputs("kzContextMenu has no parent\n", stdout);
        std::fflush(stdout);
    }
}

void kzContextMenu::applyStyle()
{
    setStyle(kzStyle::instance());
    // A brush made from a null pixmap paints nothing, which keeps the roles given it from adding
    // shading.
    const QBrush empty{QPixmap()};
    QPalette p;
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
        // Active text takes the accent colour, while disabled and inactive text share the disabled
        // one.
        p.setBrush(QPalette::Active, role, colour[Accent]);
        p.setBrush(QPalette::Disabled, role, colour[Disabled]);
        p.setBrush(QPalette::Inactive, role, colour[Disabled]);
    }
    p.setBrush(QPalette::All, QPalette::Button, colour[Background]);
    p.setBrush(QPalette::Active, QPalette::Light, empty);
    p.setBrush(QPalette::Disabled, QPalette::Light, colour[Disabled]);
    p.setBrush(QPalette::Inactive, QPalette::Light, colour[Disabled]);
    for (QPalette::ColorRole role :
        {QPalette::Dark, QPalette::Midlight, QPalette::Mid, QPalette::Shadow, QPalette::Base, QPalette::AlternateBase})
        p.setBrush(QPalette::All, role, empty);
    // Selected items swap the pair: text in the background colour on an accent fill.
    p.setBrush(QPalette::Active, QPalette::HighlightedText, colour[Background]);
    p.setBrush(QPalette::All, QPalette::Highlight, colour[Accent]);
    setPalette(p);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(kFontPointSize);
    setFont(f);
    setWindowOpacity(kOpacity);
}

void kzContextMenu::setMinimumWidth(int width)
{
    // Kept separately because itemSize() needs it. QWidget's setter isn't virtual, so a call
    // through a QWidget pointer changes the widget's minimum but not this one.
    _minimumItemWidth = width;
    QWidget::setMinimumWidth(width);
}

bool kzContextMenu::drawFrame(const QStyleOption* option, QPainter* painter)
{
    const QRect r = option->rect;
    painter->save();
    // Leaves out the items drawn so far; without this the background fill would wipe them.
    painter->setClipRegion(QRegion(r).subtracted(_itemsRegion));
    painter->fillRect(r, colour[Background]);
    painter->setPen(colour[Frame]);
    const int x1 = r.left();
    const int y1 = r.top();
    // QRect::right() is the last pixel inside: a rectangle 100 wide starting at 0 ends at 99.
    const int x2 = r.right();
    const int y2 = r.bottom();
    painter->drawPoint(x1, y1);
    painter->drawPoint(x2, y1);
    painter->drawPoint(x2, y2);
    painter->drawPoint(x1, y2);
    // The sides start one pixel in, at 1 to 98 for that width, so no corner is painted twice.
    painter->drawLine(x1 + 1, y1, x2 - 1, y1);
    painter->drawLine(x1, y1 + 1, x1, y2 - 1);
    painter->drawLine(x2, y1 + 1, x2, y2 - 1);
    painter->drawLine(x1 + 1, y2, x2 - 1, y2);
    painter->restore();
    return true;
}

bool kzContextMenu::drawItem(const QStyleOptionMenuItem* option, QPainter* painter)
{
    const QRect r = option->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int h = r.bottom() - y1 + 1;
    // Recorded before the type is looked at, so separators and declined items are kept out of the
    // frame fill too.
    _itemsRegion = _itemsRegion.united(r);

    if (option->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->fillRect(r, colour[Background]);
        painter->setPen(colour[Separator]);
        // Halfway down the item: in one 9 pixels high the line lies 4 below its top.
        painter->drawLine(x1 + kTextMargin, y1 + h / 2, x2 - 9, y1 + h / 2);
        return true;
    }
    if (!isDrawnItem(option))
        return false;

    painter->save();
    const QPalette& p = palette();
    // Tested before the selection, so a disabled item isn't highlighted. The Disabled group is
    // named outright because the palette's current group follows the menu, not the item.
    if (!(option->state & QStyle::State_Enabled)) {
        painter->fillRect(r, p.brush(QPalette::Button));
        painter->setPen(p.color(QPalette::Disabled, QPalette::ButtonText));
    } else if (option->state & QStyle::State_Selected) {
        painter->fillRect(r, p.brush(QPalette::Highlight));
        painter->setPen(p.color(QPalette::HighlightedText));
    } else {
        painter->fillRect(r, p.brush(QPalette::Button));
        painter->setPen(p.color(QPalette::ButtonText));
    }

    QRect text = r.adjusted(kTextMargin, 0, -kTextMargin, 0);
    if (option->checkType != QStyleOptionMenuItem::NotCheckable)
        drawCheckBox(painter, text.left(), y1 + 1, option->checked);
    // Depends on the whole menu, not this item, so texts line up whether or not they have a box:
    // they start 5 + 15 = 20 pixels in.
    if (option->menuHasCheckableItems)
        text.setLeft(text.left() + kCheckColumn);
    // Mirrors the text rectangle within the item for right-to-left layouts.
    painter->drawText(QRectF(QStyle::visualRect(option->direction, r, text)), option->text, QTextOption());
    if (option->menuItemType == QStyleOptionMenuItem::SubMenu)
        drawSubMenuArrow(painter, r);
    painter->restore();
    return true;
}

void kzContextMenu::drawCheckBox(QPainter* painter, int x, int y, bool checked) const
{
    const QPen pen = painter->pen();
    QColor corner = pen.color();
    corner.setAlpha(kCornerAlpha);
    // Offset of the last pixel: a box of 10 spans x to x + 9.
    const int far = kCheckBox - 1;
    painter->setPen(corner);
    painter->drawPoint(x, y);
    painter->drawPoint(x + far, y);
    painter->drawPoint(x + far, y + far);
    painter->drawPoint(x, y + far);
    // Back to the full pen, as the sides and the cross must not be translucent like the corners.
    painter->setPen(pen);
    painter->drawLine(x + 1, y, x + far - 1, y);
    painter->drawLine(x, y + 1, x, y + far - 1);
    painter->drawLine(x + far, y + 1, x + far, y + far - 1);
    painter->drawLine(x + 1, y + far, x + far - 1, y + far);
    if (checked) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->drawLine(x + 1, y + 1, x + far, y + far);
        painter->drawLine(x + far, y + 1, x + 1, y + far);
        // Switched off again because the sub-menu arrow may follow on the same painter.
        painter->setRenderHint(QPainter::Antialiasing, false);
    }
}

void kzContextMenu::drawSubMenuArrow(QPainter* painter, const QRect& r)
{
    // A small right-pointing wedge: rows of 2, 3, 4, 3 and 2 pixels.
    static const int kRowEnds[] = {1, 2, 3, 2, 1};
    QPen pen = painter->pen();
    QColor c = pen.color();
    c.setAlpha(255);
    pen.setColor(c);
    painter->setPen(pen);
    const int h = r.bottom() - r.top() + 1;
    // The longest row reaches from right - 8 to right - 5, which leaves five pixels free, the same
    // as the text margin.
    const int x0 = r.right() - 8;
    // Centres the five rows: in an item 14 high they lie 4 to 8 below its top.
    const int y0 = r.top() - 3 + h / 2;
    for (int row = 0; row < 5; ++row)
        painter->drawLine(x0, y0 + row, x0 + kRowEnds[row], y0 + row);
}

bool kzContextMenu::itemSize(const QStyleOptionMenuItem* option, QSize contents, QSize* out)
{
    // On false the caller's size is left untouched; separators end up here.
    if (!option || !out || !isSizedItem(option))
        return false;
    int width = contents.width() + 2 * kTextMargin;
    if (option->menuItemType == QStyleOptionMenuItem::SubMenu)
        width += kSubMenuArrow;
    if (option->menuHasCheckableItems)
        width += kCheckColumn;
    // Contents 60 wide in a sub-menu item of a checkable menu need 60 + 10 + 10 + 15 = 95; a
    // minimum of 120 would win.
    out->setWidth(std::max(width, _minimumItemWidth));
    // The height comes from the menu's font alone; the height passed in isn't used.
    out->setHeight(QFontMetrics(font()).height());
    return true;
}

bool kzContextMenu::event(QEvent* e)
{
    return QMenu::event(e);
}

void kzContextMenu::setVisible(bool visible)
{
    QMenu::setVisible(visible);
}

CSolvaneContextMenu::CSolvaneContextMenu(QWidget* parent)
    : kzContextMenu(parent)
{
    // Must come before applyStyle(), which copies the colours into the palette.
    setColors(kCSolvaneColours);
    applyStyle();
}

// These constructors take no parent, so such a menu starts without one, and its destructor prints
// the message unless a parent is set later.
#define ORMEL2_SCHEMED_MENU(Name, scheme)                                                                              \
    Name::Name()                                                                                                       \
    {                                                                                                                  \
        scheme();                                                                                                      \
        applyStyle();                                                                                                  \
    }

// The first three share a scheme and so look alike.
ORMEL2_SCHEMED_MENU(SorrelMenu, setColorScheme1)
ORMEL2_SCHEMED_MENU(FennetMenu, setColorScheme1)
ORMEL2_SCHEMED_MENU(TarselMenu, setColorScheme1)
ORMEL2_SCHEMED_MENU(DorvikMenu, setColorScheme2)
ORMEL2_SCHEMED_MENU(WendleMenu, setColorScheme3)
ORMEL2_SCHEMED_MENU(PellumMenu, setColorScheme4)
ORMEL2_SCHEMED_MENU(GloamMenu, setColorScheme5)
ORMEL2_SCHEMED_MENU(CobrinMenu, setColorScheme6)

#undef ORMEL2_SCHEMED_MENU
