// Target bindings: parameters, actions and data items named by "target" texts.
#include "BindingRig.h"
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/ParameterConnection.h"

#include <gtest/gtest.h>

namespace {

using ormel2test::ActionNode;
using ormel2test::BindingDsp;
using ormel2test::CountingAction;
using ormel2test::CountingFactory;
using ormel2test::DspPtr;
using ormel2test::ProbeWidget;

// Binds probe widgets to target texts, then follows what travels between widget, DSP, action and
// hook, and when a binding ends. The fixture's members share one DSP: the Dispatcher is built on
// it, node X hangs from it, and the hook factory counts how often data records trigger and are
// deleted. A typical test binds first, then raises a change on the DSP or emits a widget signal,
// and reads the recorded results. Members die in reverse order, so the widget goes while the
// Dispatcher lives, and the Dispatcher goes before its DSP.
class DispatcherTest : public testing::Test {
protected:
    DispatcherTest()
    {
        // The three actions are made alike; their names are all the fixture varies between them,
        // yet HoldUntriggering reacts to press and release instead of the click.
        node.actions["Act"] = std::make_unique<CountingAction>();
        node.actions["Other"] = std::make_unique<CountingAction>();
        node.actions["HoldUntriggering"] = std::make_unique<CountingAction>();
        dispatcher.setHook(factory);
    }

    CountingAction& action(const char* name) { return *node.actions[name]; }
    int triggers(std::uint32_t id) { return (*factory->triggers)[static_cast<int>(id)]; }
    std::vector<std::uint32_t> userIds() const
    {
        std::vector<std::uint32_t> ids;
        for (const DispatcherRecord* record : dispatcher.userRecords())
            ids.push_back(record->id);
        return ids;
    }

    ormel2test::WithApplication application;
    DspPtr dsp{new BindingDsp};
    ActionNode node{dsp.get(), "X"};
    // Handed to the Dispatcher through setHook; the fixture keeps the plain pointer to read the
    // counts and does not delete it.
    CountingFactory* factory = new CountingFactory;
    Dispatcher dispatcher{dsp.get()};
    ProbeWidget widget;
};

constexpr std::uint32_t kFx1Changed = kiv::fourCC("fx1c");

struct Edit {
    char kind; // b, v, e begin, value, end; m menu
    kivPlugin::IDSPInterface* dsp;
    long index;
    float value;
    // Floats are compared exactly, which works because the expected values, 0.0f and 0.5f, have
    // exact binary forms.
    bool operator==(const Edit& o) const
    {
        return kind == o.kind && dsp == o.dsp && index == o.index && value == o.value;
    }
};

// The edit signals the Router receives.
struct EditLog {
    // The lambdas capture this and are connected without a context object, so the connections last
    // as long as the Dispatcher. Keep the log where it was built, and send no edits once it is
    // gone.
    explicit EditLog(Dispatcher& dispatcher)
    {
        using Target = kivPlugin::IDSPInterface*;
        QObject::connect(&dispatcher, qOverload<Target, long>(&Dispatcher::beginValueChange), [this](Target d, long i) {
            edits.push_back({'b', d, i, 0.0f});
        });
        QObject::connect(
            &dispatcher, qOverload<Target, long, float>(&Dispatcher::valueChanged), [this](Target d, long i, float v) {
                edits.push_back({'v', d, i, v});
            });
        QObject::connect(&dispatcher, qOverload<Target, long>(&Dispatcher::endValueChange), [this](Target d, long i) {
            edits.push_back({'e', d, i, 0.0f});
        });
        QObject::connect(&dispatcher, qOverload<Target, long, QPoint>(&Dispatcher::contextMenuRequested),
            [this](Target d, long i, QPoint) {
                edits.push_back({'m', d, i, 0.0f});
            });
    }
    std::vector<Edit> edits;
};

TEST_F(DispatcherTest, AParameterAndAUserRecordFromOneTarget)
{
    EXPECT_TRUE(dispatcher.bindWidget(&widget, "FX1_KNOB1|./user:fx1c"));
    const std::vector<kzDSP::kzParameter> bound = dispatcher.findParameter(&widget);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].dsp, static_cast<kivPlugin::IDSPInterface*>(dsp.get()));
    EXPECT_EQ(bound[0].index, BindingDsp::Knob);
    // The characters are packed with the first one in the top byte: 'f' 0x66, 'x' 0x78, '1' 0x31,
    // 'c' 0x63.
    EXPECT_EQ(userIds(), std::vector<std::uint32_t>{0x66783163u});
    // The hook sees the part, and the record shows its item at once.
    EXPECT_EQ(factory->targets, std::vector<std::string>{"./user:fx1c"});
    EXPECT_EQ(triggers(kFx1Changed), 1);
}

