/*
 * Checks how a layer turns an image path into frames, shares them through the cache, and reads and
 * writes its prerendered image. The fixture publishes images whose pixels carry a number, so a
 * test can tell from a loaded frame which file it came from. Paths mostly reach the layer inside a
 * property string, and the numbers of the resulting frames are compared with the expected ones.
 * The frame cache is static and outlives a test, so it is emptied before and after each one.
 */
#include "MemoryResources.h"
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/RenderData.h"
#include "tools/common/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ormel2test::codedFrame;
using ormel2test::codedIndex;
using ormel2test::CountingPainter;

// Numbers are padded with zeros to the given width, and each image is coded with its own number. A
// width of 2 and a count of 4 give the endings 00.png to 03.png. The caller still has to publish
// the images.
void addStrip(ormel2test::MemoryResources& files, const QString& stem, int digits, int count, int first = 0)
{
    for (int i = first; i < first + count; ++i)
        files.addImage(stem + QString::number(i).rightJustified(digits, '0') + ".png", codedFrame(i));
}

// Coded strips and single images under ":/coded/", an empty frame cache,
// and a widget whose first layer loads them.
class FrameLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A cached entry from an earlier test could otherwise answer for a path of the same name.
        RenderData::pixmapCache().clear();
        addStrip(files, "coded/knob/dial", 4, 65);
        addStrip(files, "coded/Off/Button", 4, 7);
        files.addImage("coded/one/Button0001.png", codedFrame(1));
        files.addImage("coded/two/Button0001.png", codedFrame(1));
        // In Button0001 the three zeros count and the last 1 stays fixed, so 000 and 001 give
        // Button0001 and Button0011. Button0021 is not there and ends the sequence.
        files.addImage("coded/two/Button0011.png", codedFrame(11));
        addStrip(files, "coded/led/AutoLEDsmall", 2, 4);
        files.addImage("coded/plain/FaderHandle.png", codedFrame(3));
        addStrip(files, "coded/pc%s%n/strip", 2, 3);
        addStrip(files, "coded/x00/y", 4, 3);
        files.addImage("coded/pct%d.png", codedFrame(9));
        files.addImage("prerendered_resetButton.png", codedFrame(5));
        files.addImage("prerendered9_resetButton.png", codedFrame(9));
        ASSERT_TRUE(files.publish());
        // The object name becomes part of the prerendered file name, so it has to match the two
        // files added above.
        widget.setObjectName("resetButton");
    }
    void TearDown() override { RenderData::pixmapCache().clear(); }

    // The path goes into the string unescaped, so it must not hold a ';', which would end the
    // value early.
    int load(const QString& path)
    {
        layer.fromString("#OBJECT#RenderData:pixmapAnimation[QString]=" + path + ";", true);
        return static_cast<int>(layer.frames.size());
    }

    ormel2test::MemoryResources files;
    // Members are built in the order they stand and destroyed in reverse. Qt needs an application
    // before the first QWidget, the painter takes the widget's address, and the layer refers into
    // the painter.
    ormel2test::WithApplication application;
    QWidget widget;
    CountingPainter painter{&widget};
    RenderData& layer = painter.layer(0);
};

TEST_F(FrameLoading, ASixtyFiveFrameStripLoadsEveryFrameInOrder)
{
    ASSERT_EQ(load("coded/knob/dial0000.png"), 65);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(codedIndex(layer.frames[static_cast<std::size_t>(i)]), i);
    RenderData::PixmapCache& cache = RenderData::pixmapCache();
    EXPECT_EQ(cache.size(), 65u);
    EXPECT_EQ(cache.count("coded/knob/dial0064.png"), 1u);
    // The first number without a file ends the strip and leaves no entry behind.
    EXPECT_EQ(cache.count("coded/knob/dial0065.png"), 0u);
    EXPECT_EQ(layer.frames[0].format(), QImage::Format_ARGB32_Premultiplied);

    // The embedded skin's knob strips are as long; the main frame's
    // background image is not among its images, so that layer stays empty.
    EXPECT_EQ(load("png/SoftDial/softdial0000.png"), 65);
    EXPECT_EQ(load("png/OrmelDialBIG/OrmelDial0000.png"), 65);
    EXPECT_EQ(load("png/visualized.png"), 0);
}

