// The skin renderer: how one render layer turns a frame into pixels.
#include "kzShell/kzQtGUI/RenderData.h"

#include "kzShell/kzQtGUI/ChildPainter.h"

#include <QFont>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

// Only nineSlice tests for this mode, sending it to stretchAll. The other clip modes matter just
// when a single axis has a centre and the target is too small for both ends; narrowRuns then reads
// them.
constexpr int kStretchClipMode = 3;
constexpr QRgb kOpaqueWhite = 0xffffffffu;
// Colour channels above an alpha of 0 cannot be held premultiplied, so this fill belongs with
// Format_ARGB32, as in frameImage.
constexpr QRgb kTransparentWhite = 0x00ffffffu;
constexpr QRgb kOpaqueBlack = 0xff000000u;

// The centre of a frame that nine-slice scaling repeats or stretches, and the
// margins around it. Columns x1 .. x2 (cw of them) and rows y1 .. y2 (ch).
struct Slices {
    int fw, fh;
    int left, top, right, bottom;
    // Zero or negative when the axis has no centre; hasColumns and hasRows must be asked before
    // anything is repeated.
    int cw, ch;
    // The second value is the last centre column or row, not the first one of the margin. A frame
    // 10 wide with margins of 3 and 3 has cw 4, x1 3 and x2 6, so its right piece is 4 columns
    // wide.
    int x1, x2, y1, y2;
    bool hasColumns() const { return cw >= 1; }
    bool hasRows() const { return ch >= 1; }
};

// Pieces of zero or negative size are left out: QPainter would read a source
// width or height of 0 as reaching to the image's edge.
void drawPiece(QPainter& painter, int x, int y, const QImage& frame, int sx, int sy, int sw, int sh)
{
    if (sw <= 0 || sh <= 0)
        return;
    painter.drawImage(x, y, frame, sx, sy, sw, sh);
}

void stretchPiece(QPainter& painter, const QRect& target, const QImage& frame, const QRect& source)
{
    if (target.width() <= 0 || target.height() <= 0 || source.width() <= 0 || source.height() <= 0)
        return;
    painter.drawImage(target, frame, source);
}

// One band of rows along x: the left piece, the centre tiled up to where the
// right piece starts (at the last centre column, so a target of the frame's
// own width reproduces it), then the right piece.
void tileBand(QPainter& painter, const QImage& frame, const Slices& s, int w, int y, int sy, int height)
{
    if (height <= 0)
        return;
    drawPiece(painter, 0, y, frame, 0, sy, s.x1, height);
    // With the 10-wide frame above and w 20 this is 20 - 4 = 16: centre tiles go to 3, 7 and 11, a
    // tile cut to 1 column goes to 15, and the right piece fills 16 to 19.
    const int rightStart = w - (s.fw - s.x2);
    int x = s.x1;
    // Ends only because cw is at least 1; with 0 the position would never advance. The callers
    // reach this function just for frames that have centre columns.
    while (x < rightStart) {
        const int width = std::min(s.cw, rightStart - x);
        drawPiece(painter, x, y, frame, s.x1, sy, width, height);
        x += width;
    }
    // If the target is too narrow for both ends, the loop never ran and x is still x1. The right
    // piece then follows the left one directly and loses its right-hand columns, or is skipped
    // when w - x is not positive.
    drawPiece(painter, x, y, frame, s.x2, sy, w - x, height);
}

// The same scheme as tileBand, applied to rows: a top band, centre bands repeated down to
// bottomStart, then a bottom band that begins with the last centre row. Both cw and ch must be at
// least 1, or one of the loops would not end.
void tileGrid(QPainter& painter, const QImage& frame, const Slices& s, int w, int h)
{
    tileBand(painter, frame, s, w, 0, 0, s.y1);
    const int bottomStart = h - (s.fh - s.y2);
    int y = s.y1;
    while (y < bottomStart) {
        const int height = std::min(s.ch, bottomStart - y);
        tileBand(painter, frame, s, w, y, s.y1, height);
        y += height;
    }
    tileBand(painter, frame, s, w, y, s.y2, h - y);
}

// One axis of a frame narrower than its two ends together, by clip mode:
// the (first, source, length) runs to copy along that axis.
struct Run {
    int at;
    int from;
    int length;
};
struct NarrowRuns {
    Run first{0, 0, 0};
    Run second{0, 0, 0};
};

