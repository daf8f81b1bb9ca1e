// Meters and faders: bars between the zero point and the value, the handle
// in each fader mode, and the fader's mouse and wheel edits.
#include "BindingRig.h"
#include "MemoryResources.h"
#include "SkinTestSupport.h"
#include "WidgetEvents.h"

#include "kzShell/kzQtGUI/kzMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ormel2test::BindingDsp;
using ormel2test::codedFrame;
using ormel2test::DspPtr;
using ormel2test::grabWidget;
using ormel2test::press;
using ormel2test::release;
using ormel2test::wheel;

constexpr int kHandleCode = 90;

QString layerString(const QString& entries)
{
    return QStringLiteral("#OBJECT#RenderData:") + entries;
}

// The columns (or rows) of the backing image that hold any visible pixel.
std::vector<int> shownLines(const kzMeter& meter, bool columns)
{
    // Alpha 0 marks a pixel the meter left alone. The backing image must be up to date, so the
    // tests call grabWidget() first. The inner loop stops at the first visible pixel of a line.
    const QImage& image = meter.backingImage();
    std::vector<int> lines;
    const int count = columns ? image.width() : image.height();
    const int across = columns ? image.height() : image.width();
    for (int i = 0; i < count; ++i) {
        bool shown = false;
        for (int j = 0; j < across && !shown; ++j)
            shown = qAlpha(columns ? image.pixel(i, j) : image.pixel(j, i)) != 0;
        if (shown)
            lines.push_back(i);
    }
    return lines;
}

// Both ends are included; range(5, 4) is empty.
std::vector<int> range(int first, int last)
{
    std::vector<int> lines;
    for (int i = first; i <= last; ++i)
        lines.push_back(i);
    return lines;
}

// Records what the fader emits, in order. A value goes into both values and events, a morph length
// into morph alone, so events says nothing about when the morph changed. The connections hang on
// context and end with the log, whose this pointer the lambdas hold.
struct FaderLog {
    explicit FaderLog(kzFader& fader)
    {
        QObject::connect(&fader, &kzFrame::valueChanged, &context, [this](double v) {
            values.push_back(v);
            events.push_back("value");
        });
        QObject::connect(&fader, &kzFrame::beginValueChange, &context, [this] { events.push_back("begin"); });
        QObject::connect(&fader, &kzFrame::endValueChange, &context, [this] { events.push_back("end"); });
        QObject::connect(&fader, &kzFader::displayValueRequested, &context, [this] { events.push_back("display"); });
        QObject::connect(&fader, &kzMeter::unassignMorph, &context, [this] { events.push_back("unassign"); });
        QObject::connect(&fader, &kzMeter::changeMorphLength, &context, [this](double d) { morph.push_back(d); });
    }
    QObject context;
    std::vector<double> values;
    std::vector<double> morph;
    std::vector<std::string> events;
};

class MeterTest : public testing::Test {
protected:
    void SetUp() override
    {
        files.addImage("meter/handle.png", codedFrame(kHandleCode, 11, 20));
        ASSERT_TRUE(files.publish());
        editor.resize(300, 300);
    }
    void TearDown() override { RenderData::pixmapCache().clear(); }

    // A horizontal fader 200 x 20 with 20-pixel handle offsets.
    std::unique_ptr<kzFader> makeFader()
    {
        // The editor is the parent, but the caller owns the fader and must drop it before the
        // editor goes. The offsets leave 200 - 20 - 20 = 160 pixels of travel: value 0 at x = 20,
        // value 1 at x = 180.
        auto fader = std::make_unique<kzFader>(&editor);
        fader->setGeometry(0, 0, 200, 20);
        fader->setHorizontal(true);
        fader->setBeginHandleOffset(20);
        fader->setEndHandleOffset(20);
        fader->setRenderDataString(layerString("pixmapAnimation[QString]=meter/handle.png;"));
        return fader;
    }

    ormel2test::WithApplication application;
    ormel2test::MemoryResources files;
    QWidget editor;
};

