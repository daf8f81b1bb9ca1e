/*
 * Checks the pixel effects against integer results worked out by hand: tint, fade, light and dark,
 * gradient tint, drop shadow and sector clipping. The helpers build small premultiplied images
 * from pixel lists and read single pixels back, so that rounding down shows up as an exact channel
 * value. The blur is also compared with a slow, direct evaluation of the same window sums on an
 * irregular shape. Most effects return a new image, while sector clipping works in place on the
 * image it is given.
 */
#include "kzShell/kzQtGUI/kzPixmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Premultiplied pixels as (alpha, red, green, blue).
struct Pixel {
    int a, r, g, b;
    bool operator==(const Pixel& o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
};

// googletest picks this operator up when it prints a failed comparison; without it a Pixel would
// appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(a " << p.a << ", r " << p.r << ", g " << p.g << ", b " << p.b << ")";
}

Pixel pixelAt(const QImage& image, int x, int y)
{
    // The stored word is taken as it is, so the channels stay premultiplied. The image must use a
    // 32-bit format, and x and y must lie inside it.
    const QRgb v = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    return {qAlpha(v), qRed(v), qGreen(v), qBlue(v)};
}

QImage imageOf(const std::vector<Pixel>& pixels, int width)
{
    // The pixels run row by row, and their number has to be a multiple of the width; a remainder
    // would be written below the last row.
    const int height = static_cast<int>(pixels.size()) / width;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < static_cast<int>(pixels.size()); ++i) {
        const Pixel& p = pixels[static_cast<std::size_t>(i)];
        // With a width of 2, index 3 lands in row 1, column 1.
        reinterpret_cast<QRgb*>(image.scanLine(i / width))[i % width] = qRgba(p.r, p.g, p.b, p.a);
    }
    return image;
}

QImage onePixel(const Pixel& p)
{
    return imageOf({p}, 1);
}

const QColor kRed = QColor(255, 0, 0);
const QColor kBlue = QColor(0, 0, 255);
const Pixel kWhite{255, 255, 255, 255};

TEST(kzPixmapEffects, TintTable)
{
    // Alpha comes through unchanged in every row. Even a full tint ends just short of the colour:
    // 255 x 255 x 256 = 16646400, shifted right by 16, is 254. Negative intensities act like 0.
    struct Case {
        Pixel source;
        QColor colour;
        int intensity;
        Pixel expected;
    };
    // channel' = (channel x (256 - k) x 256 + alpha x colour x k) >> 16
    const Case cases[] = {
        {kWhite, kRed, 256, {255, 254, 0, 0}},
        {kWhite, kRed, 0, {255, 255, 255, 255}},
        // 255 x 32768 + 255 x 255 x 128 = 16679040 -> 254; 255 x 32768 -> 127
        {kWhite, kRed, 128, {255, 254, 127, 127}},
        // alpha 128, colour channels at most 128: 100 x 32768 + 128 x 255 x 128 = 7454720 -> 113
        {{128, 100, 50, 0}, kRed, 128, {128, 113, 25, 0}},
        {{0, 0, 0, 0}, kRed, 256, {0, 0, 0, 0}},
        // The colour's own alpha plays no part.
        {kWhite, QColor(255, 0, 0, 0), 256, {255, 254, 0, 0}},
        // Intensities beyond full replace the colour as full does.
        {kWhite, kRed, 512, {255, 254, 0, 0}},
        {kWhite, kRed, -20, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intensity);
        const kzPixmap tinted = kzPixmap::tint(onePixel(c.source), c.colour, c.intensity);
        EXPECT_EQ(pixelAt(tinted, 0, 0), c.expected);
    }
}

TEST(kzPixmapEffects, EffectsCopyTheSource)
{
    const QImage source = onePixel(kWhite);
    const kzPixmap faded = kzPixmap::fade(source, 128);
    EXPECT_EQ(pixelAt(source, 0, 0), kWhite);
    // constBits() reads without detaching. bits() would itself separate two images that share
    // their data and so hide the very fault this line looks for.
    EXPECT_NE(faded.constBits(), source.constBits());
    EXPECT_TRUE(kzPixmap::tint(QImage(), kRed, 256).isNull());
}