TEST_F(FrameLoading, NumberedAndSinglePaths)
{
    struct Case {
        const char* path;
        std::vector<int> frames;
    };
    const Case cases[] = {
        {"coded/Off/Button0000.png", {0, 1, 2, 3, 4, 5, 6}},
        // "0001" numbers by its three zeros: Button0001, then Button0011.
        {"coded/one/Button0001.png", {1}},
        {"coded/two/Button0001.png", {1, 11}},
        {"coded/led/AutoLEDsmall00.png", {0, 1, 2, 3}},
        {"coded/plain/FaderHandle.png", {3}},
        {"coded/missing/none0000.png", {}},
        {"coded/missing/single.png", {}},
        // A '%' or a further run of zeros is part of the name, never a format.
        {"coded/pc%s%n/strip00.png", {0, 1, 2}},
        {"coded/x00/y0000.png", {0, 1, 2}},
        {"coded/pct%d.png", {9}},
    };
    // Every case loads into the same layer, so the empty results also show that a path without a
    // file drops the frames of the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        load(c.path);
        std::vector<int> loaded;
        for (const kzPixmap& frame : layer.frames)
            loaded.push_back(codedIndex(frame));
        EXPECT_EQ(loaded, c.frames);
    }
    // Missing files are not cached.
    EXPECT_EQ(RenderData::pixmapCache().count("coded/missing/none0000.png"), 0u);
    EXPECT_EQ(RenderData::pixmapCache().count("coded/missing/single.png"), 0u);
}

TEST_F(FrameLoading, TheSamePathAgainDoesNothing)
{
    load("coded/plain/FaderHandle.png");
    // Counted after the load, because reading a string asks for a repaint of its own.
    const int repaints = painter.repaints;
    layer.setPixmapAnimation("coded/plain/FaderHandle.png");
    EXPECT_EQ(painter.repaints, repaints);
    EXPECT_EQ(layer.frames.size(), 1u);

    // An empty path differs from the one held, so it drops the frames and repaints once.
    layer.setPixmapAnimation(QString());
    EXPECT_TRUE(layer.frames.empty());
    EXPECT_EQ(painter.repaints, repaints + 1);
}

TEST_F(FrameLoading, LayersSharingAPathShareTheCachedImage)
{
    load("coded/knob/dial0000.png");
    QWidget other;
    CountingPainter otherPainter(&other);
    RenderData& second = otherPainter.layer(3);
    second.setPixmapAnimation("coded/knob/dial0000.png");
    ASSERT_EQ(second.frames.size(), 65u);
    // Equal addresses mean shared pixels rather than equal copies. constBits() is used because
    // bits() would detach a shared QImage.
    for (std::size_t i = 0; i < 65; ++i)
        EXPECT_EQ(second.frames[i].constBits(), layer.frames[i].constBits());

    // Emptying the cache leaves what the layers show.
    const uchar* bits = layer.frames[10].constBits();
    // The command is sent to one layer but empties the cache for all of them. The frames survive
    // because each layer holds its own reference to the image data.
    layer.fromString("#COMMAND:CLEARCACHE;", true);
    EXPECT_TRUE(RenderData::pixmapCache().empty());
    EXPECT_EQ(layer.frames[10].constBits(), bits);
    EXPECT_EQ(codedIndex(second.frames[10]), 10);
}

// A button's painting part with two further layers, numbered 8 and 9.
class ButtonPainter : public CountingPainter {
public:
    using CountingPainter::CountingPainter;
    // Layers are told apart by address, and those of the base class are left to it. The index
    // decides the prerendered file name, so two layers with the same index would share one file.
    int layerIndex(const RenderData* l) const override
    {
        if (l == &onLayer)
            return 8;
        if (l == &hoverLayer)
            return 9;
        return CountingPainter::layerIndex(l);
    }
    RenderData onLayer{this};
    RenderData hoverLayer{this};
};