TEST_F(MeterTest, TheBarRunsFromTheZeroPointToTheValue)
{
    kzMeter meter(&editor);
    meter.setRender2DataString(layerString("fakePixmap[bool]=1;"));
    meter.setMorphDisableLayer(2);
    // Layer 0 names no handle, so the lines counted are those of the bar alone.
    meter.setHandleLayer(0);
    editor.show();
    struct Case {
        bool horizontal;
        bool inverted;
        double value;
        double zero;
        double minWidth;
        int first;
        int last;
    };
    // A value of 0.75 against a zero point of 0.5 fills 50 to 74 of 100 lines; the line at the end
    // point is left out. Inverting mirrors this to 25 to 49. Where value and zero point coincide,
    // a minimum width of 0.1 keeps ten lines, 45 to 54. Rows of the vertical meter are counted
    // from the top.
    const Case cases[] = {
        {true, false, 0.75, 0.5, 0.0, 50, 74},
        {true, false, 0.25, 0.5, 0.0, 25, 49},
        {true, false, 0.5, 0.5, 0.1, 45, 54},
        {true, true, 0.75, 0.5, 0.0, 25, 49},
        {false, false, 0.75, 0.5, 0.0, 50, 74},
    };
    for (const Case& c : cases) {
        meter.resize(c.horizontal ? 100 : 10, c.horizontal ? 10 : 100);
        meter.setHorizontal(c.horizontal);
        meter.setInverted(c.inverted);
        meter.setZeroValue(c.zero);
        meter.setMinWidth(c.minWidth);
        meter.setValue(c.value);
        meter.scheduleRepaint();
        grabWidget(&meter, "MeterBar");
        EXPECT_EQ(shownLines(meter, c.horizontal), range(c.first, c.last))
            << c.value << " zero " << c.zero << " width " << c.minWidth << " inverted " << c.inverted;
    }
    // The morph range takes over while it is shown: value 0.25 to 0.5.
    meter.setMorphEnableLayer(2);
    meter.setShowMorph(true);
    meter.setMorphLength(0.25);
    meter.setValue(0.25);
    // The last case left the meter vertical and 10 x 100, so orientation and size are set again.
    meter.setHorizontal(true);
    meter.setInverted(false);
    meter.resize(100, 10);
    grabWidget(&meter, "MeterMorphBar");
    EXPECT_EQ(shownLines(meter, true), range(25, 49));
}

TEST_F(MeterTest, HandlesFollowTheValueInEachMode)
{
    auto fader = makeFader();
    editor.show();
    struct Case {
        kzMeter::FaderMode mode;
        bool inverted;
        double value;
        std::vector<int> columns;
    };
    // Traced at 0.5: trunc(160 * 0.5 + 20) = 100 and the image is 11 wide, so the moved handle
    // covers 95 to 105. The clipped and the resized handle run from the begin offset to the column
    // before 100; a clipped one vanishes at 0. The relative one runs between the middle and the
    // value with both ends included: 0.75 gives 100 to 140.
    const Case cases[] = {
        // The handle's centre column sits at trunc(160 v + 20).
        {kzMeter::MoveFader, false, 0.5, range(95, 105)},
        {kzMeter::MoveFader, true, 0.5, range(95, 105)},
        {kzMeter::MoveFader, false, 1.0, range(175, 185)},
        {kzMeter::MoveFader, false, 0.0, range(15, 25)},
        {kzMeter::ClipFader, false, 0.0, {}},
        {kzMeter::ClipFader, false, 1.0, range(20, 179)},
        {kzMeter::ClipFader, false, 0.5, range(20, 99)},
        {kzMeter::ResizeFader, false, 0.5, range(20, 99)},
        {kzMeter::ClipFaderRelative, false, 0.75, range(100, 140)},
        {kzMeter::ClipFaderRelative, false, 0.25, range(60, 100)},
    };
    for (const Case& c : cases) {
        fader->setFaderMode(c.mode);
        fader->setInverted(c.inverted);
        fader->setValue(c.value);
        fader->scheduleRepaint();
        grabWidget(fader.get(), "FaderHandle");
        EXPECT_EQ(shownLines(*fader, true), c.columns) << c.mode << " " << c.value << " " << c.inverted;
        // valueToPixels() scales by the full width of 200 and then adds the offset, unlike the
        // handle with its travel of 160: 0.5 gives 120 here, while the handle's centre is at 100.
        EXPECT_EQ(fader->valueToPixels(), static_cast<int>(200 * (c.inverted ? 1 - c.value : c.value) + 20));
    }
    // Layer numbers outside 1..8 name no handle.
    fader->setFaderMode(kzMeter::MoveFader);
    for (const int number : {0, 9}) {
        fader->setHandleLayer(number);
        grabWidget(fader.get(), "FaderNoHandle");
        EXPECT_TRUE(shownLines(*fader, true).empty()) << number;
    }
}