TEST(kzPixmapEffects, FadeScalesEveryByteAlphaIncluded)
{
    // Each byte becomes byte x intensity >> 8: 255 x 128 gives 127, 64 gives 32, and 1 falls to 0.
    // At 256 the factor is exactly 1, so the last check expects the pixel unchanged.
    const QImage source = imageOf({kWhite, {128, 128, 64, 1}, {0, 0, 0, 0}}, 3);
    const kzPixmap faded = kzPixmap::fade(source, 128);
    EXPECT_EQ(pixelAt(faded, 0, 0), (Pixel{127, 127, 127, 127}));
    EXPECT_EQ(pixelAt(faded, 1, 0), (Pixel{64, 64, 32, 0}));
    EXPECT_EQ(pixelAt(faded, 2, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(kzPixmap::fade(source, 256), 1, 0), (Pixel{128, 128, 64, 1}));
}

TEST(kzPixmapEffects, LightDarkTable)
{
    // v becomes the alpha, and the sign of L - M picks white or black. Grey 128 has L = 32 x 128 =
    // 4096 against M = 4080, a difference of 16 and so v = 1 in white; grey 127 has L = 4064, the
    // same difference the other way, and gives v = 1 in black. Black at half intensity gives 4080
    // x 128 >> 12 = 127.
    struct Case {
        Pixel source;
        int intensity;
        Pixel expected;
    };
    // L = 11 r + 16 g + 5 b against M = 16 a; v = (|L - M| x k) >> 12
    const Case cases[] = {
        {{255, 128, 128, 128}, 256, {1, 1, 1, 1}},
        {kWhite, 256, {255, 255, 255, 255}},
        {{255, 0, 0, 0}, 256, {255, 0, 0, 0}},
        {{255, 0, 0, 0}, 128, {127, 0, 0, 0}},
        {{255, 127, 127, 127}, 256, {1, 0, 0, 0}},
        // |2048 - 4080| x 256 >> 12 = 127
        {{255, 64, 64, 64}, 256, {127, 0, 0, 0}},
        // Fully transparent pixels stay as they are.
        {{0, 0, 0, 0}, 256, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.r);
        EXPECT_EQ(pixelAt(kzPixmap::lightDark(onePixel(c.source), c.intensity), 0, 0), c.expected);
    }
}

TEST(kzPixmapEffects, GradientRunsAlongItsAngle)
{
    // White pixels tinted fully from red to blue: the ends take the colours,
    // the middle (t = 0.5) both halves, 32640 x 255 >> 16 = 127.
    const Pixel red{255, 254, 0, 0};
    const Pixel middle{255, 127, 0, 127};
    const Pixel blue{255, 0, 0, 254};
    const QImage row = imageOf({kWhite, kWhite, kWhite}, 3);
    const kzPixmap across = kzPixmap::gradientTint(row, kRed, kBlue, 0.0, 256);
    EXPECT_EQ(pixelAt(across, 0, 0), red);
    EXPECT_EQ(pixelAt(across, 1, 0), middle);
    EXPECT_EQ(pixelAt(across, 2, 0), blue);
    // Half a turn swaps the ends without moving the middle.
    const kzPixmap backwards = kzPixmap::gradientTint(row, kRed, kBlue, 180.0, 256);
    EXPECT_EQ(pixelAt(backwards, 0, 0), blue);
    EXPECT_EQ(pixelAt(backwards, 2, 0), red);

    // Image rows grow downwards, so at 90 degrees the start colour is at the top and the angle
    // turns clockwise on the screen.
    const QImage column = imageOf({kWhite, kWhite, kWhite}, 1);
    const kzPixmap down = kzPixmap::gradientTint(column, kRed, kBlue, 90.0, 256);
    EXPECT_EQ(pixelAt(down, 0, 0), red);
    EXPECT_EQ(pixelAt(down, 0, 1), middle);
    EXPECT_EQ(pixelAt(down, 0, 2), blue);

    // At 45 degrees the run goes from the top left corner to the bottom right one, which take the
    // pure end colours.
    const QImage square = imageOf({kWhite, kWhite, kWhite, kWhite}, 2);
    const kzPixmap diagonal = kzPixmap::gradientTint(square, kRed, kBlue, 45.0, 256);
    EXPECT_EQ(pixelAt(diagonal, 0, 0), red);
    EXPECT_EQ(pixelAt(diagonal, 1, 1), blue);
    // sin and cos of 45 degrees differ in their last bit, so the two corners
    // on the other diagonal land a hair either side of t = 0.5.
    for (const QPoint& corner : {QPoint(1, 0), QPoint(0, 1)}) {
        const Pixel p = pixelAt(diagonal, corner.x(), corner.y());
        EXPECT_NEAR(p.r, middle.r, 1);
        EXPECT_NEAR(p.b, middle.b, 1);
        EXPECT_EQ(p.g, 0);
    }
}

TEST(kzPixmapEffects, GradientAcrossASinglePixelTakesTheStartColour)
{
    // One pixel wide at 0 degrees (or one high at 90) has no length to run
    // along; every pixel takes colorTL instead of a colour from 0 / 0.
    const QImage column = imageOf({kWhite, kWhite, kWhite}, 1);
    const QImage row = imageOf({kWhite, kWhite, kWhite}, 3);
    const QImage single = onePixel(kWhite);
    // The single pixel has no length in either direction, so the slanted and the reversed angle
    // must fall back to the start colour as well.
    for (const auto& [image, angle] : {std::pair{column, 0.0}, {row, 90.0}, {single, 45.0}, {single, 180.0}}) {
        SCOPED_TRACE(angle);
        const kzPixmap tinted = kzPixmap::gradientTint(image, kRed, kBlue, angle, 256);
        for (int y = 0; y < tinted.height(); ++y) {
            for (int x = 0; x < tinted.width(); ++x)
                EXPECT_EQ(pixelAt(tinted, x, y), (Pixel{255, 254, 0, 0}));
        }
    }
}

TEST(kzPixmapEffects, UnblurredShadowIsTheSourceAlphaScaled)
{
    // The colours of the source are meant to vanish: the white pixel has to come out black with
    // its alpha of 255 kept.
    const QImage source = imageOf({kWhite, {128, 0, 0, 0}, {0, 0, 0, 0}, {10, 10, 10, 10}}, 2);
    // Without blur no margin is added, so the sizes match, and an intensity of 256 keeps each
    // alpha as it is. The last check uses a radius of -3, which must act like 0, and half
    // intensity: 255 x 128 >> 8 = 127.
    const kzPixmap shadow = kzPixmap::dropShadow(source, 0, 256, Qt::black);
    ASSERT_EQ(shadow.size(), source.size());
    EXPECT_EQ(pixelAt(shadow, 0, 0), (Pixel{255, 0, 0, 0}));
    EXPECT_EQ(pixelAt(shadow, 1, 0), (Pixel{128, 0, 0, 0}));
    EXPECT_EQ(pixelAt(shadow, 0, 1), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(shadow, 1, 1), (Pixel{10, 0, 0, 0}));
    // Half intensity, white: the colour follows the shadow's alpha.
    EXPECT_EQ(pixelAt(kzPixmap::dropShadow(source, -3, 128, Qt::white), 0, 0), (Pixel{127, 127, 127, 127}));
}

TEST(kzPixmapEffects, BlurTwoShadowOfOnePixel)
{
    // Horizontal taps (1 - cos(pi d / 2)) = 0, 1, 2, 1 over 255, divided by 4:
    // 0, 63, 127, 63, 0; the vertical pass weighs them the same way and scales
    // by 256 / (512 x 2).
    const int expected[5][5] = {
        {0, 0, 0, 0, 0},
        {0, 15, 31, 15, 0},
        {0, 31, 63, 31, 0},
        {0, 15, 31, 15, 0},
        {0, 0, 0, 0, 0},
    };
    // One pixel grows by the radius on each side, 1 + 2 x 2 = 5. In the middle column the vertical
    // pass gives 2 x 127 x 256 / 1024 = 63 at the centre and 127 / 4 = 31 beside it; in the next
    // column 63 leads to 31 and 15. With white as the colour, the premultiplied channels equal the
    // alpha.
    const kzPixmap shadow = kzPixmap::dropShadow(onePixel(kWhite), 2, 256, Qt::white);
    ASSERT_EQ(shadow.size(), QSize(5, 5));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const int a = expected[y][x];
            EXPECT_EQ(pixelAt(shadow, x, y), (Pixel{a, a, a, a})) << x << ", " << y;
        }
    }
}

