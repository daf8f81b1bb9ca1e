/*
 * Checks RenderData pixel by pixel, from choosing a strip frame through margin scaling and tinting
 * to drawing it with intensity, shadow, light modes and text. The scaling tests feed bumpScale a
 * frame whose colours encode their own coordinates, describe the expected result as spans of
 * source columns and rows, and let expectPlaces compare the two. Those tests use a bare
 * RenderData, while the ones that need an owner's size or font take a layer from a CountingPainter
 * on a QWidget, which requires the application object first. The drawing tests paint on a canvas
 * held by the DrawnLayer fixture and read its pixels once the painter has ended.
 */
#include "MemoryResources.h"
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/RenderData.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ormel2test::codedFrame;
using ormel2test::codedIndex;
using ormel2test::CountingPainter;

// A frame whose pixels name their own place: red = column, green = row.
QImage placeFrame(int width, int height)
{
    // Coordinates go straight into 8-bit channels, so a side may not exceed 256 pixels or places
    // would repeat. Alpha 255 makes the premultiplied bytes equal the plain ones and keeps place
    // (0, 0), opaque black, distinct from an undrawn pixel, which is 0.
    QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            frame.setPixel(x, y, qRgba(x, y, 0, 255));
    }
    return frame;
}

// Spans of target columns (or rows) copied from source columns.
struct Span {
    int target;
    int source;
    int length;
};

// The source column of each target column; -1 where nothing is drawn.
std::vector<int> expandSpans(const std::vector<Span>& spans, int size)
{
    // Columns that no span covers keep -1. Spans are not checked against size, so each must end at
    // or before it; where two overlap, the later one wins. {10, 29, 5} sets targets 10 .. 14 to
    // sources 29 .. 33.
    std::vector<int> map(static_cast<std::size_t>(size), -1);
    for (const Span& span : spans) {
        for (int i = 0; i < span.length; ++i)
            map[static_cast<std::size_t>(span.target + i)] = span.source + i;
    }
    return map;
}

