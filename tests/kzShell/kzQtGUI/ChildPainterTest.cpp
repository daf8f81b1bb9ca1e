// Backing images over the ancestor's skin, and coalesced repaints.
#include "MemoryResources.h"
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/ChildPainter.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "platform/win/WindowMessages.h"

#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using ormel2test::grabWidget;

// Builds a render data string that sets nothing but the image path: painting/half.png becomes
// "#OBJECT#RenderData:pixmapAnimation[QString]=painting/half.png;".
QString layerString(const QString& path)
{
    return QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=") + path + QStringLiteral(";");
}

// red = column, green = row: a pixel names where it came from.
QImage placeImage(int width, int height)
{
    // Coordinates are stored in 8-bit channels, so width and height must stay at or below 256 for
    // a pixel to name one place; the skin used here is 60 by 40.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x, y, 0, 255));
    }
    return image;
}

// Transparent on the left half, opaque blue on the right.
QImage halfBlue(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < height; ++y) {
        // For a width of 8 the blue begins at column 4, so column 1 tests what shows through and
        // column 6 the child's own image.
        for (int x = width / 2; x < width; ++x)
            image.setPixel(x, y, qRgba(0, 0, 255, 255));
    }
    return image;
}

// A frame of a layer's strip: red = frame, blue = 10 + layer.
QImage layerFrame(int frame, int layer)
{
    QImage image(4, 3, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(frame, 0, 10 + layer, 255));
    return image;
}

// The count runs on across tests, so callers note it first and compare differences, not totals.
long repaintMessages()
{
    return platform::win::sentMessageCount(platform::win::registerWindowMessage("WM_QT_REPAINT"));
}

// Publishes the test images from memory and gives the top frame the coordinate image at its full
// size of 60 by 40. Wherever a child is transparent, the colour it shows is therefore the position
// in the top frame it was taken from.
class ChildPainting : public testing::Test {
protected:
    void SetUp() override
    {
        files.addImage("painting/place.png", placeImage(60, 40));
        files.addImage("painting/half.png", halfBlue(8, 6));
        // Three layers of five frames, with the frame number padded to four digits: frame 3 of
        // layer 1 is painting/layer1_0003.png.
        for (int layer = 0; layer < 3; ++layer) {
            for (int frame = 0; frame < 5; ++frame)
                files.addImage(QStringLiteral("painting/layer%1_%2.png").arg(layer).arg(frame, 4, 10, QLatin1Char('0')),
                    layerFrame(frame, layer));
        }
        ASSERT_TRUE(files.publish());
        top.setGeometry(0, 0, 60, 40);
        top.setRenderDataString(layerString("painting/place.png"));
    }
    // The cache is shared and would carry images into the next test. TearDown runs before the
    // fixture's members are destroyed, so it is emptied while the application still exists.
    void TearDown() override { RenderData::pixmapCache().clear(); }

    ormel2test::WithApplication application;
    ormel2test::MemoryResources files;
    kzFrame top;
};

TEST_F(ChildPainting, AChildInsideALaidOutContainerShowsItsAncestorsPixels)
{
    auto* container = new QWidget(&top);
    container->setGeometry(5, 5, 40, 30);
    // The child is not added to this layout, so the geometry set by hand below stays as it is.
    new QVBoxLayout(container);
    auto* child = new kzFrame(container);
    child->setGeometry(10, 10, 8, 6);
    child->setRenderDataString(layerString("painting/half.png"));
    top.show();

    // The top is grabbed first and the child alone afterwards; both the child's stored image and
    // its own grab must show the same skin pixels.
    const QImage whole = grabWidget(&top, "ChildThroughContainer");
    const QImage alone = grabWidget(child, "ChildThroughContainerAlone");
    // The child's transparent left half shows the skin at its place in
    // the ancestor: 5 + 10 to the right and down.
    for (const QImage* image : {static_cast<const QImage*>(&child->backingImage()), &alone}) {
        EXPECT_EQ(image->pixel(1, 2), qRgba(16, 17, 0, 255));
        EXPECT_EQ(image->pixel(6, 2), qRgba(0, 0, 255, 255));
    }
    // The same two child pixels seen from the top: 15 + 1 = 16 and 15 + 6 = 21 across, 15 + 2 = 17
    // down.
    EXPECT_EQ(whole.pixel(16, 17), qRgba(16, 17, 0, 255));
    EXPECT_EQ(whole.pixel(21, 17), qRgba(0, 0, 255, 255));
    // The search passes over the container, a plain QWidget, and stops at the frame that has the
    // skin.
    EXPECT_EQ(ChildPainter::findPaintingAncestor(child, nullptr, nullptr), &top);
}

