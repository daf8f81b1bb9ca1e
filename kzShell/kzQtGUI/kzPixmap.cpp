/*
 * Per-pixel effects that derive one image from another. The tint, fade and light/dark effects take
 * a 32-bit working copy, rewrite it through forEachPixel and return it, so the source stays
 * untouched; clipToSector changes its argument instead. Colour arithmetic is fixed-point with 256
 * as full intensity and truncating shifts. dropShadow blurs the alpha in two passes, rows then
 * columns, into a new, larger image.
 */
#include "kzShell/kzQtGUI/kzPixmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kFullIntensity = 256;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesToRadians = 0.017453292519943295;
// Below this a sine or cosine of the gradient angle counts as 0, so that
// 90 degrees runs exactly from the top edge to the bottom edge.
constexpr double kAxisEpsilon = 0.00001;
// The sector between two rays this close to each other is empty.
constexpr double kSectorEpsilon = 0.0001;
// The incremental window sums come out a few ulps below a whole number where
// the exact sum is one; this keeps the truncation on the exact side.
constexpr double kWindowRoundoff = 1e-6;
// Far beyond any skin; keeps the shadow's sizes within int.
constexpr int kMaxShadowRadius = 2048;

// A deep copy whose pixels are four bytes in the order the effects read
// them; images of any other layout are converted to premultiplied ARGB32.
QImage workingCopy(const QImage& source)
{
    if (source.isNull())
        return QImage();
    switch (source.format()) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
        return source.copy();
    default:
        return source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

// Each argument must already lie in 0..255: nothing is masked, so a larger value would spill into
// the neighbouring channel.
QRgb packPixel(int alpha, int red, int green, int blue)
{
    return (static_cast<QRgb>(alpha) << 24) | (static_cast<QRgb>(red) << 16) | (static_cast<QRgb>(green) << 8) |
        static_cast<QRgb>(blue);
}

// The image must have 32 bits per pixel, as each line is read as QRgb. scanLine detaches shared
// pixel data, so other copies of the image keep their content.
template <typename Function> void forEachPixel(QImage& image, Function&& function)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = function(line[x], x, y);
    }
}

struct ColourChannels {
    int red;
    int green;
    int blue;
};

ColourChannels scaledChannels(const QColor& colour, int factor)
{
    return {colour.red() * factor, colour.green() * factor, colour.blue() * factor};
}

// The raised-cosine (Hann) window of 2r taps, kept incrementally: a running
// sum and a rotating complex accumulator, both fed with the entering minus the
// leaving sample, so that value() = sum over d of (1 - cos(pi d / r)) x
// sample(n - d) costs the same for every radius.
class HannWindow {
public:
    // The radius must be at least 1. Each push turns the accumulator by pi / r, so after 2r pushes
    // a sample has made a full turn and is back at its entering phase; subtracting it then removes
    // it from the sum.
    explicit HannWindow(int radius)
        : m_cos(std::cos(kPi / radius))
        , m_sin(std::sin(kPi / radius))
    { }

    void push(int difference)
    {
        m_sum += difference;
        // The rotation comes before the addition, so the newest sample has weight 1 - cos 0 = 0
        // and the one r pushes old the peak weight 2. re is kept aside because m_im still needs
        // the old m_re.
        const double re = m_re * m_cos - m_im * m_sin;
        m_im = m_re * m_sin + m_im * m_cos;
        m_re = re + difference;
    }
    double value() const { return m_sum - m_re; }

private:
    double m_cos;
    double m_sin;
    long long m_sum = 0;
    double m_re = 0.0;
    double m_im = 0.0;
};

int truncatedByte(double value)
{
    return std::clamp(static_cast<int>(value + kWindowRoundoff), 0, 255);
}

// Channels are rescaled from 255 to 65536, so the shift by 16 gives colours premultiplied by the
// strength. White at strength 200 gives 200 exactly; a channel of 128 becomes 32896 and at
// strength 255 gives 127.
struct ShadowColour {
    long long red;
    long long green;
    long long blue;

    explicit ShadowColour(const QColor& colour)
        : red(colour.red() * 65536LL / 255)
        , green(colour.green() * 65536LL / 255)
        , blue(colour.blue() * 65536LL / 255)
    { }
    QRgb pixel(int strength) const
    {
        return packPixel(strength, static_cast<int>((strength * red) >> 16), static_cast<int>((strength * green) >> 16),
            static_cast<int>((strength * blue) >> 16));
    }
};

