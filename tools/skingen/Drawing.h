#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

// The drawing kit of the skin generator. Everything is vector drawing through
// the raster engine, with no fonts, so the same program writes the same pixels.
namespace skingen {

struct Palette {
    static QColor base() { return QColor(28, 31, 26); }
    static QColor panel() { return QColor(40, 44, 37); }
    static QColor panelEdge() { return QColor(62, 68, 57); }
    static QColor strip() { return QColor(168, 176, 156); }
    static QColor accent() { return QColor(53, 223, 32); }
    static QColor accentDim() { return QColor(24, 74, 18); }
    static QColor metal() { return QColor(150, 156, 146); }
    static QColor metalDark() { return QColor(52, 56, 50); }
    static QColor display() { return QColor(14, 22, 10); }
    static QColor glyph() { return QColor(210, 216, 204); }
    static QColor glyphOn() { return QColor(20, 36, 12); }
};

// What an automation light shows for a host automation state.
enum class LightState { Off = 0, Read = 1, Write = 2, ReadWrite = 3 };
constexpr int kLightStates = 4;

QImage blankImage(int width, int height);
// A painter with antialiasing on.
void beginPainter(QPainter& painter, QImage& image);

// Letters, digits, '<' and '>' as strokes on a 4 x 6 grid, cell pixels tall
// per grid step; returns the drawn width.
double glyphTextWidth(const QString& text, double cell);
void drawGlyphText(QPainter& painter, const QString& text, QPointF centre, double cell, const QColor& colour);

// A rounded plate filled with a vertical gradient only, so that its middle
// columns are all alike and it tiles along x.
void drawPlate(
    QPainter& painter, const QRectF& rect, double radius, const QColor& top, const QColor& bottom, const QColor& edge);
// A plate that tiles along both axes: flat fill, straight edges.
void drawFlatPanel(
    QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& edge, double edgeWidth);
void drawPowerSymbol(QPainter& painter, QPointF centre, double radius, const QColor& colour);
void drawTriangle(QPainter& painter, QPointF centre, double size, bool pointsRight, const QColor& colour);

enum class KnobStyle { Big, Small, Pan, Soft };
// Frame `frame` of `frames` of a rotary knob turning from -135 to +135 degrees.
QImage knobFrame(int size, KnobStyle style, int frame, int frames);
// A level meter lit up to frame / (frames - 1): from the left, or from the bottom.
QImage meterFrame(int width, int height, bool vertical, int frame, int frames);
// A vertical fader track whose handle runs from the top (frame 0) to the bottom.
QImage faderTrackFrame(int width, int height, int frame, int frames);
QImage automationLight(int size, LightState state);
// A round push switch whose lamp brightens over frames 0 .. frames - 1.
QImage switchFrame(int size, bool on, int frame, int frames);
// A push button with an optional stroked label.
QImage button(int width, int height, bool on, const QString& label, double cell);

} // namespace skingen