// The number in the name is the layer index plus one, and index 0 has none. Index 7 gives
// prerendered8, and onLayer with index 8 gives prerendered9.
TEST_F(FrameLoading, PrerenderedImagesAreNamedByWidgetAndLayer)
{
    ButtonPainter button(&widget);
    EXPECT_EQ(button.layer(0).prerenderedFileName(), "prerendered_resetButton.png");
    EXPECT_EQ(button.layer(1).prerenderedFileName(), "prerendered2_resetButton.png");
    EXPECT_EQ(button.layer(7).prerenderedFileName(), "prerendered8_resetButton.png");
    EXPECT_EQ(button.onLayer.prerenderedFileName(), "prerendered9_resetButton.png");
    EXPECT_EQ(button.hoverLayer.prerenderedFileName(), "prerendered10_resetButton.png");

    // The order matters: with prerender first, the path would be stored without loading its frame,
    // and the frame count below would be 0.
    const QString string = "#OBJECT#RenderData:pixmapAnimation[QString]=coded/plain/FaderHandle.png;prerender[bool]=1;";
    button.layer(0).fromString(string, true);
    EXPECT_EQ(codedIndex(button.layer(0).prerenderedImage), 5);
    EXPECT_EQ(button.layer(0).frames.size(), 1u);
    button.onLayer.fromString(string, true);
    EXPECT_EQ(codedIndex(button.onLayer.prerenderedImage), 9);

    // A missing prerendered image is cached as a null image.
    button.layer(2).fromString(string, true);
    EXPECT_TRUE(button.layer(2).prerenderedImage.isNull());
    // The key is present although no such file was published. The load below meets this entry, so
    // finding a key is not enough: a null image must still count as no frame.
    const auto cached = RenderData::pixmapCache().find("prerendered3_resetButton.png");
    ASSERT_NE(cached, RenderData::pixmapCache().end());
    EXPECT_TRUE(cached->second.isNull());
    // A sequence never takes it as a frame.
    EXPECT_EQ(load("prerendered3_resetButton.png"), 0);
}

TEST_F(FrameLoading, PrerenderWritesTheLayerWithItsText)
{
    ormel2test::TempDir dir;
    QWidget box;
    box.resize(51, 24);
    box.setObjectName("saveButton");
    CountingPainter boxPainter(&box);
    RenderData& face = boxPainter.layer(0);
    // The folder has to be known before the command runs, since the image is written below it. The
    // test makes no "prerendered" folder itself.
    face.fromString(QStringLiteral("#INFO:FormFolder[QString]=") + QString::fromStdString(dir.path()) + ";", true);
    face.fromString("#OBJECT#RenderData:pixmapAnimation[QString]=coded/plain/FaderHandle.png;text[QString]=Save;"
                    "textAlignment[Alignment]=BottomRight;textColor[QColor]=0xffffffff;prerender[bool]=1;",
        true);
    face.fromString("#COMMAND:PRERENDER;", true);

    const QString file = QString::fromStdString(dir.path()) + "/prerendered/prerendered_saveButton.png";
    const QImage written(file);
    ASSERT_FALSE(written.isNull()) << file.toStdString();
    EXPECT_EQ(written.size(), QSize(51, 24));
    EXPECT_EQ(written.format(), QImage::Format_ARGB32);
    // The frame at the top left, the text at the bottom right, nothing between.
    EXPECT_EQ(written.pixel(1, 1), codedFrame(3).pixel(0, 0));
    EXPECT_EQ(qAlpha(written.pixel(0, 23)), 0);
    int textPixels = 0;
    // Counts the inked pixels in the lower right part, columns 25 to 50 and rows 12 to 23. A low
    // threshold is used because the exact shapes depend on the font.
    for (int y = 12; y < 24; ++y) {
        for (int x = 25; x < 51; ++x)
            textPixels += qAlpha(written.pixel(x, y)) > 0;
    }
    EXPECT_GT(textPixels, 10);

    // Only a layer with prerender set writes.
    box.setObjectName("plainButton");
    // The folder is held by each layer, so it is set again here. Otherwise the missing file could
    // be due to the missing folder and not to the prerender flag.
    RenderData& plain = boxPainter.layer(1);
    plain.fromString(QStringLiteral("#INFO:FormFolder[QString]=") + QString::fromStdString(dir.path()) + ";", true);
    plain.fromString("#OBJECT#RenderData:pixmapAnimation[QString]=coded/plain/FaderHandle.png;", true);
    plain.fromString("#COMMAND:PRERENDER;", true);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.path()) + "/prerendered/prerendered2_plainButton.png"));
}

} // namespace