// Expects 1 <= size < frameSize - centre, so the two ends cannot both fit. The examples below use
// a frame of 10 with margins of 3 and 3, which gives start 3, last 6 and centre 4, and a target of
// 5.
NarrowRuns narrowRuns(int mode, int size, int frameSize, int start, int last, int centre)
{
    NarrowRuns runs;
    switch (mode) {
    case 0: {
        // The first end has priority: columns 0 to 2 are kept, and the 2 left over are filled from
        // column 6 on.
        const int head = std::min(start, size);
        runs.first = {0, 0, head};
        if (size > head)
            runs.second = {head, last, size - head};
        break;
    }
    case 1: {
        // Shares the target in proportion to the margins: 3 * 5 / 6 gives a head of 2, and the
        // outermost 3 columns, 7 to 9, follow. The division rounds down, so the odd column goes to
        // the second end. The divisor is positive because it exceeds size.
        const int head = (start * size) / (frameSize - centre);
        runs.first = {0, 0, head};
        if (size > head)
            runs.second = {head, frameSize - (size - head), size - head};
        break;
    }
    case 2: {
        // The second end has priority and includes the last centre column: the tail is 4, from
        // column 6. The 1 column left over is taken from the inner edge of the first end, column
        // 2.
        int tail = frameSize - last;
        if (tail < size)
            runs.first = {0, start - (size - tail), size - tail};
        else
            tail = size;
        runs.second = {size - tail, frameSize - tail, tail};
        break;
    }
    // Both runs keep length 0, which drawPiece skips, so the target stays transparent.
    default:
        break;
    }
    return runs;
}

// Used when only the columns have a centre. The height is then the frame's own, so full-height
// strips are enough.
void stretchColumns(QPainter& painter, const QImage& frame, const Slices& s, int mode, int w)
{
    if (w >= s.fw - s.cw) {
        tileBand(painter, frame, s, w, 0, 0, s.fh);
        return;
    }
    const NarrowRuns runs = narrowRuns(mode, w, s.fw, s.x1, s.x2, s.cw);
    for (const Run& run : {runs.first, runs.second})
        drawPiece(painter, run.at, 0, frame, run.from, 0, run.length, s.fh);
}

// The counterpart of stretchColumns for frames with only centre rows. The strips are as wide as
// the frame, and tileBand cannot be used because there may be no centre columns to repeat.
void stretchRows(QPainter& painter, const QImage& frame, const Slices& s, int mode, int h)
{
    if (h >= s.fh - s.ch) {
        drawPiece(painter, 0, 0, frame, 0, 0, s.fw, s.y1);
        const int bottomStart = h - (s.fh - s.y2);
        int y = s.y1;
        while (y < bottomStart) {
            const int height = std::min(s.ch, bottomStart - y);
            drawPiece(painter, 0, y, frame, 0, s.y1, s.fw, height);
            y += height;
        }
        drawPiece(painter, 0, y, frame, 0, s.y2, s.fw, h - y);
        return;
    }
    const NarrowRuns runs = narrowRuns(mode, h, s.fh, s.y1, s.y2, s.ch);
    for (const Run& run : {runs.first, runs.second})
        drawPiece(painter, 0, run.at, frame, 0, run.from, s.fw, run.length);
}

