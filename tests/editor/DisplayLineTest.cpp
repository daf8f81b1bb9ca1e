// The display line: texts only while active, the parameter just moved with
// its host-level row, the hold, the fade and the hiding.

#include "EditorRig.h"

#include "editor/MultiPurposeDisplay.h"
#include "editor/Ormel2GUI.h"
#include "kivPlugin/Router.h"
#include "kzShell/kzQtGUI/ChildPainter.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzPushButton.h"
#include "parameters/kzParameterType.h"

#include "support/ScopedApplication.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Index of part A's level, used below both for the router and for the dispatcher's signal.
constexpr int kPartALevel = 13;

// A display line on a shown frame, active, hiding itself, with what it says.
class DisplayLine : public testing::Test {
protected:
    // The frame has to be shown, because isVisible() on a child is false while its parent is
    // hidden. The signal is connected last, so said starts empty and holds what the test bodies
    // cause.
    DisplayLine()
    {
        frame.resize(300, 40);
        display.setGeometry(10, 10, 193, 20);
        display.setActive(true);
        display.setAutoHide(true);
        frame.show();
        QObject::connect(&display, &MultiPurposeDisplay::showingInfoText, [this](bool on) { said.push_back(on); });
    }

    void click()
    {
        // Sent straight to the widget, so the handler has run when click() returns and no event
        // loop is needed.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&display, &press);
    }

    // Declared first, so it is built before the widgets and outlives them. The display comes after
    // its parent frame for a similar reason: it is destroyed first and leaves the frame's child
    // list, so the frame does not delete it.
    ormel2test::ScopedApplication application;
    kzFrame frame;
    MultiPurposeDisplay display{&frame};
    std::vector<bool> said;
};

TEST_F(DisplayLine, TextsReachItOnlyWhileActive)
{
    display.setActive(false);
    display.showText(QStringLiteral("hidden"));
    // A text refused while inactive leaves no trace: no stored text, no signal and no running
    // hold.
    EXPECT_EQ(display.shownText(), "");
    EXPECT_TRUE(said.empty());
    EXPECT_FALSE(display.holding());
    display.setActive(true);
    display.showText(QStringLiteral("shown"));
    EXPECT_EQ(display.shownText(), "shown");
    EXPECT_EQ(said, std::vector<bool>{true});
    EXPECT_TRUE(display.holding());
    EXPECT_EQ(display.holdTime(), MultiPurposeDisplay::kDefaultHoldMs);
}

TEST_F(DisplayLine, TheSameTextAgainPaintsNothingButHoldsAnew)
{
    display.showText(QStringLiteral("Level"));
    // Painting once here clears the pending repaint and gives a render count to compare with after
    // the repeat.
    display.grab();
    const int renders = display.renderCount();
    display.showText(QStringLiteral("Level"));
    EXPECT_FALSE(isRepaintPending(&display));
    display.grab();
    EXPECT_EQ(display.renderCount(), renders);
    display.showText(QStringLiteral("Other"));
    EXPECT_TRUE(isRepaintPending(&display));
    // Three calls give three signals, the repeated text included, although that one caused no
    // repaint.
    EXPECT_EQ(said, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(display.holding());
}

TEST_F(DisplayLine, TheFadeRunsOutAndANewTextComesBackAtFullStrength)
{
    display.showText(QStringLiteral("one"));
    // Calling the timer and time line handlers by hand takes the place of waiting for the hold and
    // the fade.
    display.onTimer();
    EXPECT_TRUE(display.fading());
    // Halfway through the fade half the strength is left: 255 * 0.5 is 127.5, expected as the
    // whole number 127.
    display.onTimeLine(0.5);
    EXPECT_EQ(display.textIntensity(), 127);
    EXPECT_TRUE(display.isVisible());
    display.showText(QStringLiteral("two"));
    EXPECT_FALSE(display.fading());
    EXPECT_EQ(display.textIntensity(), 255);

    // Just above 0.99 the line hides; at the end its text is gone too.
    display.onTimeLine(0.995);
    EXPECT_FALSE(display.isVisible());
    EXPECT_EQ(said.back(), false);
    display.onTimeLine(1.0);
    EXPECT_EQ(display.textIntensity(), 0);
}

TEST_F(DisplayLine, AClickHidesAHidingLineAndNothingElse)
{
    display.showText(QStringLiteral("text"));
    click();
    EXPECT_FALSE(display.isVisible());
    EXPECT_EQ(said, (std::vector<bool>{true, false}));

    // The first click hid the line, so it must be shown again before the second click can prove
    // anything.
    display.setAutoHide(false);
    display.show();
    click();
    EXPECT_TRUE(display.isVisible());
    display.onTimeLine(1.0);
    EXPECT_TRUE(display.isVisible());
    // Still the two entries from the first click: without auto-hide neither the click nor the end
    // of the time line reports a change.
    EXPECT_EQ(said.size(), 2u);
}

TEST(DisplayLineInTheEditor, ShowsTheHostLevelRowOfAMovedParameter)
{
    editortest::EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    MultiPurposeDisplay* const display = editor->MultiDisplay;
    EXPECT_EQ(display->routerInterface(), static_cast<kivPlugin::IDSPInterface*>(rig.router()));
    EXPECT_EQ(display->textFormat(), "%n: %v %u");
    EXPECT_EQ(display->holdTime(), 2000);
    EXPECT_TRUE(display->hidesItself());
    EXPECT_TRUE(display->isActive());

    rig.router()->setParameter(kPartALevel, 0.5f);
    // Setting the router's value comes first, so the value is in place when the display hears of
    // the move. The signal is emitted by hand, with the root DSP as its source.
    Q_EMIT editor->dispatcher()->valueChanged(rig.root(), kPartALevel, 0.5f);
    const kzParameterDescriptor* const row = rig.router()->getParameterInfo(kPartALevel);
    ASSERT_NE(row, nullptr);
    char value[64] = {};
    char unit[64] = {};
    // The expected text is built from the row's own type and put together in the order of the
    // format "%n: %v %u", so the check does not depend on how 0.5 reads in decibels.
    row->type->valueToText(value, sizeof value, 0.5f);
    row->type->getUnit(unit, sizeof unit, 0.5f);
    EXPECT_EQ(display->shownText().toStdString(), std::string("Part A Level: ") + value + " " + unit);
    EXPECT_STREQ(unit, "dB");
    // The editor has not been attached here, so the check asks for the label's own hidden flag;
    // isVisible() would also depend on its parents.
    EXPECT_TRUE(editor->PatchName->isHidden());

    // Nothing for a null DSP or a negative index.
    display->showText(QStringLiteral("kept"));
    display->someValueChanged(nullptr, kPartALevel);
    display->someValueChanged(rig.root(), -1);
    EXPECT_EQ(display->shownText(), "kept");

    // When the line hides, the preset name is back.
    display->onTimeLine(1.0);
    EXPECT_FALSE(editor->PatchName->isHidden());
}

} // namespace