// Compares every pixel of a result with the place the maps name.
void expectPlaces(const QImage& result, const std::vector<int>& columns, const std::vector<int>& rows)
{
    // The sizes must match before the loop, because x and y index the maps. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    ASSERT_EQ(result.width(), static_cast<int>(columns.size()));
    ASSERT_EQ(result.height(), static_cast<int>(rows.size()));
    int wrong = 0;
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const int sx = columns[static_cast<std::size_t>(x)];
            const int sy = rows[static_cast<std::size_t>(y)];
            // A place is undrawn as soon as either axis has no source, so a map full of -1 expects
            // a wholly transparent image.
            const QRgb expected = sx < 0 || sy < 0 ? 0u : qRgba(sx, sy, 0, 255);
            const QRgb actual = reinterpret_cast<const QRgb*>(result.constScanLine(y))[x];
            // The counter rises only on a mismatch, and just the first five are printed, so a
            // shifted image does not flood the log; the check after the loop still reports the
            // total.
            if (actual != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << actual << " not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The map of an axis that is expected to come out unscaled.
std::vector<int> identity(int size)
{
    return expandSpans({{0, 0, size}}, size);
}

// The right piece is one column wider than bumpRight: it starts on the last centre column, 40 - 10
// - 1 = 29, and takes 11 columns. It therefore begins at 100 - 11 = 89, and the last tile is cut
// to 89 - 70 = 19. The margins left unset keep the other axis at its own size.
TEST(SkinRendererBumpScale, TilesTheCentreBetweenItsMargins)
{
    RenderData layer;
    layer.bumpLeft = 10;
    layer.bumpRight = 10;
    // Centre columns 10 .. 29; tiles of 20 at 10, 30, 50 and one of 19 at 70;
    // the right piece from column 29 at 89.
    expectPlaces(layer.bumpScale(placeFrame(40, 20), 100, 20),
        expandSpans({{0, 0, 10}, {10, 10, 20}, {30, 10, 20}, {50, 10, 20}, {70, 10, 19}, {89, 29, 11}}, 100),
        identity(20));

    // The same along rows.
    RenderData rows;
    rows.bumpTop = 10;
    rows.bumpBottom = 10;
    expectPlaces(rows.bumpScale(placeFrame(20, 40), 20, 100), identity(20),
        expandSpans({{0, 0, 10}, {10, 10, 20}, {30, 10, 20}, {50, 10, 20}, {70, 10, 19}, {89, 29, 11}}, 100));
}

TEST(SkinRendererBumpScale, NarrowerThanBothEndsByClipMode)
{
    struct Case {
        int mode;
        std::vector<Span> spans;
    };
    // The target of 15 is too small for the left piece of 10 and the right piece of 11. Mode 0
    // keeps the left piece whole and cuts the right one after 5 columns. Mode 1 splits the width 7
    // to 8 and keeps the outer ends, 0 .. 6 and 32 .. 39. Mode 2 keeps the right piece whole and
    // gives the remaining 4 columns to the inner end of the left one, 6 .. 9. Mode 5 draws
    // nothing, yet the result still has the target size.
    const Case cases[] = {
        {0, {{0, 0, 10}, {10, 29, 5}}},
        {1, {{0, 0, 7}, {7, 32, 8}}},
        {2, {{0, 6, 4}, {4, 29, 11}}},
        {5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RenderData layer;
        layer.bumpLeft = 10;
        layer.bumpRight = 10;
        layer.bumpClipMode = c.mode;
        expectPlaces(layer.bumpScale(placeFrame(40, 20), 15, 20), expandSpans(c.spans, 15), identity(20));

        // The same spans must hold for rows, so both axes have to follow one clipping rule.
        RenderData rows;
        rows.bumpTop = 10;
        rows.bumpBottom = 10;
        rows.bumpClipMode = c.mode;
        expectPlaces(rows.bumpScale(placeFrame(20, 40), 20, 15), identity(20), expandSpans(c.spans, 15));
    }
}

TEST(SkinRendererBumpScale, GridTilesBothAxesAndReproducesTheFrameAtItsOwnSize)
{
    RenderData layer;
    // The end pieces are again 11 long, starting at source 19. Across 50 they begin at 39, which
    // cuts the last tile to 9; down 45 they begin at 34, which leaves a tile of 4.
    layer.bumpLeft = layer.bumpTop = layer.bumpRight = layer.bumpBottom = 10;
    const QImage frame = placeFrame(30, 30);
    expectPlaces(layer.bumpScale(frame, 50, 45),
        expandSpans({{0, 0, 10}, {10, 10, 10}, {20, 10, 10}, {30, 10, 9}, {39, 19, 11}}, 50),
        expandSpans({{0, 0, 10}, {10, 10, 10}, {20, 10, 10}, {30, 10, 4}, {34, 19, 11}}, 45));
    // At the frame's own size one tile cut to 9 covers 10 .. 18 and the end piece continues at 19,
    // so the shared column shows up once and nothing shifts.
    expectPlaces(layer.bumpScale(frame, 30, 30), identity(30), identity(30));

    // Margins of 0 leave only the tiles and the last column and row.
    RenderData zero;
    // 0 is a real margin and still turns tiling on, unlike an unset one. The end piece shrinks to
    // the single column 3, placed at 7, and the tiles fill the 7 columns before it with 4 and 3.
    zero.bumpLeft = zero.bumpTop = zero.bumpRight = zero.bumpBottom = 0;
    expectPlaces(
        zero.bumpScale(placeFrame(4, 4), 8, 4), expandSpans({{0, 0, 4}, {4, 0, 3}, {7, 3, 1}}, 8), identity(4));
}

TEST(SkinRendererBumpScale, ShrinkAndUnscaledLayers)
{
    RenderData layer;
    layer.bumpLeft = 10;
    layer.bumpRight = 10;
    // The shrink is subtracted from the target, so -1 adds a pixel: 100 - (-1) = 101. The height
    // stays 20 because that axis has no margins.
    layer.bumpShrink = QSize(-1, -1);
    // Only the axis with a centre grows.
    EXPECT_EQ(layer.bumpScale(placeFrame(40, 20), 100, 20).size(), QSize(101, 20));

    // With no margins the requested 100 x 100 is ignored. The differing pixel addresses show that
    // the result has its own buffer and does not share the frame's.
    RenderData plain;
    const QImage frame = placeFrame(6, 5);
    const kzPixmap copy = plain.bumpScale(frame, 100, 100);
    expectPlaces(copy, identity(6), identity(5));
    EXPECT_NE(copy.constBits(), frame.constBits());
}

TEST(SkinRendererBumpScale, AFrameSmallerThanItsMarginsIsDrawnAsItIs)
{
    struct Case {
        QSize frame;
        int left, top, right, bottom, mode;
    };
    // Margins that meet (20 = 10 + 10) or cross leave no centre to repeat.
    const Case cases[] = {
        {{20, 20}, 10, 10, 10, 10, 0},
        {{16, 16}, 10, 10, 10, 10, 0},
        {{15, 5}, 10, -1, 10, -1, 0},
        {{5, 15}, -1, 10, -1, 10, 1},
        {{16, 16}, 10, 10, 10, 10, 2},
        {{16, 16}, 10, 10, 10, 10, 3},
        {{12, 30}, 10, 10, 10, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.width());
        RenderData layer;
        layer.bumpLeft = c.left;
        layer.bumpTop = c.top;
        layer.bumpRight = c.right;
        layer.bumpBottom = c.bottom;
        layer.bumpClipMode = c.mode;
        const kzPixmap scaled = layer.bumpScale(placeFrame(c.frame.width(), c.frame.height()), 100, 100);
        // A centre along the other axis still stretches that one.
        const bool rowsStretch = c.frame.height() - 20 >= 1 && c.top >= 0;
        ASSERT_EQ(scaled.width(), c.frame.width());
        ASSERT_EQ(scaled.height(), rowsStretch ? 100 : c.frame.height());
        // Stretched rows no longer map one to one, so for them only the size is checked.
        if (!rowsStretch)
            expectPlaces(scaled, identity(c.frame.width()), identity(c.frame.height()));
    }
}

TEST(SkinRendererBumpScale, StretchModeKeepsTheCornersAndStretchesTheRest)
{
    QImage frame(10, 10, QImage::Format_ARGB32_Premultiplied);
    frame.fill(qRgba(0, 0, 200, 255));
    // Two opposite corners get a different colour in every pixel, so any blending or shift there
    // shows. The rest is one flat blue, which stretching cannot alter.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            frame.setPixel(i, j, qRgba(10 + i, 20 + j, 0, 255));
            frame.setPixel(7 + i, 7 + j, qRgba(100 + i, 120 + j, 0, 255));
        }
    }
    RenderData layer;
    layer.bumpLeft = layer.bumpTop = layer.bumpRight = layer.bumpBottom = 3;
    layer.bumpClipMode = 3;
    // The bottom right corner must land at 20 - 3 = 17 and 24 - 3 = 21, taken from 7 in the frame.
    const kzPixmap scaled = layer.bumpScale(frame, 20, 24);
    ASSERT_EQ(scaled.size(), QSize(20, 24));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(scaled.pixel(i, j), frame.pixel(i, j));
            EXPECT_EQ(scaled.pixel(17 + i, 21 + j), frame.pixel(7 + i, 7 + j));
        }
    }
    EXPECT_EQ(scaled.pixel(10, 12), qRgba(0, 0, 200, 255));

    // Margins of 0 stretch the whole frame.
    RenderData whole;
    whole.bumpLeft = whole.bumpTop = whole.bumpRight = whole.bumpBottom = 0;
    whole.bumpClipMode = 3;
    QImage flat(2, 2, QImage::Format_ARGB32_Premultiplied);
    flat.fill(qRgba(30, 60, 90, 255));
    const kzPixmap stretched = whole.bumpScale(flat, 9, 7);
    ASSERT_EQ(stretched.size(), QSize(9, 7));
    EXPECT_EQ(stretched.pixel(0, 0), flat.pixel(0, 0));
    EXPECT_EQ(stretched.pixel(8, 6), flat.pixel(0, 0));
}

