/*
 * Supplies the do-nothing defaults of the menu drawing interface and fills its palette from a
 * fixed table. Each public scheme method picks one table row through setScheme(), which copies it
 * into the colour array.
 */
#include "kzShell/kzQtGUI/kzMenuInfo.h"

namespace {

using Scheme = QColor[kzMenuInfo::kColourCount];

// Used for separators, so the menu background shows through by about half (128 of 255).
constexpr int kHalfAlpha = 128;

// Background, frame, accent, separator, disabled; the default first.
const Scheme kSchemes[] = {
    {QColor(0, 0, 0), QColor(120, 120, 120), QColor(155, 223, 17), QColor(255, 255, 255, kHalfAlpha),
        QColor(80, 80, 80)},
    {QColor(255, 255, 255), QColor(120, 120, 120), QColor(0, 0, 0), QColor(0, 0, 0, kHalfAlpha), QColor(80, 80, 80)},
    {QColor(210, 210, 210), QColor(120, 120, 120), QColor(0, 0, 0), QColor(0, 0, 0, kHalfAlpha), QColor(120, 120, 120)},
    {QColor(0, 0, 0), QColor(0, 0, 0), QColor(82, 184, 255), QColor(0, 0, 0), QColor(80, 80, 80)},
    {QColor(0, 0, 0), QColor(0, 0, 0), QColor(2, 193, 235), QColor(0, 0, 0), QColor(80, 80, 80)},
    {QColor(0, 0, 0), QColor(69, 162, 56), QColor(69, 162, 56), QColor(69, 162, 56, kHalfAlpha), QColor(80, 80, 80)},
    {QColor(0, 0, 0), QColor(0, 223, 201), QColor(0, 223, 201), QColor(0, 223, 201, kHalfAlpha), QColor(80, 80, 80)},
};

} // namespace

kzMenuInfo::kzMenuInfo()
{
    setDefaultColors();
}

bool kzMenuInfo::drawFrame(const QStyleOption*, QPainter*)
{
    return false;
}

bool kzMenuInfo::drawItem(const QStyleOptionMenuItem*, QPainter*)
{
    return false;
}

bool kzMenuInfo::itemSize(const QStyleOptionMenuItem*, QSize, QSize*)
{
    return false;
}

// The parameter is a reference to an array of exactly kColourCount entries, so a shorter palette
// does not compile.
void kzMenuInfo::setColors(const QColor (&colours)[kColourCount])
{
    for (int i = 0; i < kColourCount; ++i)
        colour[i] = colours[i];
}

// The number is a row index into kSchemes and has to lie in 0 to 6; it is not checked, and the
// callers here pass constants.
void kzMenuInfo::setScheme(int scheme)
{
    // A nonzero row then overwrites all five entries, so nothing of an earlier palette survives.
    setColors(kSchemes[0]);
    if (scheme != 0)
        setColors(kSchemes[scheme]);
}

void kzMenuInfo::setDefaultColors()
{
    setScheme(0);
}

void kzMenuInfo::setColorScheme1()
{
    setScheme(1);
}

void kzMenuInfo::setColorScheme2()
{
    setScheme(2);
}

void kzMenuInfo::setColorScheme3()
{
    setScheme(3);
}

void kzMenuInfo::setColorScheme4()
{
    setScheme(4);
}

void kzMenuInfo::setColorScheme5()
{
    setScheme(5);
}

void kzMenuInfo::setColorScheme6()
{
    setScheme(6);
}
