/*
 * Routes Qt's drawing and measuring calls to widgets that draw their own parts, and leaves the
 * rest to QCommonStyle. Each override looks for an interface on the widget: menus are asked
 * directly, while scroll bars are matched by walking up to the widget that holds them. Where none
 * is found or it declines, the call falls through to the base class. Scroll-bar rectangles and hit
 * tests come from the member m_commonStyle, so painting and clicking agree on where the parts lie.
 * Polishing a holder gives its scroll bars this style.
 */
#include "kzShell/kzQtGUI/kzStyle.h"

#include "kzShell/kzQtGUI/kzMenuInfo.h"
#include "kzShell/kzQtGUI/kzStyleInfo.h"

#include <QScrollBar>
#include <QStyleOption>

namespace {

// Three levels: a scroll area puts its scroll bars in a container widget
// whose parent is the list box.
constexpr int kScrollbarInfoLevels = 3;

// A cross-cast from QWidget to an interface it does not derive from, so it works only at run time
// and yields null for a widget without it. The const is dropped because the result is handed out
// as a non-const interface.
kzMenuInfo* menuInfo(const QWidget* widget)
{
    return widget ? dynamic_cast<kzMenuInfo*>(const_cast<QWidget*>(widget)) : nullptr;
}

// Reports through handled whether the answer counts; a returned 0 means nothing while handled is
// false. Both pixelMetric overrides share it, so the two styles agree on the thickness.
int scrollBarExtent(QStyle::PixelMetric metric, const QWidget* widget, bool* handled)
{
    *handled = false;
    // Checked first, so other metrics cost no casts along the parent chain.
    if (metric != QStyle::PM_ScrollBarExtent)
        return 0;
    kzScrollbarInfo* info = kzStyle::applyingScrollbarInfo(widget);
    if (!info)
        return 0;
    *handled = true;
    return info->scrollBarWidth;
}

} // namespace

// Needed besides kzStyle's override: geometry computed by m_commonStyle calls virtual methods on
// that object, and these never reach kzStyle.
int kzCommonStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    bool handled = false;
    const int extent = scrollBarExtent(metric, widget, &handled);
    return handled ? extent : QCommonStyle::pixelMetric(metric, option, widget);
}

kzStyle* kzStyle::instance()
{
    // The style is a static object, so callers only borrow the pointer. QWidget::setStyle takes no
    // ownership either, and nobody may delete it.
    static kzStyle style;
    return &style;
}

kzScrollbarInfo* kzStyle::findScrollbarInfo(const QWidget* widget)
{
    const QWidget* w = widget;
    // For a list box the levels are the bar, its container and the list box itself; an ancestor
    // further up is not examined.
    for (int level = 0; level < kScrollbarInfoLevels && w; ++level, w = w->parentWidget()) {
        if (auto* info = dynamic_cast<kzScrollbarInfo*>(const_cast<QWidget*>(w)))
            return info;
    }
    return nullptr;
}

kzScrollbarInfo* kzStyle::applyingScrollbarInfo(const QWidget* widget)
{
    kzScrollbarInfo* info = findScrollbarInfo(widget);
    // The nearest info decides: if its custom scroll bars are off, the answer is null and no
    // holder further up is tried.
    return info && info->customScrollbar ? info : nullptr;
}

void kzStyle::polish(QWidget* widget)
{
    QCommonStyle::polish(widget);
    // Tests the widget itself and not its parents, so the work is done when the holder is
    // polished, not when one of its bars is.
    auto* info = dynamic_cast<kzScrollbarInfo*>(widget);
    if (!info || !info->customScrollbar)
        return;
    // The search is recursive, so bars inside container widgets are found too. Bars created later,
    // or a switch turned on later, are not picked up until the holder is polished again.
    for (QScrollBar* bar : widget->findChildren<QScrollBar*>()) {
        // Setting a style polishes the widget again, so bars that already have this one are
        // skipped.
        if (bar->style() != this)
            bar->setStyle(this);
    }
}

void kzStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == PE_FrameFocusRect) {
        // A focus rectangle with a fully transparent background is not drawn at all; other focus
        // rectangles get Qt's look.
        const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
        if (focus && focus->backgroundColor.alpha() == 0)
            return;
    } else if (element == PE_FrameMenu) {
        kzMenuInfo* info = menuInfo(widget);
        // The menu can still decline: when drawFrame returns false, Qt draws its own frame.
        if (info && info->drawsFrame() && info->drawFrame(option, painter))
            return;
    }
    QCommonStyle::drawPrimitive(element, option, painter, widget);
}

void kzStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == CE_MenuItem) {
        kzMenuInfo* info = menuInfo(widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (info && item) {
            // A menu that does not draw its items shows empty space: Qt's
            // item look would clash with the menu's own frame.
            if (info->drawsItems())
                info->drawItem(item, painter);
            return;
        }
    }
    QCommonStyle::drawControl(element, option, painter, widget);
}