// The window sums evaluated directly, tap by tap, in integers: for a radius
// of 2 the taps are whole numbers.
std::vector<int> directBlurTwo(const QImage& source, int intensity)
{
    const int r = 2;
    const int taps[] = {0, 1, 2, 1};
    const int w = source.width() + 2 * r;
    const int h = source.height() + 2 * r;
    // Positions outside the source count as transparent, which lets the windows run over its
    // edges.
    auto alpha = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < source.width() && y < source.height() ? qAlpha(source.pixel(x, y)) : 0;
    };
    std::vector<int> rows(static_cast<std::size_t>(w * h), 0);
    // The horizontal pass fills only the rows that hold source pixels; the margins above and below
    // stay 0 and are reached by the vertical pass alone.
    for (int y = r; y < source.height() + r; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            // The tap of 2 at d = 2 is the centre of the window, so output column x is centred on
            // source column x - 2. That shift is the left margin.
            for (int d = 0; d < 2 * r; ++d)
                sum += taps[d] * alpha(x - d, y - r);
            // The taps add up to 4, and the division truncates here, between the two passes.
            // Rounding once at the end instead would give other values than the ones being
            // checked.
            rows[static_cast<std::size_t>(y * w + x)] = sum / (2 * r);
        }
    }
    std::vector<int> result(static_cast<std::size_t>(w * h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            long long sum = 0;
            for (int d = 0; d < 2 * r; ++d) {
                // With d = 1, 2, 3 this takes rows y + 1, y and y - 1 with the weights 1, 2, 1. At
                // the top and bottom of the buffer one of them can fall outside and is skipped.
                const int row = y + r - d;
                if (row >= 0 && row < h)
                    sum += taps[d] * rows[static_cast<std::size_t>(row * w + x)];
            }
            // The divisor 512 x 2 = 1024 is the tap total of 4 times the full intensity of 256.
            // Intensities above 256 can pass 255 and are capped: rows of 200 at 600 give 800 x 600
            // / 1024 = 468, stored as 255.
            result[static_cast<std::size_t>(y * w + x)] =
                static_cast<int>(std::min<long long>(255, sum * intensity / (512 * r)));
        }
    }
    return result;
}

