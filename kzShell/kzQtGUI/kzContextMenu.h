#pragma once

#include "kzShell/kzQtGUI/kzMenuInfo.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRegion>

// The toolkit's pop-up menu: draws its own frame, items, check boxes and
// sub-menu arrows in its five colours, with a small fixed font and slight
// transparency, through the toolkit style's menu hooks.
class kzContextMenu : public QMenu, public kzMenuInfo {
    Q_OBJECT

public:
    static constexpr int kTextMargin = 5;
    static constexpr int kCheckColumn = 15;
    static constexpr int kSubMenuArrow = 10;
    static constexpr int kCheckBox = 10;
    static constexpr int kFontPointSize = 8;
    static constexpr double kOpacity = 0.9;

    explicit kzContextMenu(QWidget* parent = nullptr);
    // Deletes the kept objects; says so on standard output when the menu
    // has no parent.
    ~kzContextMenu() override;

    // The style, the palette from the colours, the font and the opacity;
    // called again by whoever changes the colours.
    void applyStyle();
    // Also the lower bound of every item's width.
    virtual void setMinimumWidth(int width);

    bool drawsFrame() override { return true; }
    bool drawsItems() override { return true; }
    bool sizesItems() override { return true; }
    bool drawFrame(const QStyleOption* option, QPainter* painter) override;
    bool drawItem(const QStyleOptionMenuItem* option, QPainter* painter) override;
    bool itemSize(const QStyleOptionMenuItem* option, QSize contents, QSize* out) override;

    bool event(QEvent* e) override;
    void setVisible(bool visible) override;

    // Objects handed over for keeping (sub-menus); deleted with the menu.
    QList<QPointer<QObject>> subMenus;

    const QRegion& itemsRegion() const { return _itemsRegion; }
    int minimumItemWidth() const { return _minimumItemWidth; }

private:
    void drawCheckBox(QPainter* painter, int x, int y, bool checked) const;
    static void drawSubMenuArrow(QPainter* painter, const QRect& rect);

    // Every item rectangle drawn so far: the frame fill leaves it out.
    QRegion _itemsRegion;
    int _minimumItemWidth = 0;
};

// The family's menus: each carries one sibling instrument's colours.
class CSolvaneContextMenu : public kzContextMenu {
    Q_OBJECT
public:
    explicit CSolvaneContextMenu(QWidget* parent);
};

class SorrelMenu : public kzContextMenu {
    Q_OBJECT
public:
    SorrelMenu();
};

class FennetMenu : public kzContextMenu {
    Q_OBJECT
public:
    FennetMenu();
};

class TarselMenu : public kzContextMenu {
    Q_OBJECT
public:
    TarselMenu();
};

class DorvikMenu : public kzContextMenu {
    Q_OBJECT
public:
    DorvikMenu();
};

class WendleMenu : public kzContextMenu {
    Q_OBJECT
public:
    WendleMenu();
};

class PellumMenu : public kzContextMenu {
    Q_OBJECT
public:
    PellumMenu();
};

class GloamMenu : public kzContextMenu {
    Q_OBJECT
public:
    GloamMenu();
};

class CobrinMenu : public kzContextMenu {
    Q_OBJECT
public:
    CobrinMenu();
};