// Without a source the shadow is a square of side 2r whose alpha is the product of a horizontal
// and a vertical sine-squared ramp, mirrored about the middle.
kzPixmap rampShadow(int radius, int intensity, const QColor& colour)
{
    const ShadowColour shadowColour(colour);
    std::vector<long long> ramp(static_cast<std::size_t>(radius));
    for (int i = 0; i < radius; ++i) {
        const double s = std::sin(kPi * i / (2.0 * radius));
        // For radius 4 the ramp is 0, 37, 127, 217: the outermost rows and columns are fully
        // transparent.
        ramp[static_cast<std::size_t>(i)] = static_cast<long long>(255.0 * s * s);
    }
    const int size = 2 * radius;
    kzPixmap shadow(size, size, QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull())
        return shadow;
    auto mirrored = [&](int i) { return ramp[static_cast<std::size_t>(i < radius ? i : size - 1 - i)]; };
    forEachPixel(shadow, [&](QRgb, int x, int y) {
        const long long a = (mirrored(x) * mirrored(y) * intensity) >> 16;
        return shadowColour.pixel(static_cast<int>(std::clamp(a, 0LL, 255LL)));
    });
    return shadow;
}

kzPixmap unblurredShadow(const QImage& source, int intensity, const QColor& colour)
{
    const ShadowColour shadowColour(colour);
    kzPixmap shadow = workingCopy(source);
    forEachPixel(shadow, [&](QRgb pixel, int, int) {
        const long long a = (static_cast<long long>(qAlpha(pixel)) * intensity) >> 8;
        return shadowColour.pixel(static_cast<int>(std::clamp(a, 0LL, 255LL)));
    });
    shadow.setDevicePixelRatio(source.devicePixelRatio());
    return shadow;
}

} // namespace

kzPixmap::~kzPixmap() = default;

kzPixmap kzPixmap::loadFromFile(const QString& path)
{
    QImage image(QStringLiteral(":/") + path);
    if (image.isNull())
        return kzPixmap();
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return kzPixmap(std::move(image));
}

kzPixmap kzPixmap::tint(const QImage& source, const QColor& colour, int intensity)
{
    // Past 256 the kept share of the old colour would turn negative.
    const int k = std::clamp(intensity, 0, kFullIntensity);
    const ColourChannels col = scaledChannels(colour, k);
    // Scaled by a further 256 so that both shares add up before a single shift by 16; the colour
    // is multiplied by alpha because the pixels are premultiplied. With k = 128 and alpha 255, red
    // 200 tinted by red 100 gives (200 x 32768 + 255 x 12800) >> 16 = 149.
    const int inv = (kFullIntensity - k) * 256;
    kzPixmap result = workingCopy(source);
    forEachPixel(result, [&](QRgb pixel, int, int) -> QRgb {
        const int a = qAlpha(pixel);
        if (a == 0)
            return 0;
        return packPixel(a, (qRed(pixel) * inv + a * col.red) >> 16, (qGreen(pixel) * inv + a * col.green) >> 16,
            (qBlue(pixel) * inv + a * col.blue) >> 16);
    });
    return result;
}