TEST_F(MeterTest, ValuesAndOffsetsAreKeptInRange)
{
    kzMeter meter(&editor);
    meter.setValue(1.5);
    EXPECT_EQ(meter.currentValue(), 1.0);
    meter.setValue(-2.0);
    EXPECT_EQ(meter.currentValue(), 0.0);
    meter.setValueOffset(-3.0);
    EXPECT_EQ(meter.currentValueOffset(), -1.0);
    // NaN compares false with both bounds, so an ordinary clamp could let it through; the stored
    // offset has to remain a number.
    meter.setValueOffset(std::nan(""));
    EXPECT_EQ(meter.currentValueOffset(), -1.0);
    meter.setValueOffset(0.25);
    EXPECT_EQ(meter.currentValueOffset(), 0.25);
}

TEST_F(MeterTest, AWheelNotchMovesByTwoHundredthsAndRefusedNotchesGrow)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool invertedWheel;
        double emitted;
    };
    for (const Case& c :
        {Case{Qt::NoModifier, false, 0.52}, Case{Qt::ShiftModifier, false, 0.502}, Case{Qt::NoModifier, true, 0.48}}) {
        // A new fader for each case, because earlier notches could enlarge the step. One notch of
        // 120 is worth 0.02; Shift takes a tenth, 0.002; the inverted wheel subtracts.
        auto fader = makeFader();
        fader->setValue(0.5);
        fader->setInvMouseWheel(c.invertedWheel);
        FaderLog log(*fader);
        // The fader leaves the wheel event to its parent as well.
        EXPECT_FALSE(wheel(fader.get(), 120, c.modifiers));
        ASSERT_EQ(log.values.size(), 1u);
        EXPECT_NEAR(log.values[0], c.emitted, 1e-12);
    }

    auto fader = makeFader();
    // At 1.0 an upward notch cannot change anything, so it counts as refused. The count climbs 1,
    // 2, 3 and doubles from there.
    fader->setValue(1.0);
    FaderLog log(*fader);
    std::vector<int> steps;
    for (int i = 0; i < 5; ++i) {
        wheel(fader.get(), 120);
        steps.push_back(fader->wheelSteps());
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 6, 12}));
    EXPECT_EQ(log.values, std::vector<double>(5, 1.0));
}

TEST_F(MeterTest, TheWheelStepStopsGrowingBeforeItsCountOverflows)
{
    // Nothing comes back to an unbound fader: every notch is refused.
    auto fader = makeFader();
    fader->setValue(0.0);
    FaderLog log(*fader);
    for (int i = 0; i < 40; ++i)
        wheel(fader.get(), 120);
    ASSERT_EQ(log.values.size(), 40u);
    // Each notch uses the count the one before it left: the fifth multiplies 0.02 by 6 and gives
    // 0.12, the eighth by 48 and gives 0.96. The ninth would reach 1.92 and is cut to 1.0, as are
    // the rest.
    const std::vector<double> first = {0.02, 0.02, 0.04, 0.06, 0.12, 0.24, 0.48, 0.96};
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_NEAR(log.values[i], first[i], 1e-12) << i;
    for (std::size_t i = first.size(); i < log.values.size(); ++i)
        EXPECT_EQ(log.values[i], 1.0) << "notch " << i + 1;
    EXPECT_GT(fader->wheelSteps(), 0);
    // Doubling without a limit would leave the range of a 32-bit int at the 33rd notch, with 3 *
    // 2^30.
    EXPECT_LE(fader->wheelSteps(), kzFader::kMaxWheelSteps);
    // Turning back starts again from the basic step.
    wheel(fader.get(), -120);
    EXPECT_EQ(log.values.back(), 0.0);
    // The sign holds the direction, and the size starts over at 1.
    EXPECT_EQ(fader->wheelSteps(), -1);
}