TEST_F(ChildPainting, RequestsBeforeAFlushGiveOneUpdatePerWidgetAndOneMessagePerWindow)
{
    auto* a = new kzFrame(&top);
    auto* b = new kzFrame(&top);
    a->setGeometry(0, 0, 10, 10);
    b->setGeometry(20, 0, 10, 10);
    // A new widget is marked: its requests wait for its first render.
    EXPECT_TRUE(a->repaintMarked());
    a->scheduleRepaint();
    EXPECT_FALSE(isRepaintPending(a));
    top.show();
    grabWidget(&top, "Coalescing");
    // The first render takes the mark off. If it were still set, the requests below would not be
    // queued and the counts would mean nothing.
    ASSERT_FALSE(a->repaintMarked());

    const long messages = repaintMessages();
    for (int i = 0; i < 2; ++i) {
        a->scheduleRepaint();
        b->scheduleRepaint();
    }
    // Four requests for two widgets leave two entries, because a widget already waiting is not
    // added again.
    EXPECT_EQ(pendingRepaintCount(), 2);
    EXPECT_EQ(flushPendingRepaints(), 2);
    // Both widgets are in the same window, so one message serves the two updates.
    EXPECT_EQ(repaintMessages(), messages + 1);
    EXPECT_EQ(pendingRepaintCount(), 0);

    // The parent's request reaches the children it holds.
    grabWidget(&top, "Coalescing");
    top.scheduleRepaint();
    top.scheduleRepaint();
    // The top and its children a and b make three entries; the second request adds none.
    EXPECT_EQ(pendingRepaintCount(), 3);
    EXPECT_EQ(flushPendingRepaints(), 3);
    EXPECT_EQ(repaintMessages(), messages + 2);
}

TEST_F(ChildPainting, AHiddenWidgetIsMarkedButNotQueued)
{
    auto* a = new kzFrame(&top);
    a->setGeometry(0, 0, 10, 10);
    top.show();
    grabWidget(&top, "Hidden");
    a->hide();
    a->scheduleRepaint();
    EXPECT_TRUE(a->repaintMarked());
    EXPECT_FALSE(isRepaintPending(a));
    // The count is taken while the widget is hidden, so the single render after show is the one
    // the mark was kept for.
    const int renders = a->renderCount();
    a->show();
    grabWidget(&top, "Hidden");
    EXPECT_EQ(a->renderCount(), renders + 1);
}

