// Push buttons: the value shown as the checked state, what presses, holds
// and wheel turns send, the looks of the states and the animation that
// steps from the idle tick.
#include "BindingRig.h"
#include "MemoryResources.h"
#include "SkinTestSupport.h"
#include "WidgetEvents.h"

#include "kzShell/kzQtGUI/kzPushButton.h"

#include <QCoreApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ormel2test::codedFrame;
using ormel2test::codedIndex;
using ormel2test::grabWidget;
using ormel2test::press;
using ormel2test::release;
using ormel2test::wheel;

constexpr int kOffFrames = 7;
// Frame codes of the single-image layers.
constexpr int kOnCode = 100;
constexpr int kDisabledCode = 110;
constexpr int kMiddleCode = 120;

QString layerString(const QString& entries)
{
    return QStringLiteral("#OBJECT#RenderData:") + entries;
}

QString strip(const char* path)
{
    return layerString(QStringLiteral("pixmapAnimation[QString]=") + QLatin1String(path) + QLatin1Char(';'));
}

// What the editor's idle tick does: deliver Qt's posted events once.
void idleTick()
{
    QCoreApplication::sendPostedEvents();
}

// The application's first delivery sends the posted window requests itself,
// which lets a step posted during it run at once; past it, one tick delivers
// one step.
void passFirstDelivery()
{
    QObject receiver;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
}

class PushButtonTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < kOffFrames; ++i)
            files.addImage(QStringLiteral("button/off%1.png").arg(i, 4, 10, QLatin1Char('0')), codedFrame(i, 20, 10));
        files.addImage("button/on.png", codedFrame(kOnCode, 20, 10));
        files.addImage("button/disabled.png", codedFrame(kDisabledCode, 20, 10));
        files.addImage("button/middle.png", codedFrame(kMiddleCode, 20, 10));
        ASSERT_TRUE(files.publish());
        editor.resize(100, 100);
        button.setGeometry(0, 0, 20, 10);
        button.setCheckable(true);
        button.setRenderOffDataString(strip("button/off0000.png"));
        QObject::connect(&button, &kzPushButton::valueChanged, [this](double v) { sent.push_back(v); });
        QObject::connect(&button, &QAbstractButton::toggled, [this](bool) { ++toggles; });
    }
    void TearDown() override { RenderData::pixmapCache().clear(); }

    int shownFrame(const char* name) { return codedIndex(grabWidget(&button, QString::fromLatin1(name))); }

    ormel2test::WithApplication application;
    ormel2test::MemoryResources files;
    QWidget editor;
    kzPushButton button{&editor};
    std::vector<double> sent;
    int toggles = 0;
};

TEST_F(PushButtonTest, AValueChecksTheButtonSilently)
{
    struct Case {
        double value;
        bool checked;
    };
    for (const Case& c : {Case{0.5, true}, Case{0.4999, false}, Case{1.0, true}, Case{0.0, false}}) {
        button.setValue(c.value);
        EXPECT_EQ(button.isChecked(), c.checked) << c.value;
        EXPECT_EQ(button.property("value").toDouble(), c.checked ? 1.0 : 0.0);
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(toggles, 0);

    // The offset counts only while the corona is on; setValueOffset itself
    // always shows the offset value.
    button.setValue(0.3);
    button.setValueOffset(0.25);
    EXPECT_TRUE(button.isChecked());
    button.setValue(0.3);
    EXPECT_FALSE(button.isChecked());
    button.setEnableOffsetCorona(true);
    button.setValue(0.3);
    EXPECT_TRUE(button.isChecked());
    EXPECT_TRUE(sent.empty());
}

TEST_F(PushButtonTest, ATriStateButtonShowsItsMiddleLookUnchecked)
{
    button.setRender2DataString(strip("button/middle.png"));
    button.setRenderOnDataString(strip("button/on.png"));
    button.setTriStateLayer(2);
    editor.show();
    struct Case {
        double value;
        int state;
        bool checked;
        int frame;
    };
    const Case cases[] = {
        {0.5, 1, false, kMiddleCode},
        {0.7, 2, true, kOnCode},
        {0.3333, 0, false, 0},
        {0.34, 1, false, kMiddleCode},
        {0.0, 0, false, 0},
    };
    for (const Case& c : cases) {
        button.setValue(c.value);
        EXPECT_EQ(button.triState(), c.state) << c.value;
        EXPECT_EQ(button.isChecked(), c.checked) << c.value;
        EXPECT_EQ(shownFrame("TriState"), c.frame) << c.value;
    }
    // Clicks cycle off, middle, on.
    for (const double expected : {0.5, 1.0, 0.0, 0.5}) {
        press(&button, QPointF(5, 5));
        release(&button, QPointF(5, 5));
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), expected);
    }
    EXPECT_FALSE(button.isChecked());
}

TEST_F(PushButtonTest, ChangeModesDecideWhatPressAndReleaseSend)
{
    button.setParamChangeMode(kzPushButton::Hold);
    press(&button, QPointF(5, 5));
    EXPECT_EQ(sent, std::vector<double>{1.0});
    release(&button, QPointF(5, 5));
    EXPECT_EQ(sent, (std::vector<double>{1.0, 0.0}));
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(toggles, 0);

    sent.clear();
    button.setParamChangeMode(kzPushButton::OneShot);
    press(&button, QPointF(5, 5));
    release(&button, QPointF(5, 5));
    // The release sends 1, then the click's own toggle.
    EXPECT_EQ(sent, (std::vector<double>{1.0, 1.0}));
    EXPECT_TRUE(button.isChecked());

    sent.clear();
    button.setParamChangeMode(kzPushButton::None);
    press(&button, QPointF(5, 5));
    release(&button, QPointF(5, 5));
    EXPECT_EQ(sent, std::vector<double>{0.0});
}

