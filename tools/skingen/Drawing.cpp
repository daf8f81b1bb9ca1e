/*
 * Paints the controls of a skin into QImages: knobs, meters, faders, lights, switches and buttons.
 * The image functions start from a transparent image, paint it and return it by value; those for
 * animated controls turn a frame index into a position between the first and last look. The shared
 * shape helpers work on the caller's painter and leave their pen and brush set on it, so code that
 * paints after them must set its own. Button labels come from a small built-in stroke font, not
 * from a system font.
 */
#include "Drawing.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace skingen {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Knob angles are in degrees with 0 at the top and clockwise positive, so the sweep is 270 degrees
// with its gap at the bottom.
constexpr double kMinAngle = -135.0;
constexpr double kMaxAngle = 135.0;
// Glyph sizes are in cells, which callers scale to pixels. A character advances by width plus gap,
// 5.5 cells.
constexpr int kGlyphWidth = 4;
constexpr int kGlyphHeight = 6;
constexpr double kGlyphGap = 1.5;

// Strokes of each glyph: polylines separated by '|', each point two digits x y.
struct Glyph {
    char c;
    const char* strokes;
};
// The points are read by position, one digit for x (0 to 4) and one for y (0 to 6, downwards),
// with single spaces between points. 'L' as "00 06 46" runs down the left side and then along the
// bottom to the right.
const Glyph kGlyphs[] = {
    {'A', "06 02 20 42 46|03 43"},
    {'B', "00 06 36 45 44 33 03|00 30 41 42 33"},
    {'C', "40 10 01 05 16 46"},
    {'D', "00 06 26 44 42 20 00"},
    {'E', "40 00 06 46|03 33"},
    {'F', "40 00 06|03 33"},
    {'L', "00 06 46"},
    {'M', "06 00 23 40 46"},
    {'N', "06 00 46 40"},
    {'O', "10 30 41 45 36 16 05 01 10"},
    {'P', "06 00 30 41 42 33 03"},
    {'R', "06 00 30 41 42 33 03|23 46"},
    {'S', "40 10 01 02 13 33 44 45 36 06"},
    {'T', "00 40|20 26"},
    {'U', "00 05 16 36 45 40"},
    {'X', "00 46|40 06"},
    {'Y', "00 23 40|23 26"},
    {'1', "11 20 26|16 36"},
    {'2', "01 10 30 41 42 06 46"},
    {'<', "40 03 46"},
    {'>', "00 43 06"},
};

// Matches exactly, so a lower-case letter is not found under its capital. Null means the character
// has no strokes.
const Glyph* findGlyph(QChar c)
{
    for (const Glyph& glyph : kGlyphs) {
        if (QLatin1Char(glyph.c) == c)
            return &glyph;
    }
    return nullptr;
}

// Both ends are reached: five frames give -135, -67.5, 0, 67.5 and 135 degrees. A strip of one
// frame stays at -135, which also avoids dividing by zero.
double angleForFrame(int frame, int frames)
{
    const double t = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
    return kMinAngle + (kMaxAngle - kMinAngle) * t;
}

// A point at a knob angle (0 at the top, clockwise) on a circle.
QPointF onCircle(QPointF centre, double radius, double degrees)
{
    const double a = degrees * kPi / 180.0;
    // Image y grows downwards, hence the minus: 0 degrees lies straight above the centre and 90
    // degrees to its right.
    return centre + QPointF(radius * std::sin(a), -radius * std::cos(a));
}

QColor lightColour(LightState state)
{
    switch (state) {
    case LightState::Read:
        return QColor(60, 230, 40);
    case LightState::Write:
        return QColor(235, 50, 30);
    case LightState::ReadWrite:
        return QColor(245, 170, 20);
    // Off leaves the switch for the dark grey-green below, which also serves a value outside the
    // enum.
    case LightState::Off:
        break;
    }
    return QColor(48, 54, 44);
}

void drawArc(QPainter& painter, QPointF centre, double radius, double fromDegrees, double toDegrees, const QPen& pen)
{
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt counts from three o'clock counter-clockwise in 1/16 degrees.
    const double start = 90.0 - fromDegrees;
    // Negative because Qt's positive direction is the opposite of the knob's. The full sweep from
    // -135 to 135 becomes start 225 and span -270, passed as 3600 and -4320.
    const double span = -(toDegrees - fromDegrees);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(box, static_cast<int>(std::lround(start * 16)), static_cast<int>(std::lround(span * 16)));
}

} // namespace

