// The toolkit's base widget: frames, value texts, target bindings, clicks.
#include "BindingRig.h"
#include "MemoryResources.h"
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/kzFrame.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ormel2test::BindingDsp;
using ormel2test::codedFrame;
using ormel2test::codedIndex;
using ormel2test::DspPtr;
using ormel2test::grabWidget;

// Drives a kzFrame through render data strings, values, targets and mouse presses, and judges it
// by its layers, its position and grabbed pictures. The fixture publishes generated images in
// memory: a strip of eight coded frames, from which the shown index can be read back, and a plain
// black one. The frame sits in an editor widget, on which a test can publish a Dispatcher for the
// frame to find. Repaint checks need a grab first, so that no earlier request is left pending.
QString layerString(const QString& entries)
{
    return QStringLiteral("#OBJECT#RenderData:") + entries;
}

class FrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The number is padded to four digits, giving coded0000 to coded0007; naming the first
        // file is enough for a layer to load all eight.
        for (int i = 0; i < 8; ++i)
            files.addImage(QStringLiteral("frame/coded%1.png").arg(i, 4, 10, QLatin1Char('0')), codedFrame(i, 30, 15));
        QImage black(30, 15, QImage::Format_ARGB32_Premultiplied);
        black.fill(qRgba(0, 0, 0, 255));
        files.addImage("frame/black.png", black);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its images.
        ASSERT_TRUE(files.publish());
        frame.resize(30, 15);
    }
    // The cache is shared and would carry pixmaps into the next test. Clearing it here, before the
    // members are destroyed, also releases them while the application still exists.
    void TearDown() override { RenderData::pixmapCache().clear(); }

    ormel2test::WithApplication application;
    ormel2test::MemoryResources files;
    // Declared before the frame, so that the frame dies first; otherwise the editor would try to
    // delete a child that is not on the heap.
    QWidget editor;
    kzFrame frame{&editor};
};

TEST_F(FrameTest, AValueShowsItsFrameOfTheStripUnclamped)
{
    frame.setRenderDataString(layerString("pixmapAnimation[QString]=frame/coded0000.png;"));
    ASSERT_EQ(frame.layer(0).frames.size(), 8u);
    struct Case {
        double value;
        int position;
    };
    // The value is scaled by the last index, 7, and rounded: 0.5 gives 3.5 and so 4, 0.49 gives
    // 3.43 and so 3, and 2.0 gives 14, past the strip's end. Not-a-number becomes 0.
    const Case cases[] = {
        {0.5, 4},
        {1.0, 7},
        {2.0, 14},
        {0.0, 0},
        {0.49, 3},
        // Far outside the strip, the position stays an int.
        {1e12, std::numeric_limits<int>::max()},
        {-1e12, std::numeric_limits<int>::min()},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        frame.setValue(c.value);
        EXPECT_EQ(frame.property("position").toInt(), c.position) << c.value;
    }
    // The last case left the frame at not-a-number, so a drawable value is set again before the
    // grab.
    frame.setValue(0.5);
    editor.show();
    EXPECT_EQ(codedIndex(grabWidget(&frame, "FrameOfValue")), 4);
}

TEST_F(FrameTest, AValueTextComesFromTheBoundParameter)
{
    DspPtr dsp{new BindingDsp};
    {
        Dispatcher dispatcher{dsp.get()};
        setDispatcherProperty(&editor, &dispatcher);
        frame.setRenderDataString(layerString("fakePixmap[bool]=1;text[QString]=%v;textColor[QColor]=0xff000000;"));
        kzFrame unbound(&editor);
        unbound.setRenderDataString(layerString("text[QString]=%v;"));

        frame.setProperty("target", "PLAIN");
        // The row has no type: a percentage of the stored value.
        EXPECT_EQ(frame.layer(0).text, QStringLiteral("75 %"));
        // The change is made on the DSP alone; the text follows through the binding.
        dsp->setParameter(BindingDsp::Plain, 0.5f);
        EXPECT_EQ(frame.layer(0).text, QStringLiteral("50 %"));
        unbound.setValue(0.5);
        EXPECT_EQ(unbound.layer(0).text, QStringLiteral("%v"));
        editor.show();
        grabWidget(&frame, "ValueText");

        // An empty target removes the binding, provided that a Dispatcher can still be found above
        // the frame.
        frame.setProperty("target", "");
        EXPECT_TRUE(dispatcher.connectionsOf(&frame).empty());
        frame.setProperty("target", "PLAIN");
        // Without a Dispatcher above it, a frame keeps what it has.
        setDispatcherProperty(&editor, nullptr);
        frame.setProperty("target", "FX1_KNOB1");
        EXPECT_EQ(dispatcher.findParameter(&frame).size(), 1u);
        EXPECT_EQ(dispatcher.findParameter(&frame)[0].index, BindingDsp::Plain);
        frame.setProperty("target", "");
    }
}