TEST_F(MeterTest, AnAltClickResetIsAWholeHostEdit)
{
    DspPtr dsp{new BindingDsp};
    Dispatcher dispatcher{dsp.get()};
    // Set on the parent alone; the host signals checked below show that the fader's edits reach
    // the dispatcher from there.
    setDispatcherProperty(&editor, &dispatcher);
    std::vector<std::string> host;
    QObject::connect(&dispatcher, qOverload<kivPlugin::IDSPInterface*, long>(&Dispatcher::beginValueChange),
        [&](kivPlugin::IDSPInterface*, long) { host.push_back("begin"); });
    QObject::connect(&dispatcher, qOverload<kivPlugin::IDSPInterface*, long>(&Dispatcher::endValueChange),
        [&](kivPlugin::IDSPInterface*, long) { host.push_back("end"); });
    auto fader = makeFader();
    fader->setProperty("target", "FX1_KNOB1");
    // Away from the default of 0.25, so that the reset moves the value.
    dsp->setParameter(BindingDsp::Knob, 0.8f);
    FaderLog log(*fader);

    press(fader.get(), QPointF(150, 10), Qt::AltModifier);
    // Ended already, before any release: a menu or a lost grab may keep it away.
    EXPECT_EQ(host, (std::vector<std::string>{"begin", "end"}));
    EXPECT_NEAR(fader->currentValue(), 0.25, 1e-6);
    release(fader.get(), QPointF(150, 10), Qt::AltModifier);
    const std::vector<std::string> events = {"begin", "value", "end", "display"};
    EXPECT_EQ(log.events, events);
    // The release adds no second end: the host must see begin and end in pairs.
    EXPECT_EQ(host.size(), 2u);

    // With the morph range shown the reset unassigns it.
    fader->setShowMorph(true);
    log.events.clear();
    press(fader.get(), QPointF(150, 10), Qt::AltModifier);
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "unassign", "end"}));
    release(fader.get(), QPointF(150, 10), Qt::AltModifier);

    // A drag cut short by hiding the fader ends its edit too.
    editor.show();
    host.clear();
    press(fader.get(), QPointF(150, 10));
    // The hide event comes because editor.show() made the fader visible; a widget that is not
    // visible gets none.
    fader->hide();
    EXPECT_EQ(host, (std::vector<std::string>{"begin", "end"}));
    // The editor is a fixture member and outlives this local dispatcher, so its pointer must be
    // taken back before the dispatcher is destroyed.
    setDispatcherProperty(&editor, nullptr);
    dispatcher.disconnectObject(fader.get());
}

TEST_F(MeterTest, DragsJumpToThePointerAndCtrlMovesByAQuarter)
{
    auto fader = makeFader();
    fader->setValue(0.0);
    FaderLog log(*fader);
    // A press while the right button is held changes nothing.
    ormel2test::sendMouse(
        fader.get(), QEvent::MouseButtonPress, QPointF(60, 10), Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_TRUE(log.events.empty());

    press(fader.get(), QPointF(60, 10));
    ormel2test::drag(fader.get(), QPointF(100, 10), Qt::ControlModifier);
    release(fader.get(), QPointF(100, 10));
    // (60 - 20) / 160, then a quarter of the 40 pixels further.
    ASSERT_EQ(log.values.size(), 2u);
    EXPECT_DOUBLE_EQ(log.values[0], 0.25);
    EXPECT_DOUBLE_EQ(log.values[1], 0.25 + 0.25 * 0.25);
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "value", "value", "end"}));

    // Keeping the morph end: the length makes up for the value's move.
    fader->setShowMorph(true);
    fader->setMorphLength(0.5);
    log.values.clear();
    press(fader.get(), QPointF(100, 10));
    release(fader.get(), QPointF(100, 10));
    EXPECT_EQ(log.values, std::vector<double>{0.5});
    // The fader is unbound and still stands at 0, so the length that reaches the morph end of 0.5
    // stays 0.5, even though a value of 0.5 was sent.
    EXPECT_EQ(log.morph, std::vector<double>{0.5});
}

} // namespace
