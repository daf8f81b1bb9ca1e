// Frame loading, the frame cache and prerendered images of a render layer.
#include "kzShell/kzQtGUI/RenderData.h"

#include "kzShell/kzQtGUI/ChildPainter.h"

#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

constexpr int kMaxFrames = 1000;
// A run of more zeros than this keeps the rest of them as text after the number.
constexpr int kMaxFrameDigits = 6;

// Where the frame number stands in a path: its last run of two or more zeros,
// which takes the number padded to the run's length. The rest of the path is
// text, so a '%' or a further run of zeros in it is never read as a format.
struct FrameNumbering {
    bool numbered = false;
    QString head;
    int digits = 0;
    QString tail;

    QString fileName(int frame) const
    {
        return head + QString::number(frame).rightJustified(digits, QLatin1Char('0')) + tail;
    }
};

FrameNumbering frameNumbering(const QString& path)
{
    FrameNumbering numbering;
    for (int end = path.size(); end > 0;) {
        if (path.at(end - 1) != QLatin1Char('0')) {
            --end;
            continue;
        }
        int start = end - 1;
        while (start > 0 && path.at(start - 1) == QLatin1Char('0'))
            --start;
        const int run = end - start;
        if (run >= 2) {
            numbering.numbered = true;
            numbering.digits = std::min(run, kMaxFrameDigits);
            numbering.head = path.left(start);
            numbering.tail = path.mid(start + numbering.digits);
            return numbering;
        }
        end = start;
    }
    return numbering;
}

} // namespace

void RenderData::setPixmapAnimation(const QString& path)
{
    if (prerender) {
        if (prerenderedImage.isNull())
            loadPrerenderedImage();
        pixmapAnimation = path;
        return;
    }
    if (path == pixmapAnimation)
        return;
    pixmapAnimation = path;
    frames.clear();
    if (!path.isEmpty())
        loadFrames();
    requestRepaint();
}

void RenderData::loadFrames()
{
    const FrameNumbering numbering = frameNumbering(pixmapAnimation);
    PixmapCache& cache = pixmapCache();
    for (int i = 0; i < kMaxFrames; ++i) {
        const QString name = numbering.numbered ? numbering.fileName(i) : pixmapAnimation;
        kzPixmap frame;
        const auto cached = cache.find(name);
        if (cached != cache.end()) {
            frame = cached->second;
        } else {
            frame = kzPixmap::loadFromFile(name);
            if (frame.width() >= 1 && frame.height() >= 1)
                cache.emplace(name, frame);
        }
        // The first missing number ends a sequence (the cache holds null
        // images only for missing prerendered files).
        if (frame.width() < 1 || frame.height() < 1)
            break;
        frames.push_back(frame);
        if (!numbering.numbered)
            break;
    }
}

void RenderData::loadPrerenderedImage()
{
    const QString name = prerenderedFileName();
    PixmapCache& cache = pixmapCache();
    auto cached = cache.find(name);
    // A missing file is cached too: the layer then draws its text itself.
    if (cached == cache.end())
        cached = cache.emplace(name, kzPixmap::loadFromFile(name)).first;
    prerenderedImage = cached->second;
}

QString RenderData::prerenderedFileName() const
{
    const int index = owner ? owner->layerIndex(this) : 0;
    const QString number = index > 0 ? QString::number(index + 1) : QString();
    const QWidget* widget = ownerWidget();
    const QString name = widget ? widget->objectName() : QString();
    return QStringLiteral("prerendered") + number + QLatin1Char('_') + name + QStringLiteral(".png");
}

bool RenderData::writePrerenderedImage()
{
    QWidget* widget = ownerWidget();
    if (!prerender || !widget)
        return false;

    // Bring the widget's geometry up to date, from the window down.
    std::vector<QWidget*> chain;
    for (QWidget* w = widget; w; w = w->parentWidget())
        chain.push_back(w);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (QLayout* layout = (*it)->layout())
            layout->activate();
    }
    QCoreApplication::sendPostedEvents(nullptr, 0);

    const QSize size = area();
    if (size.width() < 1 || size.height() < 1)
        return false;
    kzPixmap image(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const kzPixmap frame = frameImage(0);
    // The image stands in for the layer's text when it is drawn, so the
    // text goes into it with the frame.
    if ((!frame.isNull() || !text.isEmpty()) && drawIntensity >= 1) {
        QPainter painter(&image);
        QPoint position = pixmapOffset;
        const kzPixmap withText = renderWithText(frame, text, position);
        drawWithEffects(&painter, withText, position);
    }

    const QString folder = formFolder + QStringLiteral("prerendered/");
    if (!QDir(folder).exists())
        QDir(formFolder).mkdir(QStringLiteral("prerendered"));
    return image.convertToFormat(QImage::Format_ARGB32).save(folder + prerenderedFileName(), "PNG", -1);
}