// Clip mode 3: margins kept 1:1 where their bump is positive, everything
// between them stretched smoothly.
void stretchAll(QPainter& painter, const QImage& frame, const Slices& s, const RenderData& layer, int w, int h)
{
    const int fw = s.fw;
    const int fh = s.fh;
    const int l = s.left;
    const int t = s.top;
    const int r = s.right;
    const int b = s.bottom;
    // Keeps the smooth scaling hint local to this function.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Corners have equal source and target sizes, so they are copied 1:1, while the edge between
    // them is stretched along y only. If the target is lower than the two margins together, the
    // edge's height is negative and stretchPiece drops it.
    if (layer.bumpLeft > 0) {
        stretchPiece(painter, QRect(0, t, l, h - b - t), frame, QRect(0, t, l, fh - b - t));
        if (layer.bumpTop > 0)
            stretchPiece(painter, QRect(0, 0, l, t), frame, QRect(0, 0, l, t));
        if (layer.bumpBottom > 0)
            stretchPiece(painter, QRect(0, h - b, l, b), frame, QRect(0, fh - b, l, b));
    }
    // Drawn after the left side, so it lies on top where a narrow target makes the two margins
    // overlap.
    if (layer.bumpRight > 0) {
        stretchPiece(painter, QRect(w - r, t, r, h - b - t), frame, QRect(fw - r, t, r, fh - b - t));
        if (layer.bumpTop > 0)
            stretchPiece(painter, QRect(w - r, 0, r, t), frame, QRect(fw - r, 0, r, t));
        if (layer.bumpBottom > 0)
            stretchPiece(painter, QRect(w - r, h - b, r, b), frame, QRect(fw - r, fh - b, r, b));
    }
    if (layer.bumpTop > 0)
        stretchPiece(painter, QRect(l, 0, w - r - l, t), frame, QRect(l, 0, fw - r - l, t));
    if (layer.bumpBottom > 0)
        stretchPiece(painter, QRect(l, h - b, w - r - l, b), frame, QRect(l, fh - b, fw - r - l, b));
    // A frame 10 wide with margins of 3 and 3 has its 4 centre columns stretched over 14 when w is
    // 20.
    stretchPiece(painter, QRect(l, t, w - r - l, h - b - t), frame, QRect(l, t, fw - r - l, fh - b - t));
    painter.restore();
}

// The glyph coverage of a white-on-black text image as alpha, in the colour.
void colourText(QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // The weights add up to 32, so the shift by 5 makes a weighted mean and pure white
            // gives 255. Weighing all three channels also brings coloured fringes from subpixel
            // text down to one value.
            const int coverage = (11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel)) >> 5;
            if (coverage <= 0) {
                line[x] = 0;
                continue;
            }
            // The result is premultiplied: red 200 at coverage 128 becomes 100. Shifting by 8
            // keeps each channel below the coverage, as the format requires.
            line[x] = qRgba((colour.red() * coverage) >> 8, (colour.green() * coverage) >> 8,
                (colour.blue() * coverage) >> 8, coverage);
        }
    }
}

// Builds on the application's default font and takes over only the attributes set here; others,
// such as letter spacing, stay at their defaults.
QFont textFont(const QWidget* widget)
{
    QFont font;
    if (!widget)
        return font;
    const QFont& source = widget->font();
    font.setFamily(source.family());
    font.setWeight(source.weight());
    font.setItalic(source.italic());
    font.setKerning(source.kerning());
    font.setOverline(source.overline());
    // QFont reports -1 for whichever of the two size units was not used, and that value must not
    // be set.
    if (source.pointSize() > 0)
        font.setPointSize(source.pointSize());
    if (source.pixelSize() > 0)
        font.setPixelSize(source.pixelSize());
    font.setStretch(source.stretch());
    font.setStrikeOut(source.strikeOut());
    font.setStyleStrategy(source.styleStrategy());
    font.setUnderline(source.underline());
    return font;
}

} // namespace

// Without a widget the size is -1 by -1, which callers catch with their checks for less than 1.
QSize RenderData::area() const
{
    const QWidget* widget = ownerWidget();
    return widget ? widget->size() : QSize(-1, -1);
}