TEST(kzPixmapEffects, IncrementalBlurMatchesTheDirectWindowSums)
{
    // A ragged shape of varying alpha.
    QImage source(23, 17, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            // The second factor is 0 wherever x + y is a multiple of 3, which punches holes into
            // the shape: (1, 1) gets 37 + 91 = 128, while (1, 2) gets 0 instead of 219.
            const int a = ((x * 37 + y * 91) % 256) * ((x + y) % 3 != 0);
            source.setPixel(x, y, qRgba(a, a, a, a));
        }
    }
    // 256 is full strength, 200 brings in a further truncation, and 600 drives sums into the cap
    // at 255.
    for (const int intensity : {256, 200, 600}) {
        SCOPED_TRACE(intensity);
        const std::vector<int> expected = directBlurTwo(source, intensity);
        const kzPixmap shadow = kzPixmap::dropShadow(source, 2, intensity, Qt::black);
        ASSERT_EQ(shadow.size(), QSize(27, 21));
        // Mismatches are counted so that a broken blur gives one failure for each intensity and
        // not up to 27 x 21 = 567 messages.
        int mismatches = 0;
        for (int y = 0; y < shadow.height(); ++y) {
            for (int x = 0; x < shadow.width(); ++x)
                mismatches += pixelAt(shadow, x, y).a != expected[static_cast<std::size_t>(y * shadow.width() + x)];
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(kzPixmapEffects, ShadowOfNoImageIsARamp)
{
    // ramp = trunc(255 sin^2(pi i / 4)) = 0, 127; centre (127 x 127 x 256) >> 16 = 63.
    const kzPixmap shadow = kzPixmap::dropShadow(QImage(), 2, 256, Qt::black);
    ASSERT_EQ(shadow.size(), QSize(4, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // On each axis the ramp reads 0, 127, 127, 0, and the alpha is the product of both
            // axes, so only the inner 2 x 2 block is above 0.
            const bool inner = (x == 1 || x == 2) && (y == 1 || y == 2);
            EXPECT_EQ(pixelAt(shadow, x, y).a, inner ? 63 : 0) << x << ", " << y;
        }
    }
    // With no image and no radius there is nothing to give a size, so the result is null.
    EXPECT_TRUE(kzPixmap::dropShadow(QImage(), 0, 256, Qt::black).isNull());
}

TEST(kzPixmapEffects, SectorMaskKeepsTheSectorClockwiseFromFromToTo)
{
    QImage ring(11, 11, QImage::Format_ARGB32_Premultiplied);
    const QPointF centre(5, 5);
    const QPointF up(5, 0);
    const QPointF right(10, 5);
    struct Probe {
        QPoint at;
        bool keptUpToRight;
    };
    // There is one probe in each quadrant, all away from the sector's edges, so the results do not
    // hang on how a pixel right on an edge is treated.
    const Probe probes[] = {{{8, 2}, true}, {{2, 2}, false}, {{8, 8}, false}, {{2, 8}, false}};

    ring.fill(0xffffffffu);
    kzPixmap::clipToSector(ring, centre, up, right);
    for (const Probe& p : probes)
        EXPECT_EQ(qAlpha(ring.pixel(p.at)) != 0, p.keptUpToRight) << p.at.x() << ", " << p.at.y();

    // From right round to up: three quarters.
    ring.fill(0xffffffffu);
    // Clipping changed the image in place, which is why it was filled again. Swapping the two
    // points selects the remaining 270 degrees, so each probe must give the opposite answer.
    kzPixmap::clipToSector(ring, centre, right, up);
    for (const Probe& p : probes)
        EXPECT_EQ(qAlpha(ring.pixel(p.at)) != 0, !p.keptUpToRight) << p.at.x() << ", " << p.at.y();
}

TEST(kzPixmapEffects, EmptySectorsClearTheWholeImage)
{
    const QPointF centre(5, 5);
    // In the first pair both points lie in the same direction, which counts as no sector and not
    // as a full turn. In the second the start point is the centre itself and has no direction at
    // all.
    for (const auto& [from, to] : {std::pair{QPointF(10, 5), QPointF(10, 5)}, {centre, QPointF(10, 5)}}) {
        QImage ring(11, 11, QImage::Format_ARGB32_Premultiplied);
        ring.fill(0xffffffffu);
        kzPixmap::clipToSector(ring, centre, from, to);
        int left = 0;
        for (int y = 0; y < 11; ++y) {
            // The whole word is compared, so colour left behind under an alpha of 0 would be
            // counted too.
            for (int x = 0; x < 11; ++x)
                left += ring.pixel(x, y) != 0;
        }
        EXPECT_EQ(left, 0);
    }
}

} // namespace