TEST_F(ChildPainting, MovingAChildRendersOnlyThatChild)
{
    auto* a = new kzFrame(&top);
    auto* b = new kzFrame(&top);
    auto* container = new QWidget(&top);
    new QVBoxLayout(container);
    auto* c = new kzFrame(container);
    a->setGeometry(0, 0, 10, 10);
    b->setGeometry(20, 0, 10, 10);
    container->setGeometry(30, 20, 20, 15);
    c->setGeometry(2, 2, 8, 6);
    // The left half of this image is transparent, so the rendered result depends on where a frame
    // lies on the skin.
    for (kzFrame* frame : {a, b, c})
        frame->setRenderDataString(layerString("painting/half.png"));
    top.show();
    grabWidget(&top, "Moving");
    const std::vector<kzFrame*> frames = {&top, a, b, c};
    // Copies the counts in the order of frames: index 0 is the top, 1 is a, 2 is b and 3 is c.
    // Comparing whole lists also catches a render of a widget that should have stayed untouched.
    auto renders = [&] {
        std::vector<int> counts;
        for (kzFrame* frame : frames)
            counts.push_back(frame->renderCount());
        return counts;
    };
    std::vector<int> expected = renders();

    a->move(3, 4);
    grabWidget(&top, "Moving");
    ++expected[1];
    EXPECT_EQ(renders(), expected);
    // Pixel (1, 1) of a frame at (3, 4) lies at (4, 5) on the skin.
    EXPECT_EQ(a->backingImage().pixel(1, 1), qRgba(4, 5, 0, 255));

    // c is not told of its container's move; its new place on the skin is
    // seen at its next paint.
    container->move(31, 22);
    grabWidget(&top, "Moving");
    // The expected list carries on from the first move, so a, b and the top must not have rendered
    // again. In c, pixel (1, 1) adds to its offset (2, 2), which gives the 3 in the sums below.
    ++expected[3];
    EXPECT_EQ(renders(), expected);
    EXPECT_EQ(c->backingImage().pixel(1, 1), qRgba(31 + 3, 22 + 3, 0, 255));
}

TEST_F(ChildPainting, TheLayerPassDrawsFromTheHighestLayerDown)
{
    class Painter : public ormel2test::CountingPainter {
    public:
        using CountingPainter::CountingPainter;
    };
    QWidget widget;
    widget.resize(4, 3);
    Painter painter(&widget);
    for (int layer = 0; layer < 3; ++layer)
        painter.layer(layer).setPixmapAnimation(QStringLiteral("painting/layer%1_0000.png").arg(layer));
    ASSERT_EQ(painter.layer(0).frames.size(), 5u);

    struct Case {
        const char* what;
        int firstLayer;
        unsigned skipMask;
        int automationLayer;
        int automation;
        QRgb shown; // 0: nothing drawn
    };
    // Layer 0 is drawn last and so covers the others; blue minus 10 names the layer that ended on
    // top. Mask 0x03 skips layers 0 and 1 and leaves layer 2. automationLayer counts from 1, so 3
    // means layer 2: with automation -1 it is hidden, with 4 it shows frame 4 in place of the
    // frame 2 passed in. When automationLayer is 1, layer 2 is not affected and keeps frame 2.
    const Case cases[] = {
        {"all layers", 0, 0, 0, -1, qRgba(2, 0, 10, 255)},
        {"from layer 8", 8, 0, 0, -1, 0},
        {"layer 0 skipped", 0, 0x01, 0, -1, qRgba(2, 0, 11, 255)},
        {"hidden automation layer", 0, 0x03, 3, -1, 0},
        {"automation frame", 0, 0x03, 3, 4, qRgba(4, 0, 12, 255)},
        {"automation on another layer", 0, 0x03, 1, -1, qRgba(2, 0, 12, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        painter.automationLayer = c.automationLayer;
        painter.automation = c.automation;
        QImage image(4, 3, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.drawLayers(&p, 2, c.firstLayer, c.skipMask);
        p.end();
        EXPECT_EQ(image.pixel(1, 1), c.shown);
    }

    // The value runs over the frame indices 0 to 4: 0.5 * 4 = 2 and 1.0 * 4 = 4. Blue 11 confirms
    // that layer 1 was drawn.
    for (const auto& [value, frame] : {std::pair{0.5, 2}, {1.0, 4}, {0.0, 0}}) {
        QImage image(4, 3, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        EXPECT_TRUE(painter.drawLayerAtValue(&p, value, 1));
        p.end();
        EXPECT_EQ(image.pixel(1, 1), qRgba(frame, 0, 11, 255)) << value;
    }
}

} // namespace