TEST_F(DispatcherTest, AUserRecordAndAnActionAnswerFalseButBothAreWired)
{
    // False does not mean that nothing was bound: with an action as the last part the answer is
    // false, although the record and the action both work afterwards.
    EXPECT_FALSE(dispatcher.bindWidget(&widget, "./user:162|./X/Act"));
    EXPECT_EQ(userIds(), std::vector<std::uint32_t>{162u});
    Q_EMIT widget.clicked();
    EXPECT_EQ(action("Act").triggers, 1);

    int state = 0;
    QObject::connect(&dispatcher, &Dispatcher::stateChanged, [&] { ++state; });
    action("Act").changeState();
    Q_EMIT widget.stateChanged();
    // One count comes from the action's own change and one from the widget's signal; both are
    // passed on as the same stateChanged.
    EXPECT_EQ(state, 2);
}

TEST_F(DispatcherTest, AnUntriggeringActionFollowsPressAndRelease)
{
    dispatcher.bindWidget(&widget, "./X/HoldUntriggering");
    Q_EMIT widget.clicked();
    // The click alone must leave the count at 0, or a full press, release and click by the user
    // would trigger the action twice.
    EXPECT_EQ(action("HoldUntriggering").triggers, 0);
    Q_EMIT widget.pressed();
    Q_EMIT widget.released();
    EXPECT_EQ(action("HoldUntriggering").triggers, 1);
    EXPECT_EQ(action("HoldUntriggering").untriggers, 1);
}

TEST_F(DispatcherTest, RebindingAWidgetLeavesItsOldActionAlone)
{
    dispatcher.bindWidget(&widget, "./X/Act");
    dispatcher.disconnectObject(&widget);
    dispatcher.bindWidget(&widget, "./X/Other");
    Q_EMIT widget.clicked();
    EXPECT_EQ(action("Act").triggers, 0);
    EXPECT_EQ(action("Other").triggers, 1);

    int state = 0;
    QObject::connect(&dispatcher, &Dispatcher::stateChanged, [&] { ++state; });
    action("Act").changeState();
    EXPECT_EQ(state, 0);
    Q_EMIT widget.stateChanged();
    // Exactly one: had the first binding's link from the widget survived disconnectObject, this
    // single signal would be counted twice.
    EXPECT_EQ(state, 1);
}

TEST_F(DispatcherTest, AnIdleRecordRefreshesAtEveryFlush)
{
    EXPECT_TRUE(dispatcher.bindWidget(&widget, "./idle:182"));
    ASSERT_EQ(dispatcher.idleRecords().size(), 1u);
    EXPECT_EQ(dispatcher.idleRecords()[0]->id, 182u);
    // Unlike a user record, which triggers once while it is being bound, an idle record waits for
    // the first flush.
    EXPECT_EQ(triggers(182), 0);
    dispatcher.flushPending();
    dispatcher.flushPending();
    EXPECT_EQ(triggers(182), 2);
}

