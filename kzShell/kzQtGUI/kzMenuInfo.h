#pragma once

#include <QColor>
#include <QSize>

class QPainter;
class QStyleOption;
class QStyleOptionMenuItem;

// The drawing interface through which the toolkit's style lets a menu draw
// its own frame and items, with the menu's five-colour scheme as its data.
// Every operation answers false here: Qt's common look is kept.
class kzMenuInfo {
public:
    enum ColourRole { Background = 0, Frame = 1, Accent = 2, Separator = 3, Disabled = 4, kColourCount = 5 };

    kzMenuInfo();
    virtual ~kzMenuInfo() = default;

    virtual bool drawsFrame() { return false; }
    virtual bool drawsItems() { return false; }
    virtual bool sizesItems() { return false; }
    virtual bool drawFrame(const QStyleOption* option, QPainter* painter);
    virtual bool drawItem(const QStyleOptionMenuItem* option, QPainter* painter);
    // Fills *out with the item's size for the size of its contents.
    virtual bool itemSize(const QStyleOptionMenuItem* option, QSize contents, QSize* out);

    void setDefaultColors();
    // The schemes of the product family's sibling instruments; each starts
    // from the default scheme.
    void setColorScheme1();
    void setColorScheme2();
    void setColorScheme3();
    void setColorScheme4();
    void setColorScheme5();
    void setColorScheme6();
    void setColors(const QColor (&colours)[kColourCount]);

    QColor colour[kColourCount];

private:
    void setScheme(int scheme);
};