QImage blankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be filled before shapes are blended onto
    // it.
    image.fill(Qt::transparent);
    return image;
}

void beginPainter(QPainter& painter, QImage& image)
{
    // The painter refers to the image without owning it, so the image must outlive the painting.
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
}

double glyphTextWidth(const QString& text, double cell)
{
    // Without this the gap count would be -1 and the width negative.
    if (text.isEmpty())
        return 0.0;
    // Gaps lie only between characters: three at cell 2 take 24 for the glyphs and 6 for two gaps,
    // 30 in all.
    return text.size() * kGlyphWidth * cell + (text.size() - 1) * kGlyphGap * cell;
}

void drawGlyphText(QPainter& painter, const QString& text, QPointF centre, double cell, const QColor& colour)
{
    const double width = glyphTextWidth(text, cell);
    double x = centre.x() - width / 2.0;
    const double y = centre.y() - kGlyphHeight * cell / 2.0;
    // The stroke scales with the cell but never gets thinner than one pixel, so small labels stay
    // legible.
    QPen pen(colour, std::max(1.0, cell * 0.9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QChar c : text) {
        if (const Glyph* glyph = findGlyph(c)) {
            for (const QString& stroke : QString::fromLatin1(glyph->strokes).split(QLatin1Char('|'))) {
                // A path for each stroke lets the pen lift between them, and the round joins apply
                // inside a stroke.
                QPainterPath path;
                const QStringList points = stroke.split(QLatin1Char(' '));
                for (int i = 0; i < points.size(); ++i) {
                    const QPointF p(x + points[i].at(0).digitValue() * cell, y + points[i].at(1).digitValue() * cell);
                    if (i == 0)
                        path.moveTo(p);
                    else
                        path.lineTo(p);
                }
                painter.drawPath(path);
            }
        }
        // Advances for characters without a glyph too, so a space leaves a blank. glyphTextWidth
        // counts them the same way, which keeps the text centred.
        x += (kGlyphWidth + kGlyphGap) * cell;
    }
}

void drawPlate(
    QPainter& painter, const QRectF& rect, double radius, const QColor& top, const QColor& bottom, const QColor& edge)
{
    QLinearGradient fill(0.0, rect.top(), 0.0, rect.bottom());
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    painter.setPen(QPen(edge, 1.0));
    painter.setBrush(fill);
    // The outline is one pixel wide and centred on the path; half a pixel of inset keeps it inside
    // rect and on whole pixels.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void drawFlatPanel(
    QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& edge, double edgeWidth)
{
    painter.setPen(QPen(edge, edgeWidth));
    painter.setBrush(fill);
    // Half the edge width, so that the outline's outer side meets rect and does not spill over it.
    const double inset = edgeWidth / 2.0;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
}

void drawPowerSymbol(QPainter& painter, QPointF centre, double radius, const QColor& colour)
{
    const QPen pen(colour, std::max(1.2, radius / 3.0), Qt::SolidLine, Qt::RoundCap);
    // Leaves a gap of 70 degrees at the top for the bar.
    drawArc(painter, centre, radius, 35.0, 325.0, pen);
    // Uses the pen drawArc has just set. The bar rises from the centre to 1.2 radii, through the
    // gap and past the ring.
    painter.drawLine(centre, centre - QPointF(0.0, radius * 1.2));
}

void drawTriangle(QPainter& painter, QPointF centre, double size, bool pointsRight, const QColor& colour)
{
    const double h = size / 2.0;
    // Mirrors the x offsets: size 10 pointing right has its tip at +5 and its base at -5, pointing
    // left the reverse.
    const double d = pointsRight ? 1.0 : -1.0;
    QPainterPath path;
    path.moveTo(centre + QPointF(d * h, 0.0));
    path.lineTo(centre + QPointF(-d * h, -h));
    path.lineTo(centre + QPointF(-d * h, h));
    path.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
}

QImage knobFrame(int size, KnobStyle style, int frame, int frames)
{
    QImage image = blankImage(size, size);
    QPainter painter;
    beginPainter(painter, image);
    const QPointF centre(size / 2.0, size / 2.0);
    const double outer = size / 2.0 - 1.0;
    const bool withRing = style != KnobStyle::Soft;
    const double ringWidth = std::max(1.5, size / 18.0);
    // Leaves one ring width free between ring and body. At size 36 the outer radius is 17 and the
    // ring 2 wide, covering 15 to 17, and the body's radius is 13.
    const double body = withRing ? outer - ringWidth * 2.0 : outer;
    const double angle = angleForFrame(frame, frames);

    if (withRing) {
        const QPen track(Palette::accentDim(), ringWidth, Qt::SolidLine, Qt::FlatCap);
        drawArc(painter, centre, outer - ringWidth / 2.0, kMinAngle, kMaxAngle, track);
        const QPen lit(Palette::accent(), ringWidth, Qt::SolidLine, Qt::FlatCap);
        // Pan lights from the top towards either side, other ringed styles from the left end. At
        // -60 degrees a pan knob lights -60 to 0, so min and max below put the ends in order.
        const double from = style == KnobStyle::Pan ? 0.0 : kMinAngle;
        // Skips a lit arc of half a degree or less, so a knob at its origin shows only the track.
        if (std::fabs(angle - from) > 0.5)
            drawArc(painter, centre, outer - ringWidth / 2.0, std::min(from, angle), std::max(from, angle), lit);
    }
    // The gradient's centre is moved up and left, which puts the highlight there.
    QRadialGradient shade(centre - QPointF(body / 3.0, body / 3.0), body * 1.6);
    shade.setColorAt(0.0, Palette::metal());
    shade.setColorAt(1.0, Palette::metalDark());
    painter.setPen(QPen(QColor(16, 18, 15), 1.0));
    painter.setBrush(shade);
    painter.drawEllipse(centre, body, body);

    // The Soft style has no ring, so its pointer carries the accent colour instead.
    const QColor pointer = style == KnobStyle::Soft ? Palette::accent() : QColor(240, 244, 236);
    painter.setPen(QPen(pointer, std::max(1.5, size / 20.0), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(onCircle(centre, body * 0.25, angle), onCircle(centre, body * 0.85, angle));
    painter.end();
    return image;
}

QImage meterFrame(int width, int height, bool vertical, int frame, int frames)
{
    QImage image = blankImage(width, height);
    // Antialiasing stays off: the segments are whole-pixel rectangles and need sharp edges.
    QPainter painter(&image);
    const int length = vertical ? height : width;
    const int segment = 3;
    // Each segment takes three pixels, the last one a gap. Pixels left over from the division stay
    // transparent at the top or right end.
    const int segments = length / segment;
    // Rounds to the nearest segment in integers. With 20 segments and 11 frames, frame 5 lights
    // (100 + 5) / 10 = 10, frame 0 none and frame 10 all 20.
    const int lit = frames > 1 ? (segments * frame + (frames - 1) / 2) / (frames - 1) : 0;
    for (int i = 0; i < segments; ++i) {
        const double t = static_cast<double>(i) / std::max(1, segments - 1);
        // Colour follows the segment's place, not the level. Of 20 segments the first 14 take the
        // accent, the next 4 yellow and the last 2 red; unlit ones keep a dark shade of their own
        // colour.
        QColor colour = t < 0.7 ? Palette::accent() : t < 0.9 ? QColor(230, 210, 30) : QColor(235, 50, 30);
        if (i >= lit)
            colour = colour.darker(420);
        // Vertical meters count from the bottom edge up, horizontal ones from the left.
        const QRect cell = vertical ? QRect(0, height - (i + 1) * segment, width, segment - 1)
                                    : QRect(i * segment, 0, segment - 1, height);
        painter.fillRect(cell, colour);
    }
    return image;
}

QImage faderTrackFrame(int width, int height, int frame, int frames)
{
    QImage image = blankImage(width, height);
    QPainter painter;
    beginPainter(painter, image);
    const double handleHeight = 6.0;
    const double travel = height - handleHeight;
    const double t = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
    // Frame 0 has the handle at the top and the last frame at the bottom. At height 100 its top
    // edge travels from 0 to 94, so the handle stays inside the image.
    const double handleTop = travel * t;
    const QRectF track(width / 2.0 - 2.0, 1.0, 4.0, height - 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::display());
    painter.drawRoundedRect(track, 1.5, 1.5);
    painter.setBrush(Palette::accent());
    // Fills from the handle's middle to the track's end, so frame 0 shows the longest fill. The
    // handle is painted afterwards and covers the fill's upper edge.
    painter.drawRect(QRectF(
        track.left(), handleTop + handleHeight / 2.0, track.width(), track.bottom() - handleTop - handleHeight / 2.0));
    drawPlate(painter, QRectF(2.0, handleTop, width - 4.0, handleHeight), 1.5, Palette::metal(), Palette::metalDark(),
        QColor(16, 18, 15));
    painter.end();
    return image;
}

QImage automationLight(int size, LightState state)
{
    QImage image = blankImage(size, size);
    QPainter painter;
    beginPainter(painter, image);
    const QPointF centre(size / 2.0, size / 2.0);
    const double radius = size / 2.0 - 0.5;
    const QColor colour = lightColour(state);
    QRadialGradient glow(centre - QPointF(radius / 3.0, radius / 3.0), radius * 1.5);
    // An unlit lamp gets a much weaker highlight, so it does not look lit.
    glow.setColorAt(0.0, colour.lighter(state == LightState::Off ? 110 : 160));
    glow.setColorAt(1.0, colour.darker(150));
    painter.setPen(QPen(QColor(12, 14, 11), 0.8));
    painter.setBrush(glow);
    // The radius is reduced by half the pen width, which keeps the rim within the image.
    painter.drawEllipse(centre, radius - 0.4, radius - 0.4);
    painter.end();
    return image;
}

QImage switchFrame(int size, bool on, int frame, int frames)
{
    QImage image = blankImage(size, size);
    QPainter painter;
    beginPainter(painter, image);
    const QPointF centre(size / 2.0, size / 2.0);
    const double radius = size / 2.0 - 2.0;
    // With three frames the on strip's glow runs 1, 0.75, 0.5 and the off strip's 0, 0.25, 0.5, so
    // the two meet halfway.
    const double t = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 1.0;
    // The on strip starts lit and the off strip starts dark; each plays
    // toward the other look.
    const double glow = on ? 1.0 - 0.5 * t : 0.5 * t;
    QRadialGradient cap(centre - QPointF(radius / 3.0, radius / 3.0), radius * 1.7);
    cap.setColorAt(0.0, Palette::metal());
    cap.setColorAt(1.0, Palette::metalDark());
    painter.setPen(QPen(QColor(14, 16, 13), 1.2));
    painter.setBrush(cap);
    painter.drawEllipse(centre, radius, radius);
    QColor lamp = Palette::accent();
    // Opacity runs from 0.15 to 1, so the lamp remains faintly visible at no glow; the shared
    // halfway look is 0.575.
    lamp.setAlphaF(0.15 + 0.85 * glow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lamp);
    painter.drawEllipse(centre, radius * 0.28, radius * 0.28);
    painter.end();
    return image;
}

QImage button(int width, int height, bool on, const QString& label, double cell)
{
    QImage image = blankImage(width, height);
    QPainter painter;
    beginPainter(painter, image);
    const QRectF rect(0.0, 0.0, width, height);
    // Corners are at most 4 pixels and shrink on low buttons: a height of 12 gives 3.
    const double radius = std::min(4.0, height / 4.0);
    if (on)
        drawPlate(painter, rect, radius, QColor(120, 236, 96), QColor(40, 168, 28), QColor(20, 60, 14));
    else
        drawPlate(painter, rect, radius, QColor(74, 80, 70), QColor(44, 48, 42), QColor(18, 20, 17));
    // The label is neither scaled nor wrapped to fit; cell alone sets its size, and what passes
    // the image's edge is cut off.
    if (!label.isEmpty())
        drawGlyphText(painter, label, rect.center(), cell, on ? Palette::glyphOn() : Palette::glyph());
    painter.end();
    return image;
}

} // namespace skingen