kzPixmap kzPixmap::gradientTint(
    const QImage& source, const QColor& colorTL, const QColor& colorBR, double angle, int intensity)
{
    const int w = source.width();
    const int h = source.height();
    if (w < 1 || h < 1)
        return workingCopy(source);
    const int k = std::clamp(intensity, 0, kFullIntensity);
    const ColourChannels from = scaledChannels(colorTL, k);
    const ColourChannels to = scaledChannels(colorBR, k);
    const int inv = (kFullIntensity - k) * 256;

    const double theta = angle * kDegreesToRadians;
    double s = std::sin(theta);
    double c = std::cos(theta);
    if (std::fabs(s) < kAxisEpsilon)
        s = 0.0;
    if (std::fabs(c) < kAxisEpsilon)
        c = 0.0;
    // A single column along the gradient (one pixel wide at 0 degrees, one
    // high at 90) has no length to spread it over: it takes colorTL.
    const double length = std::fabs(s) * (h - 1) + std::fabs(c) * (w - 1);
    const double ux = length > 0.0 ? c / length : 0.0;
    const double uy = length > 0.0 ? s / length : 0.0;
    double offset = 0.0;
    // A negative cosine or sine makes t fall along that axis, and the offset lifts it back into
    // 0..1. At 180 degrees and width 101, ux is -0.01 and the offset 1: t is 1 at the left edge
    // and 0 at the right.
    if (c < 0.0) {
        offset = -(w - 1) * ux;
        if (s < 0.0)
            offset -= (h - 1) * uy;
    } else if (s < 0.0) {
        offset = -(h - 1) * uy;
    }

    kzPixmap result = workingCopy(source);
    forEachPixel(result, [&](QRgb pixel, int x, int y) -> QRgb {
        const int a = qAlpha(pixel);
        if (a == 0)
            return 0;
        const double t = x * ux + y * uy + offset;
        auto mix = [&](int channel, int start, int end) {
            const int colour = static_cast<int>(start + (end - start) * t);
            return (channel * inv + colour * a) >> 16;
        };
        return packPixel(a, mix(qRed(pixel), from.red, to.red), mix(qGreen(pixel), from.green, to.green),
            mix(qBlue(pixel), from.blue, to.blue));
    });
    return result;
}

kzPixmap kzPixmap::fade(const QImage& source, int intensity)
{
    kzPixmap result = workingCopy(source);
    if (intensity >= kFullIntensity)
        return result;
    const int k = std::max(intensity, 0);
    forEachPixel(result, [&](QRgb pixel, int, int) {
        return packPixel(
            (qAlpha(pixel) * k) >> 8, (qRed(pixel) * k) >> 8, (qGreen(pixel) * k) >> 8, (qBlue(pixel) * k) >> 8);
    });
    return result;
}

kzPixmap kzPixmap::lightDark(const QImage& source, int intensity)
{
    kzPixmap result = workingCopy(source);
    forEachPixel(result, [&](QRgb pixel, int, int) -> QRgb {
        const int a = qAlpha(pixel);
        if (a == 0)
            return pixel;
        // The weights add up to 32 and the channels are premultiplied, so white at alpha a gives
        // 32a and half grey 16a.
        const int luminance = 11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel);
        const int halfGrey = 16 * a;
        const long long distance = std::abs(luminance - halfGrey);
        // Opaque white lies 4080 from half grey: 4080 x 256 >> 12 = 255. Writing v to the colour
        // channels as well keeps the white premultiplied.
        const int v = static_cast<int>(std::clamp((distance * intensity) >> 12, 0LL, 255LL));
        return luminance > halfGrey ? packPixel(v, v, v, v) : packPixel(v, 0, 0, 0);
    });
    return result;
}

kzPixmap kzPixmap::dropShadow(const QImage& source, int blur, int intensity, const QColor& colour)
{
    int r = static_cast<int>(std::min<double>(std::max(blur, 0) * source.devicePixelRatio(), kMaxShadowRadius));
    if (r < 1)
        r = 0;
    if (source.isNull())
        return r >= 1 ? rampShadow(r, intensity, colour) : kzPixmap();
    if (r == 0)
        return unblurredShadow(source, intensity, colour);

    const QImage alphaSource = workingCopy(source);
    const int w = source.width();
    const int h = source.height();
    const int shadowWidth = w + 2 * r;
    const int shadowHeight = h + 2 * r;
    kzPixmap shadow(shadowWidth, shadowHeight, QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull())
        return shadow;
    shadow.setDevicePixelRatio(source.devicePixelRatio());
    const int taps = 2 * r;

    // Horizontal pass: the rows of the source, spread by r on both sides.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(shadowWidth) * shadowHeight, 0);
    for (int sy = 0; sy < h; ++sy) {
        const auto* line = reinterpret_cast<const QRgb*>(alphaSource.constScanLine(sy));
        auto alphaAt = [&](int sx) { return sx >= 0 && sx < w ? qAlpha(line[sx]) : 0; };
        std::uint8_t* out = rows.data() + static_cast<std::size_t>(sy + r) * shadowWidth;
        HannWindow window(r);
        for (int x = 0; x < shadowWidth; ++x) {
            // The window at x covers source columns x - 2r + 1 to x with its peak at x - r, so the
            // result is already shifted by the left margin. Columns outside the source count as
            // transparent.
            window.push(alphaAt(x) - alphaAt(x - taps));
            out[x] = static_cast<std::uint8_t>(truncatedByte(window.value() / taps));
        }
    }

    // Vertical pass, row by row with one window per column; the window ending
    // at row u gives the shadow row u - r.
    const ShadowColour shadowColour(colour);
    // Joins the division by 2r, the sum of the window's weights, with intensity / 256: at radius 4
    // and intensity 256 the factor is 1/8, which keeps full alpha at full strength.
    const double scale = static_cast<double>(intensity) / (512.0 * r);
    std::vector<HannWindow> columns(static_cast<std::size_t>(shadowWidth), HannWindow(r));
    auto rowAt = [&](int u) -> const std::uint8_t* {
        return u >= 0 && u < shadowHeight ? rows.data() + static_cast<std::size_t>(u) * shadowWidth : nullptr;
    };
    // Runs r rows past the end because the output lags the input by r; the first r rounds only
    // fill the windows and write nothing.
    for (int u = 0; u < shadowHeight + r; ++u) {
        const std::uint8_t* entering = rowAt(u);
        const std::uint8_t* leaving = rowAt(u - taps);
        const int y = u - r;
        auto* out = y >= 0 ? reinterpret_cast<QRgb*>(shadow.scanLine(y)) : nullptr;
        for (int x = 0; x < shadowWidth; ++x) {
            HannWindow& window = columns[static_cast<std::size_t>(x)];
            window.push((entering ? entering[x] : 0) - (leaving ? leaving[x] : 0));
            if (out)
                out[x] = shadowColour.pixel(truncatedByte(window.value() * scale));
        }
    }
    return shadow;
}