TEST_F(PushButtonTest, TheWheelSwitchesOnTheThirdNotchOfOneDirection)
{
    // Without useWheel the turn goes on to the parent.
    EXPECT_FALSE(wheel(&button, -120));
    button.setUseWheel(true);
    EXPECT_TRUE(wheel(&button, -120));
    wheel(&button, -120);
    EXPECT_TRUE(sent.empty());
    wheel(&button, -120);
    EXPECT_EQ(sent, std::vector<double>{1.0});
    // The wheel never checks the button: the parameter's answer does.
    EXPECT_FALSE(button.isChecked());
    button.setValue(1.0);

    sent.clear();
    wheel(&button, -120);
    wheel(&button, -120);
    // Two notches back undo those two, three more switch off.
    for (int i = 0; i < 4; ++i)
        wheel(&button, 120);
    EXPECT_TRUE(sent.empty());
    wheel(&button, 120);
    EXPECT_EQ(sent, std::vector<double>{0.0});
}

TEST_F(PushButtonTest, StateLooksFallBackOnTheOffStrip)
{
    editor.show();
    EXPECT_EQ(shownFrame("StateOff"), 0);
    // An empty On layer shows the off strip's last frame, every time.
    for (int i = 0; i < 3; ++i) {
        button.setValue(1.0);
        EXPECT_EQ(shownFrame("StateOnFallback"), kOffFrames - 1) << i;
        button.setValue(0.0);
        EXPECT_EQ(shownFrame("StateOffAgain"), 0) << i;
    }
    button.setEnabled(false);
    EXPECT_EQ(shownFrame("StateDisabledFallback"), kOffFrames - 1);
    button.setRenderDisabledDataString(strip("button/disabled.png"));
    EXPECT_EQ(shownFrame("StateDisabled"), kDisabledCode);
    button.setEnabled(true);
    button.setRenderOnDataString(strip("button/on.png"));
    button.setValue(1.0);
    EXPECT_EQ(shownFrame("StateOn"), kOnCode);
}

TEST_F(PushButtonTest, TheAnimationStepsOnceForEveryIdleTick)
{
    passFirstDelivery();
    button.setAnimationSpeed(10);
    editor.show();
    EXPECT_EQ(shownFrame("AnimationStart"), 0);
    EXPECT_FALSE(button.animationRunning());
    button.setValue(1.0);
    // Seven ticks walk the off strip's seven frames, then it rests on.
    std::vector<int> walked;
    for (int tick = 0; tick < kOffFrames; ++tick) {
        walked.push_back(shownFrame("AnimationOn"));
        EXPECT_TRUE(button.animationRunning()) << tick;
        idleTick();
    }
    EXPECT_EQ(walked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(button.animatedOn());
    EXPECT_EQ(shownFrame("AnimationRest"), kOffFrames - 1);
    EXPECT_FALSE(button.animationRunning());
    // No further steps are waiting.
    const int frame = button.animationFrame();
    idleTick();
    EXPECT_EQ(button.animationFrame(), frame);

    // Without an On strip the off strip plays backwards to turn off.
    button.setValue(0.0);
    walked.clear();
    while (button.animatedOn() && walked.size() < 20) {
        walked.push_back(shownFrame("AnimationOff"));
        idleTick();
    }
    EXPECT_EQ(walked, (std::vector<int>{6, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(shownFrame("AnimationOffRest"), 0);
}

TEST_F(PushButtonTest, OverlappingButtonsArePaintedIntoEachOther)
{
    kzPushButton over(&editor);
    over.setGeometry(10, 0, 20, 10);
    over.setRenderOffDataString(strip("button/on.png"));
    kzPushButton apart(&editor);
    apart.setGeometry(50, 50, 20, 10);
    editor.show();
    const QImage image = grabWidget(&button, "Overlapping");
    // The later sibling lies on top of the right half.
    EXPECT_EQ(qRed(image.pixel(2, 2)), 0);
    EXPECT_EQ(qRed(image.pixel(15, 2)), kOnCode);
    const auto overlapping = ChildPainterButton::overlappingButtons(&button);
    ASSERT_EQ(overlapping.size(), 2u);
    EXPECT_EQ(overlapping[0], static_cast<ChildPainterButton*>(&button));
    EXPECT_EQ(overlapping[1], static_cast<ChildPainterButton*>(&over));
}

TEST_F(PushButtonTest, DragAndDropAndTheMenuAreReported)
{
    int drops = 0;
    QObject::connect(&button, &kzPushButton::dragAndDropEvent, [&](QEvent*) { ++drops; });
    // Qt hands drag events only to widgets that take drops.
    button.setAcceptDrops(true);
    QMimeData data;
    QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(QCoreApplication::sendEvent(&button, &enter));
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(3, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(QCoreApplication::sendEvent(&button, &drop));
    EXPECT_EQ(drops, 2);
    std::vector<QPoint> menus;
    QObject::connect(&button, &kzPushButton::contextMenuRequested, [&](QPoint p) { menus.push_back(p); });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 4));
    QCoreApplication::sendEvent(&button, &menu);
    EXPECT_EQ(menus, std::vector<QPoint>{button.mapToGlobal(QPoint(3, 4))});
}

} // namespace
