// The rotary knob: frames by value, drags, the wheel, the arcs and the edit
// protocol it keeps with its parameter.
#include "BindingRig.h"
#include "MemoryResources.h"
#include "SkinTestSupport.h"
#include "WidgetEvents.h"

#include "kzShell/kzQtGUI/kzPoti.h"

#include <QContextMenuEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using ormel2test::BindingDsp;
using ormel2test::codedFrame;
using ormel2test::codedIndex;
using ormel2test::drag;
using ormel2test::DspPtr;
using ormel2test::grabWidget;
using ormel2test::press;
using ormel2test::release;
using ormel2test::wheel;

constexpr double kPi = 3.14159265358979323846;
// Frames 0 to 64, so a value v shows frame 64 v and one half falls exactly on 32.
constexpr int kStripFrames = 65;

QString layerString(const QString& entries)
{
    return QStringLiteral("#OBJECT#RenderData:") + entries;
}

// The point at an angle in degrees, clockwise from straight down, at a
// distance from the widget's centre.
QPointF pointAt(const QWidget& w, double degrees, double radius)
{
    // Screen y grows downwards, so 0 degrees adds the radius to y. The minus before the sine makes
    // the angle run clockwise: 90 is on the left, 180 at the top, 270 on the right.
    const double theta = degrees * kPi / 180.0;
    return {w.width() / 2.0 - radius * std::sin(theta), w.height() / 2.0 + radius * std::cos(theta)};
}

// Every signal of a knob's edits, in order.
struct EditLog {
    // A value is entered in both values and events, a morph length in morph alone, so events does
    // not show where a morph change fell.
    explicit EditLog(kzPoti& knob)
    {
        QObject::connect(&knob, &kzFrame::valueChanged, &context, [this](double v) {
            values.push_back(v);
            events.push_back("value");
        });
        QObject::connect(&knob, &kzFrame::beginValueChange, &context, [this] { events.push_back("begin"); });
        QObject::connect(&knob, &kzFrame::endValueChange, &context, [this] { events.push_back("end"); });
        QObject::connect(&knob, &kzFrame::contextMenuRequested, &context, [this](QPoint) { events.push_back("menu"); });
        QObject::connect(&knob, &kzPoti::unassignMorph, &context, [this] { events.push_back("unassign"); });
        QObject::connect(&knob, &kzPoti::changeMorphLength, &context, [this](double d) { morph.push_back(d); });
        QObject::connect(&knob, &kzPoti::displayValueRequested, &context, [this] { events.push_back("display"); });
    }
    // The connections end with the log.
    QObject context;
    std::vector<double> values;
    std::vector<double> morph;
    std::vector<std::string> events;
};

class PotiTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The names run from coded0000 to coded0064. The strip test gives the knob the first name
        // alone and still gets frames 32 and 64.
        for (int i = 0; i < kStripFrames; ++i)
            files.addImage(QStringLiteral("knob/coded%1.png").arg(i, 4, 10, QLatin1Char('0')), codedFrame(i, 40, 40));
        files.addImage("knob/dot.png", codedFrame(200, 4, 3));
        ASSERT_TRUE(files.publish());
        editor.resize(200, 200);
        knob.setGeometry(0, 0, 100, 100);
    }
    void TearDown() override { RenderData::pixmapCache().clear(); }

    ormel2test::WithApplication application;
    ormel2test::MemoryResources files;
    QWidget editor;
    // Declared after the editor, so that it is destroyed first and leaves the editor's child list.
    // The other way round the editor would delete a member object.
    kzPoti knob{&editor};
};