void kzPixmap::clipToSector(QImage& image, const QPointF& centre, const QPointF& from, const QPointF& to)
{
    if (image.isNull())
        return;
    if (image.depth() != 32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    struct Ray {
        bool empty;
        double ux;
        double uy;
    };
    auto makeRay = [&](const QPointF& end) {
        const double dx = end.x() - centre.x();
        const double dy = end.y() - centre.y();
        const double length = std::hypot(dx, dy);
        return length > 0.0 ? Ray{false, dx / length, dy / length} : Ray{true, 0.0, 0.0};
    };
    // The signed distance from the ray, positive on its clockwise side as seen on screen, where y
    // grows downwards.
    auto cross = [&](const Ray& ray, double px, double py) {
        return ray.empty ? 0.0 : (py - centre.y()) * ray.ux - (px - centre.x()) * ray.uy;
    };
    auto dot = [&](const Ray& ray, double px, double py) {
        const double dx = px - centre.x();
        const double dy = py - centre.y();
        return ray.empty ? std::hypot(dx, dy) : dx * ray.ux + dy * ray.uy;
    };

    const Ray a = makeRay(from);
    const Ray b = makeRay(to);
    const double s = cross(a, to.x(), to.y());
    const double d = dot(a, to.x(), to.y());
    // s is the distance in pixels of the second end point from the first ray, not an angle. An end
    // point on the centre also lands here, as s is then 0: the whole image is cleared.
    if (d >= 0.0 && std::fabs(s) < kSectorEpsilon) {
        image.fill(0);
        return;
    }
    // The sector runs clockwise from the first ray to the second. When the second lies ahead of
    // the first on its anticlockwise side, the sector is 270 degrees or more and only the narrow
    // wedge between the rays is cleared. With the first pointing right and the second straight up,
    // just the upper right quarter goes.
    const bool toAheadOnNegativeSide = d >= 0.0 && s < 0.0;
    forEachPixel(image, [&](QRgb pixel, int x, int y) -> QRgb {
        if (qAlpha(pixel) == 0)
            return pixel;
        const bool p = dot(a, x, y) >= 0.0;
        const bool q = dot(b, x, y) >= 0.0;
        const double ca = cross(a, x, y);
        const double cb = cross(b, x, y);
        // A side test counts only ahead of its ray, as the ray's line continues behind the centre.
        // Points behind both rays are cleared when s >= 0, that is when the sector is at most half
        // a turn.
        bool clear;
        if (toAheadOnNegativeSide)
            clear = (p && q && ca < 0.0 && cb > 0.0) || (p && !q && ca < 0.0) || (!p && q && cb > 0.0);
        else
            clear = (p && ca < 0.0) || (q && cb > 0.0) || (!p && !q && s >= 0.0);
        return clear ? 0 : pixel;
    });
}