TEST_F(DispatcherTest, DataIdsAreDecimalOrUpToFourCharacters)
{
    struct Case {
        const char* target;
        std::uint32_t id;
    };
    // Digits alone are read as a decimal number up to 2147483647, and anything larger gives 0.
    // Other texts give their first four characters, so "12ab" is packed although it starts with
    // digits, "abcdef" loses "ef", and "ab" is filled up with zero bytes at the low end. A
    // repeated "./" changes nothing, and the idle part of the last case does not show among the
    // user ids.
    const Case cases[] = {
        {"./user:abcdef", 0x61626364u},
        {"./user:12ab", 0x31326162u},
        {"./user:12345", 12345u},
        {"./user:1234", 1234u},
        {"./user:2147483647", 2147483647u},
        {"./user:2147483648", 0u},
        {"./user:99999999999999999999", 0u},
        {"./user:ab", 0x61620000u},
        {"././user:7", 7u},
        {"./idle:3000|./user:x", 0x78000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // A new widget for each case: its destruction at the end of the pass removes its record,
        // so the next pass again finds exactly one.
        ProbeWidget probe;
        EXPECT_TRUE(dispatcher.bindWidget(&probe, c.target));
        ASSERT_EQ(userIds().size(), 1u);
        EXPECT_EQ(userIds()[0], c.id);
    }
}

TEST_F(DispatcherTest, ADataPathWithoutAnIdBindsNothing)
{
    for (const char* target : {"./user:", "./user:-3", "./idle:"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(dispatcher.bindWidget(&widget, target));
    }
    // The id is checked before the hook is asked, so the factory has seen none of these targets.
    EXPECT_TRUE(factory->targets.empty());
    EXPECT_TRUE(dispatcher.userRecords().empty());
    EXPECT_TRUE(dispatcher.idleRecords().empty());
}

TEST_F(DispatcherTest, ADataPathTheHookRefusesOrNotOnADspBindsNothing)
{
    factory->refuse = true;
    EXPECT_FALSE(dispatcher.bindWidget(&widget, "./user:5"));
    factory->refuse = false;
    EXPECT_FALSE(dispatcher.bindWidget(&widget, "./X/user:5"));
    // The refused target did reach the hook, but the one below node X did not: the owner of the
    // path is ruled out before the hook is asked.
    EXPECT_EQ(factory->targets, std::vector<std::string>{"./user:5"});
    EXPECT_TRUE(dispatcher.userRecords().empty());
    EXPECT_TRUE(dispatcher.connectionsOf(nullptr).empty());
}

TEST_F(DispatcherTest, NamesOfNothingAndNegativeIndicesBindNothing)
{
    for (const char* target : {"", "NOSUCH", "./X/NoSuchAction", "BROKEN", "|", "FX1_KNOB1|"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(dispatcher.bindWidget(&widget, target));
    }
    // Only the part before the trailing '|' binds.
    EXPECT_EQ(dispatcher.connectionsOf(&widget).size(), 1u);
}

TEST_F(DispatcherTest, AFourCharacterIndexIsBoundWithoutADenseTable)
{
    EXPECT_TRUE(dispatcher.bindWidget(&widget, "MUTE"));
    const std::vector<kzDSP::kzParameter> bound = dispatcher.findParameter(&widget);
    ASSERT_EQ(bound.size(), 1u);
    // The code is 0x6d757465, over 1.8 billion, so a table with a slot for every index up to it
    // would be enormous. It still fits a signed 32-bit index because its top byte is below 0x80.
    EXPECT_EQ(bound[0].index, static_cast<std::int32_t>(kiv::fourCC("mute")));
    // The Mute row's default.
    EXPECT_EQ(widget.defaults, std::vector<double>{0.0});
    dsp->raise(kzEventValueChanged, static_cast<int>(kiv::fourCC("mute")), 1.0f);
    EXPECT_EQ(widget.values.back(), 1.0);
    dispatcher.sendAutomationState(dsp.get(), static_cast<int>(kiv::fourCC("mute")), 2);
    EXPECT_EQ(widget.automation, std::vector<int>{2});
}

TEST_F(DispatcherTest, ValueChangesReachEveryBindingAndSteppedOnesAreQuantised)
{
    ProbeWidget stepped;
    dispatcher.bindWidget(&widget, "FX1_KNOB1");
    // Binding the same widget to the same parameter again adds a second connection rather than
    // replacing the first, so one change arrives twice.
    dispatcher.bindWidget(&widget, "FX1_KNOB1");
    dispatcher.bindWidget(&stepped, "STEPS");
    // Drops whatever arrived during binding, so that the checks below see just the two changes
    // made after it.
    widget.values.clear();
    stepped.values.clear();
    int pushed = 0;
    QObject::connect(&dispatcher, &Dispatcher::someValueChanged, [&] { ++pushed; });

    dsp->setParameter(BindingDsp::Knob, 0.6f);
    dsp->setParameter(BindingDsp::Steps, 0.3f);
    // The float is widened for the comparison, since 0.6f as a double is not equal to the literal
    // 0.6.
    EXPECT_EQ(widget.values, std::vector<double>(2, static_cast<double>(0.6f)));
    // Four steps: 0.3 is step 1 of 4.
    EXPECT_EQ(stepped.values, std::vector<double>{0.25});
    // Counted per widget update, not per parameter change: two for the doubly bound knob and one
    // for the steps.
    EXPECT_EQ(pushed, 3);
}

TEST_F(DispatcherTest, WhileNotifyIsOffWidgetsKeepTheirValuesUntilItIsOnAgain)
{
    dispatcher.bindWidget(&widget, "STEPS");
    widget.values.clear();
    dispatcher.disableNotify();
    dsp->setParameter(BindingDsp::Steps, 0.3f);
    EXPECT_TRUE(widget.values.empty());
    dispatcher.enableNotify();
    // The widget catches up with the DSP's current value, quantised as usual: 0.3 times 4 is 1.2,
    // hence step 1 and 0.25.
    EXPECT_EQ(widget.values, std::vector<double>{0.25});
}

TEST_F(DispatcherTest, EditsAreReportedWithTheValueReadBack)
{
    dispatcher.bindWidget(&widget, "FX1_KNOB1");
    EditLog log(dispatcher);
    // Makes the DSP keep something other than what the widget sends: 0.7 goes in, and the log must
    // show the 0.5 that is read back.
    dsp->clampTo = 0.5f;

    Q_EMIT widget.beginValueChange();
    Q_EMIT widget.valueChanged(0.7);
    Q_EMIT widget.endValueChange();
    kivPlugin::IDSPInterface* const d = dsp.get();
    EXPECT_EQ(log.edits,
        (std::vector<Edit>{
            {'b', d, BindingDsp::Knob, 0.0f}, {'v', d, BindingDsp::Knob, 0.5f}, {'e', d, BindingDsp::Knob, 0.0f}}));
}

TEST_F(DispatcherTest, AUserRecordTriggersAtOnceOnTheEditorThreadAndNotAgainAtTheFlush)
{
    dispatcher.bindWidget(&widget, "./user:fx1c");
    dsp->raise(kzEventDataChanged, static_cast<int>(kFx1Changed), 0.0f);
    // One trigger from binding and one from the change just raised, with no flush in between.
    EXPECT_EQ(triggers(kFx1Changed), 2);
    dispatcher.flushPending();
    EXPECT_EQ(triggers(kFx1Changed), 2);
    // Another id of the same DSP leaves it alone.
    dsp->raise(kzEventDataChanged, 162, 0.0f);
    EXPECT_EQ(triggers(kFx1Changed), 2);
}

TEST_F(DispatcherTest, BindingsGoWithTheirWidgetAndAllGoForNull)
{
    {
        ProbeWidget gone;
        dispatcher.bindWidget(&gone, "FX1_KNOB1|./user:fx1c|./idle:182|./X/Act");
    }
    EXPECT_TRUE(dispatcher.connectionsOf(nullptr).empty());
    EXPECT_TRUE(dispatcher.userRecords().empty());
    EXPECT_TRUE(dispatcher.idleRecords().empty());
    // Two of the four parts are data records, the user and the idle one, and each has its
    // notification deleted once; the parameter and the action add nothing to this count.
    EXPECT_EQ(*factory->deleted, 2);

    dispatcher.bindWidget(&widget, "FX1_KNOB1|./user:fx1c");
    // Null stands for every widget here, whereas the block above relied on the widget's
    // destructor.
    dispatcher.disconnectObject(nullptr);
    EXPECT_TRUE(dispatcher.connectionsOf(nullptr).empty());
    EXPECT_TRUE(dispatcher.userRecords().empty());
    // The DSP is still watched; its changes find nothing to update.
    widget.values.clear();
    dsp->setParameter(BindingDsp::Knob, 0.9f);
    dsp->raise(kzEventDataChanged, static_cast<int>(kFx1Changed), 0.0f);
    EXPECT_TRUE(widget.values.empty());
    EXPECT_EQ(dispatcher.watchedDspCount(), 1);
}

TEST_F(DispatcherTest, AutomationStatesReachTheBoundWidgets)
{
    int requested = 0;
    // Connected before binding, because the request is sent during bindWidget itself.
    QObject::connect(&dispatcher, &Dispatcher::automationStateRequested, [&] { ++requested; });
    dispatcher.bindWidget(&widget, "PLAIN");
    EXPECT_EQ(requested, 1);
    dispatcher.sendAutomationState(dsp.get(), BindingDsp::Plain, 3);
    dispatcher.sendAutomationState(dsp.get(), BindingDsp::Knob, 4);
    dispatcher.sendAutomationState(dsp.get(), -1, 5);
    // Just the state for the bound index arrives: nothing is bound to the knob, and -1 matches no
    // binding.
    EXPECT_EQ(widget.automation, std::vector<int>{3});
}

TEST(DispatcherWithoutDsp, AConnectionWhoseDspWentReportsWithoutIt)
{
    ormel2test::WithApplication application;
    DspPtr dsp{new BindingDsp};
    Dispatcher dispatcher{dsp.get()};
    ProbeWidget widget;
    dispatcher.bindWidget(&widget, "FX1_KNOB1");
    EditLog log(dispatcher);
    // The DSP goes before the Dispatcher that was built on its plain pointer, the reverse of the
    // fixture's order. The connection must notice this and report null, while it still knows its
    // index.
    dsp.reset();
    Q_EMIT widget.beginValueChange();
    Q_EMIT widget.valueChanged(0.3);
    Q_EMIT widget.contextMenuRequested(QPoint(4, 5));
    // No DSP, so no value to read: only begin and the menu request.
    EXPECT_EQ(
        log.edits, (std::vector<Edit>{{'b', nullptr, BindingDsp::Knob, 0.0f}, {'m', nullptr, BindingDsp::Knob, 0.0f}}));
}

TEST(DispatcherLookup, TheNearestAncestorWithADispatcherPublishesIt)
{
    Dispatcher dispatcher(nullptr);
    // Parents are declared before their children, so the children are destroyed first and leave
    // their parent; a parent dying first would try to delete objects on the stack.
    QObject top;
    QObject middle(&top);
    QObject leaf(&middle);
    EXPECT_EQ(findDispatcher(&leaf), nullptr);
    setDispatcherProperty(&top, &dispatcher);
    setDispatcherProperty(&middle, nullptr);
    // The null published on middle does not end the search, which goes on to top. The next check
    // shows that the search starts with the object itself.
    EXPECT_EQ(findDispatcher(&leaf), &dispatcher);
    EXPECT_EQ(findDispatcher(&top), &dispatcher);
}

} // namespace