QRect kzStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    // Computed on the member, so virtual calls made on the way land in kzCommonStyle and bypass
    // the overrides of this class.
    return m_commonStyle.subElementRect(element, option, widget);
}

void kzStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        if (kzScrollbarInfo* info = applyingScrollbarInfo(widget)) {
            drawScrollBar(info, option, painter, widget);
            return;
        }
    }
    QCommonStyle::drawComplexControl(control, option, painter, widget);
}

// Paints the bar in up to three pieces: the first arrow, the groove with the slider, and the
// second arrow. Each piece starts with the background, which would cover anything drawn there
// earlier.
void kzStyle::drawScrollBar(
    kzScrollbarInfo* info, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    auto rect = [&](SubControl part) { return m_commonStyle.subControlRect(CC_ScrollBar, option, part, widget); };
    auto requested = [&](SubControl part) { return (option->subControls & part) != 0; };
    auto active = [&](SubControl part) { return (option->activeSubControls & part) != 0; };
    const QRect subLine = rect(SC_ScrollBarSubLine);
    const QRect addLine = rect(SC_ScrollBarAddLine);
    const QRect subPage = rect(SC_ScrollBarSubPage);
    const QRect addPage = rect(SC_ScrollBarAddPage);
    const QRect slider = rect(SC_ScrollBarSlider);
    const auto* bar = qobject_cast<const QScrollBar*>(widget);
    // A widget that is not a QScrollBar counts as vertical.
    const bool horizontal = bar && bar->orientation() == Qt::Horizontal;
    QWidget* control = const_cast<QWidget*>(widget);

    if (requested(SC_ScrollBarSubLine) && subLine.isValid()) {
        info->drawBackground(painter, info->owner, control, subLine);
        info->drawSubLine(painter, subLine, active(SC_ScrollBarSubLine), horizontal);
    }
    // One requested middle part repaints the whole middle, because the background below covers
    // both pages and the slider.
    if ((requested(SC_ScrollBarSubPage) && subPage.isValid()) ||
        (requested(SC_ScrollBarAddPage) && addPage.isValid()) || (requested(SC_ScrollBarSlider) && slider.isValid())) {
        // Spans both pages and the slider between them. With pages at y 15 to 39 and 60 to 84, the
        // groove runs from 15 to 84. An empty page still supplies its corner.
        const QRect groove(subPage.topLeft(), addPage.bottomRight());
        info->drawBackground(painter, info->owner, control, groove);
        info->drawSliderFrame(painter, groove, horizontal);
        // Drawn after the frame so that it lies on top.
        info->drawSlider(painter, slider, active(SC_ScrollBarSlider), horizontal);
    }
    if (requested(SC_ScrollBarAddLine) && addLine.isValid()) {
        info->drawBackground(painter, info->owner, control, addLine);
        info->drawAddLine(painter, addLine, active(SC_ScrollBarAddLine), horizontal);
    }
}

QStyle::SubControl kzStyle::hitTestComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, const QPoint& point, const QWidget* widget) const
{
    // Custom bars are tested against the same geometry object that drawScrollBar takes its
    // rectangles from.
    if (control == CC_ScrollBar && applyingScrollbarInfo(widget))
        return m_commonStyle.hitTestComplexControl(control, option, point, widget);
    return QCommonStyle::hitTestComplexControl(control, option, point, widget);
}

QRect kzStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex* option, SubControl subControl, const QWidget* widget) const
{
    return m_commonStyle.subControlRect(control, option, subControl, widget);
}

int kzStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    bool handled = false;
    const int extent = scrollBarExtent(metric, widget, &handled);
    return handled ? extent : QCommonStyle::pixelMetric(metric, option, widget);
}

QSize kzStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& contentsSize, const QWidget* widget) const
{
    if (type == CT_MenuItem) {
        kzMenuInfo* info = menuInfo(widget);
        if (info && info->sizesItems()) {
            QSize size(-1, -1);
            // When itemSize returns false, size is ignored and Qt's own item size is used.
            if (info->itemSize(qstyleoption_cast<const QStyleOptionMenuItem*>(option), contentsSize, &size))
                return size;
        }
    }
    return QCommonStyle::sizeFromContents(type, option, contentsSize, widget);
}

int kzStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    switch (hint) {
    // The delay is in milliseconds; the hints below are switches, where 1 means on.
    case SH_Menu_SubMenuPopupDelay:
        return kSubMenuPopupDelay;
    case SH_ComboBox_ListMouseTracking:
    case SH_Menu_MouseTracking:
    case SH_Menu_SloppySubMenus:
        return 1;
    default:
        return QCommonStyle::styleHint(hint, option, widget, returnData);
    }
}