TEST_F(FrameTest, AnUnchangedPositionSchedulesNothing)
{
    frame.setRenderDataString(layerString("pixmapAnimation[QString]=frame/coded0000.png;"));
    editor.show();
    // Rendering first clears earlier requests, so a pending repaint below can come just from the
    // position calls.
    grabWidget(&frame, "Position");
    frame.setPosition(0);
    frame.setPositionWithoutValue(0);
    EXPECT_FALSE(isRepaintPending(&frame));
    frame.setPositionWithoutValue(3);
    EXPECT_TRUE(isRepaintPending(&frame));
    flushPendingRepaints();
    EXPECT_EQ(codedIndex(grabWidget(&frame, "Position")), 3);
}

TEST_F(FrameTest, RenderDataStatesSendTheChosenLayersString)
{
    // Gives each layer a different text, so that the strings sent can be told apart.
    for (int i = 0; i < kzFrame::kLayerCount; ++i)
        frame.layer(i).setText(QString::number(i));
    QStringList sent;
    QObject::connect(&frame, &kzFrame::sendRenderDataString, [&](const QString& s) { sent << s; });
    frame.sendRenderDataState(9);
    frame.sendRenderDataState(-3);
    frame.sendRenderDataState(true);
    frame.sendRenderDataState(false);
    // Numbers outside the layers are brought back into range: 9 sends render8Data and -3 sends
    // renderData. True and false act as 1 and 0.
    const QStringList expected = {frame.render8Data(), frame.renderData(), frame.render2Data(), frame.renderData()};
    EXPECT_EQ(sent, expected);
}

TEST_F(FrameTest, OnlyTheLeftButtonClicks)
{
    int clicks = 0;
    QObject::connect(&frame, &kzFrame::clicked, [&] { ++clicks; });
    for (const auto& [button, clicked] : {std::pair{Qt::RightButton, false}, {Qt::LeftButton, true}}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), button, button, Qt::NoModifier);
        // Starts out unaccepted, so the check below reads the widget's own answer.
        press.setAccepted(false);
        QCoreApplication::sendEvent(&frame, &press);
        EXPECT_EQ(press.isAccepted(), clicked);
    }
    // The click comes with the press; no release is sent here.
    EXPECT_EQ(clicks, 1);
}

TEST_F(FrameTest, LayerTextsFollowTheirIntensityAndPrerenderedImages)
{
    frame.setRenderDataString(layerString("pixmapAnimation[QString]=frame/black.png;"));
    editor.show();
    const QImage plain = grabWidget(&frame, "TextPlain");
    struct Case {
        const char* name;
        const char* entries;
        bool changes;
    };
    const Case cases[] = {
        {"TextTransparent", "text[QString]=Ag;drawIntensity[int]=0;", false},
        {"TextOpaque", "text[QString]=Ag;drawIntensity[int]=300;", true},
        {"TextPrerenderedMissing", "text[QString]=Ag;prerender[bool]=1;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kzFrame shown(&editor, "shown");
        // Same size as the frame behind the plain picture, since images of different sizes never
        // compare equal.
        shown.resize(30, 15);
        shown.setRenderDataString(layerString("pixmapAnimation[QString]=frame/black.png;"));
        shown.setRender2DataString(layerString(c.entries));
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        shown.show();
        EXPECT_EQ(grabWidget(&shown, c.name) != plain, c.changes);
    }
}

} // namespace
