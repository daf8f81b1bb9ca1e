#pragma once

#include <QCommonStyle>

class kzScrollbarInfo;

// The geometry half of the toolkit's style: Qt's common rectangles and hit
// tests, with the custom scroll bars' thickness.
class kzCommonStyle : public QCommonStyle {
    Q_OBJECT

public:
    kzCommonStyle() = default;

    int pixelMetric(
        PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
};

// The toolkit's Qt style: Qt's platform-neutral common look, except that
// context menus draw and size their own frame and items (kzMenuInfo) and
// list boxes with custom scroll bars draw those (kzScrollbarInfo). One per
// process, given to every skinned widget and every context menu.
class kzStyle : public QCommonStyle {
    Q_OBJECT

public:
    static constexpr int kSubMenuPopupDelay = 256;

    // Made on first use; lives until the process ends.
    static kzStyle* instance();

    // The scroll-bar info of a widget: the widget itself, its parent or its
    // parent's parent, whichever first implements kzScrollbarInfo.
    static kzScrollbarInfo* findScrollbarInfo(const QWidget* widget);
    // The info of findScrollbarInfo when its custom scroll bars are on.
    static kzScrollbarInfo* applyingScrollbarInfo(const QWidget* widget);

    void polish(QWidget* widget) override;
    using QCommonStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
        const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
        const QWidget* widget) const override;
    int pixelMetric(
        PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& contentsSize, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;

    const kzCommonStyle& commonStyle() const { return m_commonStyle; }

private:
    kzStyle() = default;
    void drawScrollBar(
        kzScrollbarInfo* info, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;

    kzCommonStyle m_commonStyle;
};
