/*
 * Turns a snapshot of the editor into a washed-out, blurred and sometimes vignetted page
 * background on a thread of its own. The thread takes its picture when it is built, runs treat()
 * once and emits the result. treat() feeds each step's output to the next and needs that order:
 * desaturate() yields the 32-bit picture blur() reads, and the vignette goes on last so that it is
 * not blurred itself.
 */
#include "editor/BlurThread.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTime>

#include <random>

std::atomic<int> BlurThread::s_live{0};

BlurThread::BlurThread(QImage picture, QObject* parent)
    : QThread(parent)
    , m_picture(std::move(picture))
{
    // Relaxed order is enough here: the counter guards no other data.
    s_live.fetch_add(1, std::memory_order_relaxed);
}

BlurThread::~BlurThread()
{
    s_live.fetch_sub(1, std::memory_order_relaxed);
}

int BlurThread::liveCount()
{
    return s_live.load(std::memory_order_relaxed);
}

void BlurThread::run()
{
    // The generator is the thread's own: nothing else's random numbers move.
    const auto seed = static_cast<std::uint32_t>(QTime::currentTime().msecsSinceStartOfDay());
    Q_EMIT imageGenerated(pageBlur::treat(m_picture, seed));
}

namespace pageBlur {

namespace {

// Qt converts large pictures on its worker pool; the page frame's picture
// (premultiplied) is converted here, on the blur thread alone.
QImage straightArgb(const QImage& picture)
{
    if (picture.format() != QImage::Format_ARGB32_Premultiplied)
        return picture.convertToFormat(QImage::Format_ARGB32);
    QImage image(picture.size(), QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* const in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        auto* const out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            out[x] = qUnpremultiply(in[x]);
    }
    return image;
}

} // namespace

QImage desaturate(const QImage& picture)
{
    QImage image = straightArgb(picture);
    for (int y = 0; y < image.height(); ++y) {
        auto* const line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A fully transparent pixel has no colour to fade and stays as it is.
            if (qAlpha(line[x]) == 0)
                continue;
            QColor colour = QColor::fromRgba(line[x]).toHsv();
            // Pure red (255, 0, 0) has saturation 1, which becomes 0.2 at the same value, giving
            // about (255, 204, 204). A grey has hue -1, which setHsvF accepts.
            colour.setHsvF(
                colour.hsvHueF(), colour.hsvSaturationF() * kSaturationKept, colour.valueF(), colour.alphaF());
            line[x] = colour.rgba();
        }
    }
    return image;
}

QImage blur(const QImage& picture)
{
    // The loops below read each pixel as a 32-bit QRgb, so other depths must not get past here.
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0 || picture.depth() != 32)
        return picture;
    const int width = picture.width();
    const int height = picture.height();
    QImage result(width, height, picture.format());
    for (int y = 0; y < height; ++y) {
        auto* const out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The weights add up to 3275, less than kDivisor, so no channel can pass 255: inside
            // an opaque white picture each comes out as 255 * 3275 / 3283 = 254. At a corner pixel
            // only weights worth 1353 fall inside the picture, and the alpha drops to 105.
            int a = 0;
            int r = 0;
            int g = 0;
            int b = 0;
            for (int dy = -kRadius; dy <= kRadius; ++dy) {
                const int sy = y + dy;
                if (sy < 0 || sy >= height)
                    continue;
                const auto* const in = reinterpret_cast<const QRgb*>(picture.constScanLine(sy));
                for (int dx = -kRadius; dx <= kRadius; ++dx) {
                    const int sx = x + dx;
                    if (sx < 0 || sx >= width)
                        continue;
                    const int w = kWeights[dy + kRadius][dx + kRadius];
                    const QRgb p = in[sx];
                    a += w * qAlpha(p);
                    r += w * qRed(p);
                    g += w * qGreen(p);
                    b += w * qBlue(p);
                }
            }
            out[x] = qRgba(r / kDivisor, g / kDivisor, b / kDivisor, a / kDivisor);
        }
    }
    return result;
}

void paintVignette(QImage& picture, int kind)
{
    if (picture.isNull() || (kind != kOppositeCorners && kind != kRound))
        return;
    const int width = picture.width();
    const int height = picture.height();
    QPainter painter(&picture);
    if (kind == kOppositeCorners) {
        // The colour changes along the diagonal. In a square picture the other two corners lie on
        // the transparent middle line; at 400 x 300 the top-right one falls at 160000 / 250000 =
        // 0.64 and darkens a little.
        QLinearGradient gradient(0, 0, width, height);
        gradient.setColorAt(0.0, Qt::black);
        gradient.setColorAt(0.5, Qt::transparent);
        gradient.setColorAt(1.0, Qt::black);
        painter.fillRect(picture.rect(), gradient);
    } else {
        // The radius is the full height: at 800 x 400 the left and right edges reach black at
        // their middle, the top and bottom edges only half.
        QRadialGradient gradient(width / 2, height / 2, height);
        gradient.setColorAt(0.0, Qt::transparent);
        gradient.setColorAt(1.0, Qt::black);
        painter.fillRect(picture.rect(), gradient);
    }
}

QImage treat(const QImage& picture, std::uint32_t seed)
{
    QImage image = blur(desaturate(picture));
    std::minstd_rand generator(seed);
    // Six kinds are drawn but only 0 and 1 paint. Seed 7 gives 48271 * 7 = 337897, which leaves 1
    // modulo 6: the round one.
    paintVignette(image, static_cast<int>(generator() % kVignetteKinds));
    return image;
}

} // namespace pageBlur
