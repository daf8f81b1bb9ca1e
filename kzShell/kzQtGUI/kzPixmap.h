#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

// Every frame, cache entry and intermediate image of the skin renderer.
// Pixels are premultiplied ARGB32; the effects below work on their bytes with
// integer arithmetic, and their rounding is part of the skin's look.
class kzPixmap : public QImage {
public:
    kzPixmap() = default;
    kzPixmap(const QImage& image)
        : QImage(image)
    { }
    kzPixmap(QImage&& image) noexcept
        : QImage(std::move(image))
    { }
    kzPixmap(int width, int height, QImage::Format format)
        : QImage(width, height, format)
    { }
    kzPixmap(const kzPixmap&) = default;
    kzPixmap(kzPixmap&&) noexcept = default;
    kzPixmap& operator=(const kzPixmap&) = default;
    kzPixmap& operator=(kzPixmap&&) noexcept = default;
    virtual ~kzPixmap();

    // The embedded resource ":/" + path, premultiplied; null when it is missing.
    static kzPixmap loadFromFile(const QString& path);

    // intensity 0 keeps the colours, 256 replaces them by the colour (its
    // alpha is not used); alpha is kept and fully transparent pixels become 0.
    static kzPixmap tint(const QImage& source, const QColor& colour, int intensity);
    // The same with a two-colour gradient: at 0 degrees from colorTL at the
    // left edge to colorBR at the right edge, at 90 from top to bottom.
    static kzPixmap gradientTint(
        const QImage& source, const QColor& colorTL, const QColor& colorBR, double angle, int intensity);
    // Every byte, alpha included, scaled by intensity / 256.
    static kzPixmap fade(const QImage& source, int intensity);
    // Pixels brighter than half grey become white, darker ones black, with
    // the distance from half grey as their alpha.
    static kzPixmap lightDark(const QImage& source, int intensity);
    // A soft shadow of the source's alpha, blur pixels larger on every side.
    static kzPixmap dropShadow(const QImage& source, int blur, int intensity, const QColor& colour);
    // Clears the pixels outside the sector from the ray centre -> from to the
    // ray centre -> to.
    static void clipToSector(QImage& image, const QPointF& centre, const QPointF& from, const QPointF& to);
};
