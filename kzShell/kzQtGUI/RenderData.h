#pragma once

#include "kzShell/kzQtGUI/StringifyData.h"
#include "kzShell/kzQtGUI/kzPixmap.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <boost/container/flat_map.hpp>

#include <vector>

class ChildPainter;
class QPainter;
class QWidget;

// One render layer of a skinned widget: the frames of its picture strip and
// how one of them is drawn (nine-slice scaling, tint, alignment, shadow, draw
// mode, intensity, text). A layer is configured by its property string, for
// example "#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/FooterFrame.png;".
class RenderData : public StringifyData {
public:
    enum RenderMode { Normal = 0, Hardlight = 1, Subtract = 2, AboveText = 3 };
    enum Alignment {
        TopLeft = 0,
        TopCenter = 1,
        TopRight = 2,
        CenterLeft = 3,
        Center = 4,
        CenterRight = 5,
        BottomLeft = 6,
        BottomCenter = 7,
        BottomRight = 8,
    };
    static constexpr int kFullIntensity = 256;

    // Loaded images by the path a layer names them with, shared by every
    // layer of every editor in the process. It only grows, until CLEARCACHE.
    using PixmapCache = boost::container::flat_map<QString, kzPixmap>;
    static PixmapCache& pixmapCache();

    explicit RenderData(ChildPainter* owner = nullptr);
    ~RenderData() override;
    RenderData(const RenderData&) = delete;
    RenderData& operator=(const RenderData&) = delete;

    // Property strings.
    QString className() const override;
    QString toString() const override;
    // Reads the string, then asks the owner to repaint whatever it held.
    int fromString(const QString& text, bool withHeader) override;
    bool setProperty(const QString& name, const QString& type, QTextStream& value) override;
    // "FormFolder": where PRERENDER writes.
    bool info(const QString& name, const QString& type, QTextStream& value) override;
    // "PRERENDER" writes the layer's prerendered image, "CLEARCACHE" empties
    // the frame cache.
    bool command(const QString& word) override;
    // Every key with its current value, header included.
    QString writeProperties() const;
    void setText(const QString& newText);
    static int alignmentFromString(const QString& name);
    static QString alignmentToString(int alignment);

    // Frames. A path whose file name holds a run of zeros names a numbered
    // sequence ("png/SoftDial/softdial0000.png" .. softdial0064.png), which
    // ends at the first missing number; any other path names one image.
    void setPixmapAnimation(const QString& path);
    // "prerendered" + N + "_" + the owner widget's name + ".png", N empty for
    // the first layer, else the layer's index + 1.
    QString prerenderedFileName() const;
    // Draws frame 0 with the layer's text into an image of the owner's size and
    // saves it as formFolder/prerendered/<prerenderedFileName>. Only for a
    // layer with prerender set; false when nothing was written.
    bool writePrerenderedImage();

    // Drawing.
    // The owner widget's size, (-1, -1) without one.
    QSize area() const;
    // The fake image for fakePixmap, else the frame at index (clamped to the
    // last frame; null for a negative index or no frames).
    kzPixmap frameImage(int index);
    // Scales and aligns the frame to the owner's area, then drawWithEffects.
    void draw(QPainter* painter, const kzPixmap& frame, QPoint position) const;
    // Draws an already scaled image with its shadow, draw mode and intensity.
    void drawWithEffects(QPainter* painter, const kzPixmap& image, QPoint topLeft) const;
    // Nine-slice scaling by the bump margins, then the colour tint.
    kzPixmap bumpScale(const kzPixmap& frame, int width, int height) const;
    kzPixmap scaleAndAlign(const kzPixmap& frame, QPoint& position, QSize areaSize) const;
    // scaleAndAlign to the owner's area with the text drawn in, in textColor
    // at the coverage of its glyphs.
    kzPixmap renderWithText(const kzPixmap& frame, const QString& layerText, QPoint& position) const;
    static QPoint alignmentOffset(QSize image, QSize areaSize, int alignment);
    static Qt::Alignment qtAlignment(int alignment);

    // The layer's fields, with the keys that set them.
    std::vector<kzPixmap> frames;
    QString pixmapAnimation;
    kzPixmap fakeImage;
    bool fakePixmap = false;
    bool transparentFakePixmap = false;
    bool prerender = false;
    kzPixmap prerenderedImage;
    QPoint pixmapOffset{0, 0};
    QPoint shadowOffset{0, 0};
    int shadowBlur = 0;
    int shadowIntensity = 0;
    int drawIntensity = kFullIntensity;
    RenderMode drawMode = Normal;
    int pixmapAlignment = TopLeft;
    int textAlignment = TopLeft;
    QString text;
    QPoint textOffset{0, 0};
    QColor shadowColor = QColor::fromRgba(0xff000000u);
    QColor textColor = QColor::fromRgba(0xffffffffu);
    QColor colorTL = QColor::fromRgba(0xff000000u);
    QColor colorBR = QColor::fromRgba(0xffffffffu);
    int colorIntensity = 0;
    int gradientAngle = 0;
    int bumpLeft = -1;
    int bumpTop = -1;
    int bumpRight = -1;
    int bumpBottom = -1;
    int bumpClipMode = 0;
    QSize bumpShrink{0, 0};
    ChildPainter* owner;
    QString formFolder;

private:
    QWidget* ownerWidget() const;
    void requestRepaint() const;
    void loadFrames();
    void loadPrerenderedImage();
    kzPixmap nineSlice(const kzPixmap& frame, int width, int height) const;
};