TEST(SkinRendererBumpScale, ColourIntensityTintsTheResult)
{
    QImage white(2, 1, QImage::Format_ARGB32_Premultiplied);
    white.fill(0xffffffffu);
    RenderData layer;
    // Full red comes out as 254, which is 255 * 255 / 256 rounded down. With two different colours
    // the first pixel takes colorTL and the last one colorBR. The target of 0 x 0 has no effect,
    // as the layer has no margins.
    layer.colorIntensity = 256;
    layer.colorTL = layer.colorBR = QColor(255, 0, 0);
    EXPECT_EQ(layer.bumpScale(white, 0, 0).pixel(1, 0), qRgba(254, 0, 0, 255));
    layer.colorBR = QColor(0, 0, 255);
    const kzPixmap gradient = layer.bumpScale(white, 0, 0);
    EXPECT_EQ(gradient.pixel(0, 0), qRgba(254, 0, 0, 255));
    EXPECT_EQ(gradient.pixel(1, 0), qRgba(0, 0, 254, 255));
}

TEST(SkinRendererLayout, AlignmentOffsets)
{
    struct Case {
        int alignment;
        QPoint expected;
    };
    // A 4 x 2 image in a 10 x 8 area: 6 spare pixels each way.
    const Case cases[] = {
        {RenderData::TopLeft, {0, 0}},
        {RenderData::TopCenter, {3, 0}},
        {RenderData::TopRight, {6, 0}},
        {RenderData::CenterLeft, {0, 3}},
        {RenderData::Center, {3, 3}},
        {RenderData::CenterRight, {6, 3}},
        {RenderData::BottomLeft, {0, 6}},
        {RenderData::BottomCenter, {3, 6}},
        {RenderData::BottomRight, {6, 6}},
        {9, {0, 0}},
        {-1, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderData::alignmentOffset(QSize(4, 2), QSize(10, 8), c.alignment), c.expected) << c.alignment;
    // Halves are truncated toward zero: -11 / 2 = -5.
    EXPECT_EQ(RenderData::alignmentOffset(QSize(21, 5), QSize(10, 5), RenderData::BottomCenter), QPoint(-5, 0));

    // Ordered by alignment number, row by row from the top left, so 4 is the centre. The number 9
    // gives AlignJustify here, whereas alignmentOffset treats it as top left.
    const Qt::Alignment flags[] = {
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
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(RenderData::qtAlignment(i), flags[i]) << i;
    EXPECT_EQ(RenderData::qtAlignment(9), Qt::AlignJustify);
}

TEST(SkinRendererFrames, IndexIsClampedToTheStrip)
{
    RenderData layer;
    EXPECT_TRUE(layer.frameImage(0).isNull());
    for (int i = 0; i < 65; ++i)
        layer.frames.push_back(codedFrame(i));
    struct Case {
        int index;
        int frame;
    };
    // Only the upper end is clamped: 500 gives the last frame, 64, but -1 does not fall back on
    // frame 0.
    const Case cases[] = {{0, 0}, {31, 31}, {64, 64}, {500, 64}, {-1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(codedIndex(layer.frameImage(c.index)), c.frame) << c.index;
}

TEST(SkinRendererFrames, FakeImageFollowsTheOwnersSize)
{
    // Qt needs the application object before the first QWidget is created.
    ormel2test::skinTestApplication();
    QWidget widget;
    widget.resize(30, 20);
    CountingPainter painter(&widget);
    RenderData& layer = painter.layer(0);
    layer.fromString("#OBJECT#RenderData:fakePixmap[bool]=1;", true);

    // The index plays no part here: 7 gives the white image of the widget's size although the
    // strip has no such frame.
    kzPixmap opaque = layer.frameImage(7);
    ASSERT_EQ(opaque.size(), QSize(30, 20));
    EXPECT_EQ(opaque.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(opaque.pixel(29, 19), 0xffffffffu);

    layer.fromString("#OBJECT#RenderData:transparentFakePixmap[bool]=1;", true);
    // Reading new settings must drop the kept image, or the next frameImage call would still
    // return the opaque one.
    EXPECT_TRUE(layer.fakeImage.isNull());
    const kzPixmap clear = layer.frameImage(0);
    // Transparent white can only be stored without premultiplying; in a premultiplied format,
    // alpha 0 calls for colour bytes of 0.
    ASSERT_EQ(clear.format(), QImage::Format_ARGB32);
    for (int y = 0; y < clear.height(); ++y) {
        for (int x = 0; x < clear.width(); ++x)
            ASSERT_EQ(clear.pixel(x, y), 0x00ffffffu);
    }
    // The image must be made anew after a resize, and without an owner there is no size to take,
    // so the result is null.
    widget.resize(40, 10);
    EXPECT_EQ(layer.frameImage(0).size(), QSize(40, 10));

    RenderData ownerless;
    ownerless.fakePixmap = true;
    EXPECT_TRUE(ownerless.frameImage(0).isNull());
}

// A layer of a widget with a transparent canvas of the widget's size.
class DrawnLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The canvas has the widget's size at this point; a test that resizes the widget later
        // does not change the canvas.
        widget.resize(10, 8);
        canvas = QImage(10, 8, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(0);
    }
    QRgb at(int x, int y) const { return canvas.pixel(x, y); }

    // Declared first so that it exists before the widget and outlives it; the painter and its
    // layer depend on the widget in the same way.
    ormel2test::WithApplication application;
    QWidget widget;
    CountingPainter painter{&widget};
    RenderData& layer = painter.layer(0);
    QImage canvas;
};

TEST_F(DrawnLayer, DrawIntensityFadesOrHidesTheFrame)
{
    QImage frame(4, 2, QImage::Format_ARGB32_Premultiplied);
    frame.fill(qRgba(200, 100, 50, 255));
    layer.drawIntensity = 0;
    {
        // The inner block ends the QPainter before the canvas is read. Intensity 0 leaves the
        // canvas blank, so the next drawing starts from a clean one.
        QPainter p(&canvas);
        layer.draw(&p, frame, QPoint(1, 1));
    }
    EXPECT_EQ(at(1, 1), 0u);

    layer.drawIntensity = 128;
    layer.pixmapAlignment = RenderData::Center;
    {
        QPainter p(&canvas);
        layer.draw(&p, frame, QPoint(1, 1));
    }
    // Centred: (10 - 4) / 2 and (8 - 2) / 2, plus the position; every byte halved.
    const QRgb half = reinterpret_cast<const QRgb*>(canvas.constScanLine(4))[4];
    // 255 * 128 / 256 is 127.5 and is cut to 127. The frame covers 4 .. 7 by 4 .. 5, so (3, 3) and
    // (8, 5) lie just outside it.
    EXPECT_EQ(qAlpha(half), 127);
    EXPECT_EQ(qRed(half), 100);
    EXPECT_EQ(qGreen(half), 50);
    EXPECT_EQ(qBlue(half), 25);
    EXPECT_EQ(at(3, 3), 0u);
    EXPECT_EQ(at(8, 5), 0u);
}

TEST_F(DrawnLayer, ShadowGoesUnderTheImageAtItsOffset)
{
    QImage frame(1, 1, QImage::Format_ARGB32_Premultiplied);
    frame.fill(0xffffffffu);
    layer.shadowIntensity = 256;
    // The offset counts from the image's own position: (2, 2) + (3, 1) puts the shadow at (5, 3).
    layer.shadowOffset = QPoint(3, 1);
    layer.shadowColor = QColor(255, 0, 0);
    {
        QPainter p(&canvas);
        layer.drawWithEffects(&p, frame, QPoint(2, 2));
    }
    EXPECT_EQ(at(2, 2), 0xffffffffu);
    EXPECT_EQ(at(5, 3), qRgba(255, 0, 0, 255));
    EXPECT_EQ(at(4, 2), 0u);
}

TEST_F(DrawnLayer, HardlightAndSubtractDrawLightAndDark)
{
    QImage frame(2, 1, QImage::Format_ARGB32_Premultiplied);
    frame.setPixel(0, 0, 0xffffffffu);
    frame.setPixel(1, 0, qRgba(128, 128, 128, 255));
    for (const RenderData::RenderMode mode : {RenderData::Hardlight, RenderData::Subtract}) {
        // Drawing blends with what is already there, so each mode needs an empty canvas. Both
        // modes must give the same pixels.
        canvas.fill(0);
        layer.drawMode = mode;
        {
            QPainter p(&canvas);
            layer.drawWithEffects(&p, frame, QPoint(0, 0));
        }
        EXPECT_EQ(at(0, 0), 0xffffffffu);
        // Half grey turns into premultiplied white of alpha 1.
        EXPECT_EQ(reinterpret_cast<const QRgb*>(canvas.constScanLine(0))[1], 0x01010101u);
    }
}

TEST_F(DrawnLayer, TextIsTheTextColourAtTheGlyphCoverage)
{
    widget.resize(60, 20);
    QFont font = widget.font();
    // A fixed pixel size keeps the glyphs within the 20 rows whatever the default font size is.
    font.setPixelSize(14);
    widget.setFont(font);
    layer.textAlignment = RenderData::Center;

    QPoint position(3, 4);
    // Empty text returns the image as it came, here null, and leaves the position alone.
    const kzPixmap empty = layer.renderWithText(kzPixmap(), QString(), position);
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(position, QPoint(3, 4));

    // With text but no image, the result is as large as the widget, so the position is reset to
    // (0, 0).
    auto render = [&](QRgb colour) {
        layer.textColor = QColor::fromRgba(colour);
        QPoint at(3, 4);
        const kzPixmap image = layer.renderWithText(kzPixmap(), QStringLiteral("Hi"), at);
        EXPECT_EQ(at, QPoint(0, 0));
        return image;
    };
    const kzPixmap text = render(0xffc86432u);
    ASSERT_EQ(text.size(), QSize(60, 20));
    int covered = 0;
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(text.constScanLine(y))[x];
            const int l = qAlpha(p);
            covered += l > 0;
            // Alpha is the coverage l, and each colour byte is scaled by l / 256. A coverage of
            // 128 gives 100, 50, 25; full coverage gives 199, 99, 49.
            ASSERT_EQ(p, l == 0 ? 0u : qRgba((200 * l) >> 8, (100 * l) >> 8, (50 * l) >> 8, l)) << x << ", " << y;
        }
    }
    // Guards against a blank image, which would pass the loop above.
    EXPECT_GT(covered, 10);
    // The colour's alpha plays no part; the coverage alone gives alpha.
    EXPECT_EQ(render(0x80c86432u), text);
}

TEST_F(DrawnLayer, TextGoesIntoAScaledImageLargeEnoughForIt)
{
    widget.resize(20, 10);
    // Larger than the widget in both directions, so the result keeps the frame's size and the
    // position stays. The frame holds no red, so any red found comes from the white text.
    QImage frame(30, 12, QImage::Format_ARGB32_Premultiplied);
    frame.fill(qRgba(0, 0, 40, 255));
    layer.textColor = QColor(255, 255, 255);
    QPoint position(1, 2);
    const kzPixmap image = layer.renderWithText(frame, QStringLiteral("W"), position);
    EXPECT_EQ(image.size(), QSize(30, 12));
    EXPECT_EQ(position, QPoint(1, 2));
    bool lighter = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            lighter = lighter || qRed(image.pixel(x, y)) > 0;
    }
    EXPECT_TRUE(lighter);
    // The text must go into a copy, since the caller's frame may be drawn again.
    EXPECT_EQ(frame.pixel(0, 0), qRgba(0, 0, 40, 255));
}

} // namespace
