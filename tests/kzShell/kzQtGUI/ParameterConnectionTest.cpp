// One widget bound to one parameter through the widget's own signals and slots.
#include "BindingRig.h"
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/ParameterConnection.h"

#include <gtest/gtest.h>

namespace {

using ormel2test::BindingDsp;
using ormel2test::DspPtr;
using ormel2test::ProbeWidget;

const std::int32_t kMute = static_cast<std::int32_t>(kiv::fourCC("mute"));

class ParameterConnectionTest : public testing::Test {
protected:
    // The constructor itself pushes the parameter's state into the widget, so a test that compares
    // pushes must clear the widget's lists before it calls this. The caller has to keep the
    // returned object for as long as it needs the binding.
    std::unique_ptr<ParameterConnection> connect(std::int32_t index)
    {
        return std::make_unique<ParameterConnection>(&widget, kzDSP::kzParameter(dsp.get(), index));
    }

    ormel2test::WithApplication application;
    DspPtr dsp{new BindingDsp};
    ProbeWidget widget;
};

TEST_F(ParameterConnectionTest, TheInitialPushIsTheStoredValueTheOffsetOfContinuousRowsAndTheDefault)
{
    dsp->reportOffset = true;
    dsp->setParameter(BindingDsp::Steps, 0.3f);
    struct Case {
        std::int32_t index;
        double value;
        std::vector<double> offsets;
        double defaultValue;
    };
    // Steps is compared with 0.3f because the value passes through a float, and 0.3f widened to
    // double differs from 0.3. The other numbers are exact in binary, so a plain comparison holds.
    const Case cases[] = {
        {BindingDsp::Knob, 0.25, {0.125}, 0.25},
        // Unquantised, and no offset for a stepped row.
        {BindingDsp::Steps, static_cast<double>(0.3f), {}, 0.5},
        {BindingDsp::Plain, 0.75, {0.125}, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        widget.values.clear();
        widget.offsets.clear();
        widget.defaults.clear();
        // Ends with each round, so two cases are never bound to the widget together.
        const auto connection = connect(c.index);
        EXPECT_EQ(widget.values, std::vector<double>{c.value});
        EXPECT_EQ(widget.offsets, c.offsets);
        EXPECT_EQ(widget.defaults, std::vector<double>{c.defaultValue});
    }
    // A DSP that reports no valid offset gets none pushed.
    dsp->reportOffset = false;
    widget.offsets.clear();
    const auto connection = connect(BindingDsp::Knob);
    EXPECT_TRUE(widget.offsets.empty());
}

TEST_F(ParameterConnectionTest, AMovedWidgetSetsTheParameterAndTellsTheDispatcherSide)
{
    const auto connection = connect(BindingDsp::Knob);
    int changes = 0;
    QObject::connect(connection.get(), &ParameterConnection::signalValueChange, [&] { ++changes; });
    Q_EMIT widget.valueChanged(0.7);
    EXPECT_FLOAT_EQ(dsp->getParameter(BindingDsp::Knob), 0.7f);
    EXPECT_EQ(changes, 1);
}

TEST_F(ParameterConnectionTest, TextsGoThroughTheRowsType)
{
    struct Case {
        std::int32_t index;
        const char* templateText;
        double value;
        const char* text;
    };
    // The text belongs to the value passed in, not to the one stored: Knob still holds 0.25 while
    // 0.5 is turned into 50.0 Hz. %n gives the readable name and %N the identifier.
    const Case cases[] = {
        {BindingDsp::Knob, "%v %u", 0.5, "50.0 Hz"},
        {BindingDsp::Knob, "%n: %v %u", 0.25, "Knob: 25.0 Hz"},
        {BindingDsp::Knob, "%N", 0.25, "FX1_KNOB1"},
        {BindingDsp::Steps, "%v", 0.75, "3"},
        // A row without a type shows a percentage and no unit.
        {BindingDsp::Plain, "%v", 0.5, "50 %"},
        {BindingDsp::Plain, "%v%u", 0.125, "12.5 %"},
        {kMute, "%n %v", 1.0, "Mute/Bypass On"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateText);
        const auto connection = connect(c.index);
        EXPECT_EQ(widget.textFor(QString::fromLatin1(c.templateText), c.value), QString::fromLatin1(c.text));
    }
}

TEST_F(ParameterConnectionTest, TypedInTextsBecomeValuesWhereTheRowHasAType)
{
    {
        const auto connection = connect(BindingDsp::Knob);
        // The way back from a text: 30 on Knob's scale of 100 is 0.3. The second argument is what
        // comes back when nothing converts the text, as for Plain, whose row has no type.
        EXPECT_FLOAT_EQ(static_cast<float>(widget.valueFor("30", -1.0)), 0.3f);
    }
    {
        const auto connection = connect(BindingDsp::Plain);
        EXPECT_EQ(widget.valueFor("30", -1.0), -1.0);
    }
    {
        const auto connection = connect(kMute);
        EXPECT_EQ(widget.valueFor("On", -1.0), 1.0);
    }
}

TEST_F(ParameterConnectionTest, AConnectionOutlivesItsDsp)
{
    const auto connection = connect(BindingDsp::Knob);
    int changes = 0;
    QObject::connect(connection.get(), &ParameterConnection::signalValueChange, [&] { ++changes; });
    // The connection must notice that the DSP is gone instead of keeping a dangling pointer. The
    // signal still goes out, name and value become dashes, the unit becomes empty, and a typed
    // text yields the fallback.
    dsp.reset();
    EXPECT_EQ(connection->dsp(), nullptr);
    Q_EMIT widget.valueChanged(0.3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(widget.textFor("%n|%N|%v|%u", 0.5), QStringLiteral("--|---|-|"));
    EXPECT_EQ(widget.valueFor("30", -1.0), -1.0);
}

TEST_F(ParameterConnectionTest, AWidgetWithoutTheMembersIsBoundWithoutThem)
{
    // A bare QObject has none of the signals and slots the other tests use. The connection is made
    // all the same and still names its widget and index.
    QObject plain;
    ParameterConnection connection(&plain, kzDSP::kzParameter(dsp.get(), BindingDsp::Knob));
    EXPECT_EQ(connection.widget(), &plain);
    EXPECT_EQ(connection.index(), static_cast<std::uint32_t>(BindingDsp::Knob));
}

} // namespace