// A fake layer ignores the index and gets a plain image in the widget's size. For real frames an
// index past the end gives the last frame, while an empty list or a negative index gives a null
// image.
kzPixmap RenderData::frameImage(int index)
{
    if (fakePixmap) {
        if (!ownerWidget())
            return kzPixmap();
        const QSize size = area();
        // Made once and kept until the widget changes size; a resize replaces the image along with
        // its contents.
        if (fakeImage.isNull() || fakeImage.size() != size) {
            if (transparentFakePixmap) {
                fakeImage = kzPixmap(size.width(), size.height(), QImage::Format_ARGB32);
                fakeImage.fill(kTransparentWhite);
            } else {
                fakeImage = kzPixmap(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
                fakeImage.fill(kOpaqueWhite);
            }
        }
        return fakeImage;
    }
    const int count = static_cast<int>(frames.size());
    index = std::min(index, count - 1);
    if (index < 0)
        return kzPixmap();
    return frames[static_cast<std::size_t>(index)];
}

void RenderData::draw(QPainter* painter, const kzPixmap& frame, QPoint position) const
{
    if (drawIntensity < 1)
        return;
    const QSize size = area();
    const kzPixmap scaled = bumpScale(frame, size.width(), size.height());
    // Aligned within the full area, not the shrunken one. With an area 100 wide, a bumpShrink of
    // 10 and centre alignment, the image is 90 wide and moves right by 5.
    position += alignmentOffset(scaled.size(), size, pixmapAlignment);
    drawWithEffects(painter, scaled, position);
}

void RenderData::drawWithEffects(QPainter* painter, const kzPixmap& image, QPoint topLeft) const
{
    kzPixmap shadow;
    // Made from the image before fading, so drawIntensity does not weaken the shadow. It is
    // painted first and lies beneath the image.
    if (shadowIntensity != 0)
        shadow = kzPixmap::dropShadow(image, shadowBlur, shadowIntensity, shadowColor);
    kzPixmap shown = image;
    if (drawMode == Hardlight || drawMode == Subtract)
        shown = kzPixmap::lightDark(image, drawIntensity);
    else if (drawIntensity < kFullIntensity)
        shown = kzPixmap::fade(image, drawIntensity);
    if (!shadow.isNull())
        painter->drawImage(topLeft + shadowOffset, shadow);
    if (!shown.isNull())
        painter->drawImage(topLeft, shown);
}

kzPixmap RenderData::bumpScale(const kzPixmap& frame, int width, int height) const
{
    kzPixmap result;
    // A copy of its own: callers paint into the result, and the frame's
    // pixels are shared with the frame cache.
    if (bumpLeft < 0 && bumpTop < 0 && bumpRight < 0 && bumpBottom < 0)
        result = frame.copy();
    else
        result = nineSlice(frame, width, height);
    // Tinting follows scaling, so a gradient runs once over the finished image instead of
    // repeating with each tile.
    if (colorIntensity >= 1) {
        if (colorTL == colorBR)
            result = kzPixmap::tint(result, colorTL, colorIntensity);
        else
            result = kzPixmap::gradientTint(result, colorTL, colorBR, gradientAngle, colorIntensity);
    }
    return result;
}

// A negative margin counts as 0, but if both margins of an axis are negative that axis has no
// centre and keeps the frame's size. A null frame ends up with width and height 0 and gives a null
// image.
kzPixmap RenderData::nineSlice(const kzPixmap& frame, int width, int height) const
{
    Slices s{};
    s.fw = frame.width();
    s.fh = frame.height();
    s.left = std::max(bumpLeft, 0);
    s.top = std::max(bumpTop, 0);
    s.right = std::max(bumpRight, 0);
    s.bottom = std::max(bumpBottom, 0);
    // Margins that meet or cross leave no centre, so nothing is repeated.
    s.cw = bumpLeft < 0 && bumpRight < 0 ? 0 : s.fw - s.right - s.left;
    s.ch = bumpTop < 0 && bumpBottom < 0 ? 0 : s.fh - s.bottom - s.top;
    s.x1 = s.left;
    s.x2 = s.fw - s.right - 1;
    s.y1 = s.top;
    s.y2 = s.fh - s.bottom - 1;

    // The requested size and bumpShrink apply only along an axis that can be repeated or
    // stretched.
    const int w = s.hasColumns() ? width - bumpShrink.width() : s.fw;
    const int h = s.hasRows() ? height - bumpShrink.height() : s.fh;
    if (w < 1 || h < 1)
        return kzPixmap();
    kzPixmap result(w, h, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory cannot be allocated, and a painter cannot work on it.
    if (result.isNull())
        return result;
    // New image memory is uninitialised, and pieces that are skipped would leave it showing.
    result.fill(Qt::transparent);

    QPainter painter(&result);
    // The order matters: the tiling functions need a centre on the axis they repeat. With centres
    // on both axes, every mode but the stretching one tiles the same way.
    if (!s.hasColumns() && !s.hasRows())
        painter.drawImage(0, 0, frame);
    else if (bumpClipMode == kStretchClipMode)
        stretchAll(painter, frame, s, *this, w, h);
    else if (s.hasColumns() && s.hasRows())
        tileGrid(painter, frame, s, w, h);
    else if (s.hasColumns())
        stretchColumns(painter, frame, s, bumpClipMode, w);
    else
        stretchRows(painter, frame, s, bumpClipMode, h);
    // The painter must let go of the image before it is returned.
    painter.end();
    return result;
}

// Adds the alignment offset to the caller's position, so the same position must not be aligned
// again.
kzPixmap RenderData::scaleAndAlign(const kzPixmap& frame, QPoint& position, QSize areaSize) const
{
    kzPixmap scaled = bumpScale(frame, areaSize.width(), areaSize.height());
    position += alignmentOffset(scaled.size(), areaSize, pixmapAlignment);
    return scaled;
}

// The position goes in as the layer's offset and comes out as the place where the returned image
// must be drawn.
kzPixmap RenderData::renderWithText(const kzPixmap& frame, const QString& layerText, QPoint& position) const
{
    const QSize size = area();
    kzPixmap scaled = scaleAndAlign(frame, position, size);
    if (layerText.isEmpty() || size.width() < 1 || size.height() < 1)
        return scaled;

    QImage textImage(size, QImage::Format_ARGB32_Premultiplied);
    // The opaque background makes brightness equal to glyph coverage, which colourText then reads.
    textImage.fill(kOpaqueBlack);
    {
        // The block ends this painter before colourText writes to the pixels directly.
        QPainter painter(&textImage);
        painter.setFont(textFont(ownerWidget()));
        painter.setPen(Qt::white);
        painter.drawText(QRect(textOffset, size), static_cast<int>(qtAlignment(textAlignment)), layerText);
    }
    colourText(textImage, textColor);

    // The text image has the area's size, so it goes straight onto a frame that covers at least
    // that much.
    if (textImage.width() <= scaled.width() && textImage.height() <= scaled.height()) {
        QPainter painter(&scaled);
        painter.drawImage(0, 0, textImage);
        return scaled;
    }
    // The frame is too small to hold the text, so both go into an area-sized image. A 16x16 frame
    // centred in 100x20 is painted at (42, 2); the position is then reset, or that offset would be
    // applied twice.
    kzPixmap combined(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
    combined.fill(Qt::transparent);
    {
        QPainter painter(&combined);
        if (!scaled.isNull())
            painter.drawImage(position, scaled);
        painter.drawImage(0, 0, textImage);
    }
    position = QPoint(0, 0);
    return combined;
}

QPoint RenderData::alignmentOffset(QSize image, QSize areaSize, int alignment)
{
    // Per alignment, how much of the spare width and height goes before the
    // image: none, half (truncated toward zero) or all of it.
    enum Share { None, Half, All };
    static const Share kShares[][2] = {
        {None, None},
        {Half, None},
        {All, None},
        {None, Half},
        {Half, Half},
        {All, Half},
        {None, All},
        {Half, All},
        {All, All},
    };
    if (alignment < TopLeft || alignment > BottomRight)
        return {0, 0};
    // The spare space is negative for an image larger than the area: with an area of 10 and an
    // image of 15, Half gives -2 and All gives -5.
    auto part = [](int spare, Share share) { return share == None ? 0 : share == Half ? spare / 2 : spare; };
    const Share* shares = kShares[alignment];
    return {part(areaSize.width() - image.width(), shares[0]), part(areaSize.height() - image.height(), shares[1])};
}

// The table is indexed like kShares, so the two must stay in the same order.
Qt::Alignment RenderData::qtAlignment(int alignment)
{
    static const Qt::Alignment kFlags[] = {
        Qt::AlignLeft | Qt::AlignTop,
        Qt::AlignHCenter | Qt::AlignTop,
        Qt::AlignRight | Qt::AlignTop,
        Qt::AlignLeft | Qt::AlignVCenter,
        Qt::AlignHCenter | Qt::AlignVCenter,
        Qt::AlignRight | Qt::AlignVCenter,
        Qt::AlignLeft | Qt::AlignBottom,
        Qt::AlignHCenter | Qt::AlignBottom,
        Qt::AlignRight | Qt::AlignBottom,
    };
    if (alignment < TopLeft || alignment > BottomRight)
        return Qt::AlignJustify;
    return kFlags[alignment];
}