TEST_F(PotiTest, AStripShowsTheFrameOfTheValue)
{
    knob.resize(40, 40);
    knob.setRenderDataString(layerString("pixmapAnimation[QString]=knob/coded0000.png;"));
    editor.show();
    struct Case {
        double value;
        int frame;
        const char* grab;
    };
    for (const Case& c : {Case{0.0, 0, "KnobAt0"}, Case{0.5, 32, "KnobAtHalf"}, Case{1.0, 64, "KnobAt1"}}) {
        knob.setValue(c.value);
        EXPECT_EQ(codedIndex(grabWidget(&knob, c.grab)), c.frame) << c.value;
        EXPECT_EQ(knob.property("position").toInt(), c.frame);
    }
    // Out of range and not a number stay inside the strip.
    knob.setValue(7.0);
    EXPECT_EQ(knob.currentValue(), 1.0);
    knob.setValue(std::nan(""));
    EXPECT_EQ(knob.currentValue(), 0.0);
    // Position and value are two views of one state: frame 16 on the scale of 0 to 64 sets the
    // value to 0.25.
    knob.setPosition(16);
    EXPECT_EQ(knob.property("position").toInt(), 16);
    EXPECT_DOUBLE_EQ(knob.currentValue(), 16.0 / 64.0);
}

TEST_F(PotiTest, ABoundKnobFollowsAnUpwardDragAndCtrlMakesItFine)
{
    DspPtr dsp{new BindingDsp};
    Dispatcher dispatcher{dsp.get()};
    setDispatcherProperty(&editor, &dispatcher);
    int begins = 0;
    int ends = 0;
    QObject::connect(&dispatcher, qOverload<kivPlugin::IDSPInterface*, long>(&Dispatcher::beginValueChange),
        [&](kivPlugin::IDSPInterface*, long) { ++begins; });
    QObject::connect(&dispatcher, qOverload<kivPlugin::IDSPInterface*, long>(&Dispatcher::endValueChange),
        [&](kivPlugin::IDSPInterface*, long) { ++ends; });
    knob.setProperty("target", "FX1_KNOB1");
    EditLog log(knob);

    struct Case {
        Qt::KeyboardModifiers modifiers;
        double emitted;
    };
    for (const Case& c : {Case{Qt::NoModifier, 1.0}, Case{Qt::ControlModifier, 0.55}}) {
        // Setting the parameter moves the bound knob too, so each drag starts from 0.5 although
        // the first one ended at 1.0.
        dsp->setParameter(BindingDsp::Knob, 0.5f);
        ASSERT_DOUBLE_EQ(knob.currentValue(), 0.5);
        log.values.clear();
        press(&knob, QPointF(50, 50));
        // 200 pixels span the whole range: 100 up add 0.5, and Ctrl takes a tenth of that, 0.05.
        // The pointer leaves the widget on the way, which must not stop the drag.
        drag(&knob, QPointF(50, -50), c.modifiers);
        release(&knob, QPointF(50, -50), c.modifiers);
        ASSERT_EQ(log.values.size(), 1u);
        EXPECT_NEAR(log.values[0], c.emitted, 1e-12);
        // Looser than the check above because the value has come back through a float parameter.
        EXPECT_NEAR(knob.currentValue(), c.emitted, 1e-6);
    }
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 2);
    // The dispatcher and the DSP are locals and die before the fixture's editor and knob, so both
    // widgets have to let go of them here.
    setDispatcherProperty(&editor, nullptr);
    knob.setProperty("target", "");
    dispatcher.disconnectObject(&knob);
}

TEST_F(PotiTest, AnUnboundKnobEmitsEveryMoveButStaysWhereItWas)
{
    knob.setValue(0.5);
    EditLog log(knob);
    press(&knob, QPointF(50, 50));
    for (int y = 40; y >= 0; y -= 10)
        drag(&knob, QPointF(50, y));
    release(&knob, QPointF(50, 0));
    // Measured from the press each time: nothing came back to move the anchor.
    const std::vector<double> expected = {0.55, 0.6, 0.65, 0.7, 0.75};
    ASSERT_EQ(log.values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(log.values[i], expected[i], 1e-12);
    // During a drag the knob waits for its parameter's answer; the emitted 0.75 is no more than a
    // request.
    EXPECT_EQ(knob.currentValue(), 0.5);
    const std::vector<std::string> events = {"begin", "value", "value", "value", "value", "value", "end", "display"};
    EXPECT_EQ(log.events, events);
}

TEST_F(PotiTest, ContinuousDialsWrapAroundTheirEnds)
{
    // Tall enough to keep a 110-pixel drag from the middle inside the knob. The range still takes
    // 200 pixels at this height: 0.5 + 110 / 200 = 1.05.
    knob.resize(100, 400);
    knob.setcontinuousDial(true);
    struct Case {
        int steps;
        int upward;
        double emitted;
    };
    const Case cases[] = {
        {12, 110, 0.05}, // 1.05 computed
        {12, -110, 0.95}, // -0.05
        {12, 105, 1.0}, // 1.025 lies inside the margin of 0.5 / 12: clamped
        {-1, 102, 0.01}, // 1.01 wraps without a margin
    };
    for (const Case& c : cases) {
        knob.setcontinuousDialSteps(c.steps);
        knob.setValue(0.5);
        EditLog log(knob);
        press(&knob, QPointF(50, 200));
        drag(&knob, QPointF(50, 200 - c.upward));
        release(&knob, QPointF(50, 200 - c.upward));
        ASSERT_EQ(log.values.size(), 1u);
        EXPECT_NEAR(log.values[0], c.emitted, 1e-9) << c.steps << " " << c.upward;
    }
}

TEST_F(PotiTest, CircularModeMapsThePointersAngleOntoTheSweep)
{
    knob.resize(400, 400);
    knob.setKnobMode(kzPoti::Circular);
    // A minimum above the maximum makes the sweep cross 0: 60 degrees up to 360 and 60 beyond, 120
    // in all.
    knob.setMinAngle(300);
    knob.setMaxAngle(60);
    knob.setValue(0.2);
    EditLog log(knob);
    // The press is on the centre, where the pointer has no angle, and emits nothing; the one value
    // logged comes from the drag.
    press(&knob, QPointF(200, 200));
    // The sweep passes through 0: 30 degrees is (390 - 300) / 120 of it.
    drag(&knob, pointAt(knob, 30.0, 180.0));
    ASSERT_EQ(log.values.size(), 1u);
    EXPECT_NEAR(log.values[0], 0.75, 0.002);
    release(&knob, QPointF(200, 200));

    // The default sweep; pointers in the dead zone around 6 o'clock snap to
    // the end nearer the current value.
    knob.setMinAngle(30);
    knob.setMaxAngle(330);
    for (const auto& [current, snapped] : {std::pair{0.7, 1.0}, {0.3, 0.0}}) {
        knob.setValue(current);
        log.values.clear();
        press(&knob, QPointF(200, 200));
        // 10 degrees lies outside 30 to 330, so the angle itself gives no value; 0.7 is nearer to
        // 1 and 0.3 nearer to 0.
        drag(&knob, pointAt(knob, 10.0, 150.0));
        release(&knob, QPointF(200, 200));
        ASSERT_EQ(log.values.size(), 1u);
        EXPECT_DOUBLE_EQ(log.values[0], snapped) << current;
    }
}

TEST_F(PotiTest, RelativeTurnsAddTheirAngle)
{
    knob.resize(400, 400);
    knob.setValue(0.25);
    EditLog log(knob);
    struct Case {
        kzPoti::KnobMode mode;
        Qt::KeyboardModifiers modifiers;
        double added;
    };
    // A quarter turn is a third of the range (270 degrees span it all);
    // Ctrl makes any circular mode relative and fine.
    const Case cases[] = {
        {kzPoti::RelativeCircular, Qt::NoModifier, 1.0 / 3.0},
        {kzPoti::RelativeCircular, Qt::ControlModifier, 1.0 / 30.0},
        {kzPoti::Circular, Qt::ControlModifier, 1.0 / 30.0},
    };
    for (const Case& c : cases) {
        knob.setKnobMode(c.mode);
        log.values.clear();
        // From the top to the right is 90 degrees, and 90 / 270 = 1/3. The divisor is not the
        // sweep: the 300 degrees from 30 to 330 would give 0.3. The unbound knob stays at 0.25, so
        // no case needs to reset it.
        press(&knob, pointAt(knob, 180.0, 150.0));
        drag(&knob, pointAt(knob, 270.0, 150.0), c.modifiers);
        release(&knob, pointAt(knob, 270.0, 150.0));
        ASSERT_EQ(log.values.size(), 1u);
        EXPECT_NEAR(log.values[0], 0.25 + c.added, 1e-9) << c.mode << " " << c.modifiers;
    }
}

TEST_F(PotiTest, MorphEditsKeepTheEndOrMoveIt)
{
    knob.resize(100, 400);
    knob.setShowMorph(true);
    knob.setMorphLength(0.2);
    knob.setValue(0.5);
    // Without modifiers the value moves and the morph end stays at 0.7.
    EditLog keep(knob);
    press(&knob, QPointF(50, 200));
    drag(&knob, QPointF(50, 180));
    release(&knob, QPointF(50, 180));
    EXPECT_EQ(keep.values, std::vector<double>{0.6});
    ASSERT_EQ(keep.morph.size(), 1u);
    // Nothing came back to the unbound knob, so it still stands at 0.5 and the length up to 0.7 is
    // still 0.2.
    EXPECT_NEAR(keep.morph[0], 0.2, 1e-12);

    // Shift drags the morph end itself: from 0.7 up by 0.1.
    EditLog end(knob);
    press(&knob, QPointF(50, 200), Qt::ShiftModifier);
    drag(&knob, QPointF(50, 180), Qt::ShiftModifier);
    release(&knob, QPointF(50, 180), Qt::ShiftModifier);
    EXPECT_TRUE(end.values.empty());
    ASSERT_EQ(end.morph.size(), 1u);
    // The end moves to 0.8, which is 0.3 above the value of 0.5; the value itself is not touched.
    EXPECT_NEAR(end.morph[0], 0.3, 1e-12);
}

TEST_F(PotiTest, AnglesAreKeptInOneTurn)
{
    // From zero up the remainder counts: 400 gives 40, 720 gives 0. Below zero it is 360 less the
    // remainder of the magnitude, so -360 gives 360 and not 0. The smallest int has no positive
    // counterpart in int; its magnitude 2147483648 leaves 128 and so gives 232.
    const std::pair<int, int> cases[] = {{-30, 330}, {400, 40}, {-360, 360}, {720, 0}, {359, 359},
        {std::numeric_limits<int>::min(), 360 - static_cast<int>(2147483648LL % 360)}};
    for (const auto& [written, stored] : cases) {
        knob.setMinAngle(written);
        EXPECT_EQ(knob.property("minAngle").toInt(), stored) << written;
    }
}

TEST_F(PotiTest, AltClickResetsToTheDefaultOrUnassignsTheMorph)
{
    knob.setDefaultValue(0.3);
    {
        EditLog log(knob);
        press(&knob, QPointF(50, 50), Qt::AltModifier);
        // The press has already done the reset: this drag of 50 pixels must not add a value.
        drag(&knob, QPointF(50, 0), Qt::AltModifier);
        release(&knob, QPointF(50, 0), Qt::AltModifier);
        const std::vector<std::string> events = {"begin", "value", "end", "display"};
        EXPECT_EQ(log.events, events);
        EXPECT_EQ(log.values, std::vector<double>{0.3});
    }
    // With the morph shown, the same click unassigns it and sends no value.
    knob.setShowMorph(true);
    EditLog log(knob);
    press(&knob, QPointF(50, 50), Qt::AltModifier);
    release(&knob, QPointF(50, 50), Qt::AltModifier);
    const std::vector<std::string> events = {"begin", "unassign", "end", "display"};
    EXPECT_EQ(log.events, events);
}

TEST_F(PotiTest, ARightClickThatOpensTheMenuEndsItsEditFirst)
{
    DspPtr dsp{new BindingDsp};
    Dispatcher dispatcher{dsp.get()};
    setDispatcherProperty(&editor, &dispatcher);
    std::vector<std::string> host;
    QObject::connect(&dispatcher, qOverload<kivPlugin::IDSPInterface*, long>(&Dispatcher::beginValueChange),
        [&](kivPlugin::IDSPInterface*, long) { host.push_back("begin"); });
    QObject::connect(&dispatcher, qOverload<kivPlugin::IDSPInterface*, long>(&Dispatcher::endValueChange),
        [&](kivPlugin::IDSPInterface*, long) { host.push_back("end"); });
    QObject::connect(&dispatcher, qOverload<kivPlugin::IDSPInterface*, long, QPoint>(&Dispatcher::contextMenuRequested),
        [&](kivPlugin::IDSPInterface*, long, QPoint) { host.push_back("menu"); });
    knob.setProperty("target", "FX1_KNOB1");

    // The menu takes the release away: no release reaches the knob.
    press(&knob, QPointF(50, 50), Qt::NoModifier, Qt::RightButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(50, 50), knob.mapToGlobal(QPoint(50, 50)));
    QCoreApplication::sendEvent(&knob, &menu);
    EXPECT_FALSE(knob.changing());
    // A release that comes after all ends nothing more.
    release(&knob, QPointF(50, 50), Qt::NoModifier, Qt::RightButton);
    // The edit is closed before the menu is requested, so a change made from the menu does not
    // fall inside an edit left open. The late release adds no second end.
    const std::vector<std::string> expected = {"begin", "end", "menu"};
    EXPECT_EQ(host, expected);

    // The next left drag opens and closes an edit of its own.
    host.clear();
    press(&knob, QPointF(50, 50));
    release(&knob, QPointF(50, 50));
    EXPECT_EQ(host, (std::vector<std::string>{"begin", "end"}));
    // A knob hidden in the middle of a drag gets no release either.
    editor.show();
    host.clear();
    press(&knob, QPointF(50, 50));
    // Hiding a visible knob sends a hide event, which has to close the edit; a knob that was never
    // shown would get none.
    knob.hide();
    EXPECT_EQ(host, (std::vector<std::string>{"begin", "end"}));
    setDispatcherProperty(&editor, nullptr);
    dispatcher.disconnectObject(&knob);
}

TEST_F(PotiTest, RefusedWheelNotchesGrowTheStep)
{
    knob.setValue(0.5);
    EditLog log(knob);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(wheel(&knob, 120));
    EXPECT_TRUE(wheel(&knob, -120));
    wheel(&knob, 120, Qt::ControlModifier);
    wheel(&knob, 120, Qt::NoModifier, true);
    // The knob stays at 0.5 throughout, and one notch is worth 0.01. The first four upward notches
    // take 1, 1, 2 and 3 steps, as each uses the count left by the one before. Turning back starts
    // again with one step, Ctrl takes a tenth, and the true passed last reverses the direction.
    const std::vector<double> expected = {0.51, 0.51, 0.52, 0.53, 0.49, 0.501, 0.49};
    ASSERT_EQ(log.values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(log.values[i], expected[i], 1e-12) << i;

    // However long a parameter refuses, the count stays bounded.
    knob.setValue(1.0);
    for (int i = 0; i < 3000; ++i)
        wheel(&knob, 120);
    // A count above 0 rules out one that has overflowed into the negative; the line after it
    // checks the upper bound.
    EXPECT_GT(knob.wheelRepeat(), 0);
    EXPECT_LE(knob.wheelRepeat(), 1 << 20);
}

TEST_F(PotiTest, SnapToDefaultShowsAndSendsTheDefaultOnRelease)
{
    knob.setReleaseMode(kzPoti::snapToDefault);
    knob.setDefaultValue(0.25);
    knob.setValue(0.9);
    EditLog log(knob);
    press(&knob, QPointF(50, 50));
    release(&knob, QPointF(50, 50));
    // Here the knob moves by itself, with no parameter behind it, and a press and release without
    // a drag are enough.
    EXPECT_EQ(knob.currentValue(), 0.25);
    EXPECT_EQ(log.values, std::vector<double>{0.25});
}

TEST_F(PotiTest, CoronaArcsSpanTheOffsetOrTheZeroPoint)
{
    knob.setRender2DataString(layerString("fakePixmap[bool]=1;"));
    knob.setCoronaLayer(2);
    knob.setEnableOffsetCorona(true);
    knob.setValue(0.5);
    editor.show();
    auto alphaAt = [&](const QImage& image, double degrees) {
        const QPointF p = pointAt(knob, degrees, 30.0);
        return qAlpha(image.pixel(p.toPoint()));
    };

    // Relative: from the value (180 degrees, the top) to value + offset.
    knob.setValueOffset(0.2); // 0.7: 240 degrees
    // On the sweep from 30 to 330 a value v sits at 30 + 300 v degrees: 0.5 at 180, 0.7 at 240.
    // The probe at 210 lies inside the arc, those at 150 and 270 beyond either end.
    grabWidget(&knob, "KnobCoronaRelative");
    // Held as a copy, so it has to be fetched again after each repaint.
    QImage image = knob.backingImage();
    EXPECT_EQ(alphaAt(image, 210.0), 255);
    EXPECT_EQ(alphaAt(image, 150.0), 0);
    EXPECT_EQ(alphaAt(image, 270.0), 0);

    // Ends that coincide leave nothing.
    knob.setValueOffset(0.0);
    grabWidget(&knob, "KnobCoronaEmpty");
    image = knob.backingImage();
    for (const double degrees : {90.0, 180.0, 270.0})
        EXPECT_EQ(alphaAt(image, degrees), 0) << degrees;

    // Absolute at its zero point still shows minWidth around it.
    knob.setOffsetCoronaType(kzPoti::Absolute);
    knob.setZeroValue(0.5);
    // A tenth of 300 degrees is 30, so the arc covers 165 to 195: 180 is on it and 210 is not.
    knob.setMinWidth(0.1);
    grabWidget(&knob, "KnobCoronaAbsolute");
    image = knob.backingImage();
    EXPECT_EQ(alphaAt(image, 180.0), 255);
    EXPECT_EQ(alphaAt(image, 210.0), 0);
}

TEST_F(PotiTest, AnOrbitingMarkerSitsOnTheAngleOfTheValue)
{
    knob.setRenderDataString(layerString("pixmapAnimation[QString]=knob/dot.png;"));
    knob.setKnobRadius(30);
    editor.show();
    struct Case {
        double value;
        // The point on the circle is the marker's top left corner, not its centre. 0.5 gives (50,
        // 50 - 30) = (50, 20); 0 gives (50 - 15, 50 + 25.98), cut to (35, 75).
        QPoint topLeft;
    };
    // 0.5 points up (180 degrees), 0 at 30 degrees: 7 o'clock.
    const Case cases[] = {
        {0.5, QPoint(50, 20)},
        {0.0, QPoint(static_cast<int>(50 - 30 * std::sin(kPi / 6)), static_cast<int>(50 + 30 * std::cos(kPi / 6)))},
    };
    for (const Case& c : cases) {
        knob.setValue(c.value);
        grabWidget(&knob, "KnobOrbit");
        // The backing image: transparent wherever the knob draws nothing.
        const QImage& image = knob.backingImage();
        // One pixel inside the 4 x 3 marker, then two pixels outside its corner.
        EXPECT_EQ(qRed(image.pixel(c.topLeft + QPoint(1, 1))), 200) << c.value;
        EXPECT_EQ(qAlpha(image.pixel(c.topLeft - QPoint(2, 2))), 0) << c.value;
    }
}

TEST_F(PotiTest, LayerTextsAskTheParameterForItsText)
{
    knob.setRenderDataString(layerString("fakePixmap[bool]=1;text[QString]=%v at %.0*100l;"));
    std::vector<QString> asked;
    // The slot answers by overwriting text through the reference, so it must run directly within
    // the emit. The first request holds %v by itself, without the words and the number format
    // around it.
    QObject::connect(&knob, &kzFrame::getValueText, [&](QString& text, double) {
        asked.push_back(text);
        text = QStringLiteral("12 Hz");
    });
    editor.show();
    grabWidget(&knob, "KnobText");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "%v");
}

} // namespace
