// The host library driving the two-class test module end to end: pairing,
// state hand-over, process blocks, parameters, units, the view, and the idle
// timer on the run loop that the factory receives.

#include "TestGain.h"
#include "ormel2-host/PluginInstance.h"

#include "platform/vst3/Interfaces.h"
#include "platform/vst3/Strings.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace vst3;
using ormel2host::HandlerCall;
using ormel2host::HostApplication;
using ormel2host::Module;
using ormel2host::PluginInstance;
using ormel2host::RunLoop;

// The build passes the bundle directory in as a string macro. Both the fixture and the test
// without a context load this module.
const std::string kTestGain = std::string(ORMEL2_TEST_BUNDLES) + "/TestGain.vst3";

// The component's state is just the gain's four bytes in the machine's own order, with no header,
// so the same helper serves to set a state and to compare one.
std::vector<char> gainState(float gain)
{
    std::vector<char> bytes(sizeof gain);
    std::memcpy(bytes.data(), &gain, sizeof gain);
    return bytes;
}

// Gives each test a freshly loaded module and an unopened instance. The tests drive time by hand
// through m_runLoop, the same loop the module's factory receives, so nothing depends on the real
// clock.
class Vst3Host : public testing::Test {
protected:
    void SetUp() override
    {
        m_runLoop = makeObject<RunLoop>();
        // The context takes the run loop, and the module load takes the context. This order is
        // what lets the plug-in find a timer source as soon as its factory has been set up.
        m_factoryContext = makeObject<HostApplication>(m_runLoop);
        std::string error;
        m_module = Module::load(kTestGain, error, static_cast<IHostApplication*>(m_factoryContext.get()));
        ASSERT_NE(m_module, nullptr) << error;
        // The instance works on the module by reference, so the module has to outlive it.
        m_instance = std::make_unique<PluginInstance>(*m_module);
    }

    void TearDown() override
    {
        // The instance goes first, because the code of its objects lies in the module's library
        // and must still be loaded when they are released. If SetUp stopped early, both pointers
        // are null and the resets do nothing.
        m_instance.reset();
        m_module.reset();
    }

    // Runs the whole opening sequence that the first test goes through step by step. A failed
    // ASSERT here leaves only this helper; the calling test is marked as failed but goes on.
    void open()
    {
        std::string error;
        ASSERT_TRUE(m_instance->open(testgain::kProcessorCid, error)) << error;
    }

    IPtr<RunLoop> m_runLoop;
    IPtr<HostApplication> m_factoryContext;
    std::unique_ptr<Module> m_module;
    std::unique_ptr<PluginInstance> m_instance;
};

TEST_F(Vst3Host, StepsPairTheClassesAndHandTheComponentStateToTheController)
{
    PluginInstance& p = *m_instance;
    ASSERT_EQ(p.createComponent(testgain::kProcessorCid), kResultOk);
    ASSERT_EQ(p.initializeComponent(), kResultOk);
    // A second initialize of the same object is refused.
    EXPECT_EQ(p.component()->initialize(static_cast<IHostApplication*>(&p.hostContext())), kResultFalse);
    // The state is set before a controller exists, so the controller can learn of the gain only
    // through the later hand-over.
    ASSERT_EQ(p.setComponentState(gainState(0.25f)), kResultOk);
    ASSERT_EQ(p.createController(), kResultOk);
    ASSERT_EQ(p.initializeController(), kResultOk);
    ASSERT_EQ(p.connect(), kResultOk);
    ASSERT_EQ(p.setComponentHandler(), kResultOk);
    // Reads the component's state and gives it to the controller. Without this step the controller
    // would still show its own default instead of 0.25.
    ASSERT_EQ(p.transferState(), kResultOk);
    // 0.25 is exact in a float, so the value survives the trip through the four state bytes
    // without rounding.
    EXPECT_DOUBLE_EQ(p.controller()->getParamNormalized(testgain::kGainId), 0.25);
    EXPECT_EQ(p.getComponentState(), gainState(0.25f));

    // Connected both ways: a second connect finds the peer already there.
    const IPtr<IConnectionPoint> controllerPoint = queryAs<IConnectionPoint>(p.controller());
    const IPtr<IConnectionPoint> componentPoint = queryAs<IConnectionPoint>(p.component());
    EXPECT_EQ(controllerPoint->connect(componentPoint.get()), kResultFalse);
    EXPECT_EQ(componentPoint->connect(controllerPoint.get()), kResultFalse);
}

TEST_F(Vst3Host, ComponentDescribesItsBuses)
{
    open();
    IComponent* component = m_instance->component();
    EXPECT_EQ(component->getBusCount(MediaTypes::kAudio, BusDirections::kInput), 1);
    EXPECT_EQ(component->getBusCount(MediaTypes::kAudio, BusDirections::kOutput), 1);
    EXPECT_EQ(component->getBusCount(MediaTypes::kEvent, BusDirections::kInput), 1);
    EXPECT_EQ(component->getBusCount(MediaTypes::kEvent, BusDirections::kOutput), 0);

    BusInfo info{};
    ASSERT_EQ(component->getBusInfo(MediaTypes::kEvent, BusDirections::kInput, 0, info), kResultOk);
    EXPECT_EQ(info.mediaType, MediaTypes::kEvent);
    EXPECT_EQ(info.direction, BusDirections::kInput);
    // An event bus counts channels too; 16 is the number of its event channels, not of audio
    // channels.
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(std::u16string(info.name), u"Events");
    EXPECT_EQ(info.busType, BusTypes::kMain);
    EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
    ASSERT_EQ(component->getBusInfo(MediaTypes::kAudio, BusDirections::kOutput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(std::u16string(info.name), u"Out");

    // The refused requests in turn: an index past the single output, a direction that is neither
    // input nor output, a media type one past the last, and the activation of an event output that
    // the component lacks.
    EXPECT_EQ(component->getBusInfo(MediaTypes::kAudio, BusDirections::kOutput, 1, info), kInvalidArgument);
    EXPECT_EQ(component->getBusInfo(MediaTypes::kAudio, 2, 0, info), kInvalidArgument);
    EXPECT_EQ(component->getBusInfo(MediaTypes::kNumMediaTypes, BusDirections::kInput, 0, info), kInvalidArgument);
    EXPECT_EQ(component->activateBus(MediaTypes::kEvent, BusDirections::kOutput, 0, 1), kInvalidArgument);
    // The last argument is the new state, so this switches the audio input off, which the
    // component accepts.
    EXPECT_EQ(component->activateBus(MediaTypes::kAudio, BusDirections::kInput, 0, 0), kResultOk);

    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(m_instance->processor()->getBusArrangement(BusDirections::kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
}

TEST_F(Vst3Host, BlocksCarrySampleAccurateChangesAndEventsAndClearThemAfterwards)
{
    open();
    PluginInstance& p = *m_instance;
    std::string error;
    ASSERT_TRUE(p.start(48000.0, 256, error)) << error;
    ASSERT_EQ(p.channelCount(BusDirections::kInput, 0), 2);
    ASSERT_EQ(p.channelCount(BusDirections::kOutput, 0), 2);
    for (int s = 0; s < 256; ++s) {
        // The two channels get different levels, so that a mix-up of left and right would show in
        // the output.
        p.input(0, 0)[s] = 1.0f;
        p.input(0, 1)[s] = 0.5f;
    }
    // Added out of order: the queue sorts them.
    p.inputChanges().addPoint(testgain::kGainId, 100, 0.25);
    p.inputChanges().addPoint(testgain::kGainId, 0, 1.0);
    p.inputEvents().addNoteOn(10, 0, 64, 1.0f);
    ASSERT_EQ(p.process(256), kResultOk);

    // The gain steps at its exact sample and is not ramped: sample 99 still has 1.0 and sample 100
    // has 0.25.
    EXPECT_FLOAT_EQ(p.output(0, 0)[99], 1.0f);
    EXPECT_FLOAT_EQ(p.output(0, 0)[100], 0.25f);
    EXPECT_FLOAT_EQ(p.output(0, 1)[9], 0.5f);
    // The note at offset 10 raises just that one sample of the right channel to 1.0; samples 9 and
    // 11 keep the input's 0.5.
    EXPECT_FLOAT_EQ(p.output(0, 1)[10], 1.0f);
    EXPECT_FLOAT_EQ(p.output(0, 1)[11], 0.5f);
    // The processor's output change reaches the host's list.
    ASSERT_EQ(p.outputChanges().getParameterCount(), 1);
    IParamValueQueue* peak = p.outputChanges().getParameterData(0);
    int32 offset = 0;
    ParamValue value = 0.0;
    EXPECT_EQ(peak->getParameterId(), testgain::kPeakId);
    ASSERT_EQ(peak->getPoint(0, offset, value), kResultOk);
    // The processor reports its value at the last sample of the block, 255 of 256. The 1.0 is the
    // highest output level, although the gain had dropped by the end.
    EXPECT_EQ(offset, 255);
    EXPECT_DOUBLE_EQ(value, 1.0);

    // Inputs are consumed: the next block keeps the last gain and has no note.
    EXPECT_EQ(p.inputChanges().getParameterCount(), 0);
    EXPECT_EQ(p.inputEvents().getEventCount(), 0);
    ASSERT_EQ(p.process(256), kResultOk);
    // No gain point was added for this block, so the processor has to carry the 0.25 over from the
    // one before.
    EXPECT_FLOAT_EQ(p.output(0, 0)[0], 0.25f);
    // Shows two things: the earlier note is gone, and the gain of 0.25 does not touch the right
    // channel, which would otherwise read 0.125.
    EXPECT_FLOAT_EQ(p.output(0, 1)[10], 0.5f);

    // A flush carries changes without audio.
    p.inputChanges().addPoint(testgain::kGainId, 0, 0.5);
    // With zero samples there is no output to look at; that the 0.5 arrived is seen in the next
    // block.
    ASSERT_EQ(p.process(0), kResultOk);
    // A block longer than announced grows the buffers and keeps the inputs.
    ProcessData& data = p.prepareBlock(1000);
    EXPECT_EQ(data.numSamples, 1000);
    EXPECT_FLOAT_EQ(p.input(0, 0)[255], 1.0f);
    ASSERT_EQ(p.processBlock(), kResultOk);
    // The input of 1.0 times the flushed gain of 0.5.
    EXPECT_FLOAT_EQ(p.output(0, 0)[0], 0.5f);
    // Only the first 256 input samples were ever written. The samples gained by growing are zero,
    // so the end of the long block is silent.
    EXPECT_FLOAT_EQ(p.output(0, 0)[999], 0.0f);
}

TEST_F(Vst3Host, TransportMovesOnOnlyWhilePlaying)
{
    open();
    PluginInstance& p = *m_instance;
    std::string error;
    ASSERT_TRUE(p.start(48000.0, 480, error)) << error;
    ASSERT_EQ(p.process(480), kResultOk);
    // The context is read after the block and has already moved on. While stopped, the continuous
    // clock gains 480 samples and the project position stays put.
    EXPECT_EQ(p.context().projectTimeSamples, 0);
    EXPECT_EQ(p.context().continousTimeSamples, 480);
    p.setPlaying(true);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p.process(480), kResultOk);
    // 48000 samples at 48 kHz and 120 BPM: one second, two quarter notes.
    EXPECT_EQ(p.context().projectTimeSamples, 48000);
    // Compared with a tolerance, since musical time is a fraction per block (0.02 quarter notes)
    // that has no exact binary form.
    EXPECT_NEAR(p.context().projectTimeMusic, 2.0, 1e-9);
    // This is the start of the current bar, not the position in it: quarter note 2 still lies in
    // the bar that began at 0.
    EXPECT_DOUBLE_EQ(p.context().barPositionMusic, 0.0);
    // 250 more blocks make 168000 samples or 3.5 seconds, which is quarter note 7. With four
    // quarters to the bar, the current bar began at 4.
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(p.process(480), kResultOk);
    EXPECT_NEAR(p.context().projectTimeMusic, 7.0, 1e-9);
    EXPECT_DOUBLE_EQ(p.context().barPositionMusic, 4.0);
}

TEST_F(Vst3Host, ControllerDescribesAndConvertsItsParameters)
{
    open();
    IEditController* controller = m_instance->controller();
    ASSERT_EQ(controller->getParameterCount(), 4);
    ParameterInfo info{};
    // The argument is a position in the list, not a parameter id; the id is in the record that
    // comes back.
    ASSERT_EQ(controller->getParameterInfo(1, info), kResultOk);
    EXPECT_EQ(info.id, testgain::kModeId);
    EXPECT_EQ(std::u16string(info.title), u"Mode");
    // Two steps mean three values, at 0.0, 0.5 and 1.0, which the table below expects as the texts
    // 0, 1 and 2.
    EXPECT_EQ(info.stepCount, 2);
    EXPECT_EQ(info.unitId, testgain::kSettingsUnitId);
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
    ASSERT_EQ(controller->getParameterInfo(0, info), kResultOk);
    EXPECT_EQ(std::u16string(info.shortTitle), u"Gn");
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, testgain::kDefaultGain);
    EXPECT_EQ(controller->getParameterInfo(4, info), kInvalidArgument);
    EXPECT_EQ(controller->getParameterInfo(-1, info), kInvalidArgument);

    struct Case {
        ParamID id;
        ParamValue value;
        const char16_t* text;
    };
    const Case cases[] = {
        {testgain::kGainId, 0.25, u"0.2500"},
        {testgain::kModeId, 0.0, u"0"},
        {testgain::kModeId, 0.5, u"1"},
        {testgain::kModeId, 1.0, u"2"},
    };
    // A locale with a decimal comma is in force for the conversions, which must still write and
    // read 0.2500 with a point. The texts would depend on the user's system otherwise.
    const ormel2test::CommaDecimalLocale commaLocale;
    // If the locale could not be set, the cases would pass without proving anything, so the test
    // stops here.
    ASSERT_TRUE(commaLocale.active());
    for (const Case& c : cases) {
        String128 text{};
        ASSERT_EQ(controller->getParamStringByValue(c.id, c.value, text), kResultOk);
        EXPECT_EQ(std::u16string(text), c.text);
        ParamValue back = -1.0;
        ASSERT_EQ(controller->getParamValueByString(c.id, text, back), kResultOk);
        // The text is converted back and must give the value it came from; for the gain that is
        // the table's one value, 0.25.
        EXPECT_DOUBLE_EQ(back, c.id == testgain::kModeId ? c.value : 0.25);
    }
    String128 text{};
    EXPECT_EQ(controller->getParamStringByValue(99, 0.5, text), kResultFalse);
    String128 garbage{u'x', 0};
    // A starting value that no conversion would produce, to show that a refused text leaves the
    // caller's variable alone.
    ParamValue untouched = 0.75;
    EXPECT_EQ(controller->getParamValueByString(testgain::kGainId, garbage, untouched), kResultFalse);
    EXPECT_DOUBLE_EQ(untouched, 0.75);

    // A value out of range is accepted and clamped, so 2.0 is stored as 1.0. An unknown id is
    // refused instead, and reading one gives 0.0 with no error.
    EXPECT_EQ(controller->setParamNormalized(testgain::kGainId, 2.0), kResultOk);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(testgain::kGainId), 1.0);
    EXPECT_EQ(controller->setParamNormalized(99, 0.5), kResultFalse);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(99), 0.0);
    EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(testgain::kGainId, 0.3), 0.3);
}

TEST_F(Vst3Host, ControllerAnswersUnitsAndProgramLists)
{
    open();
    const IPtr<IUnitInfo> units = queryAs<IUnitInfo>(m_instance->controller());
    ASSERT_TRUE(units);
    ASSERT_EQ(units->getUnitCount(), 2);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    // The program list hangs on the root unit. The settings unit below it has none and says so
    // with its own constant, not with a list id.
    EXPECT_EQ(unit.programListId, testgain::kProgramListId);
    ASSERT_EQ(units->getUnitInfo(1, unit), kResultOk);
    EXPECT_EQ(std::u16string(unit.name), u"Settings");
    EXPECT_EQ(unit.parentUnitId, kRootUnitId);
    EXPECT_EQ(unit.programListId, kNoProgramListId);
    EXPECT_EQ(units->getUnitInfo(2, unit), kInvalidArgument);

    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, testgain::kProgramListId);
    EXPECT_EQ(std::u16string(list.name), u"Programs");
    EXPECT_EQ(list.programCount, 2);
    String128 name{};
    ASSERT_EQ(units->getProgramName(testgain::kProgramListId, 1, name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"Loud");
    // Here only failure matters, not which code reports it: index 2 is past the two programs, and
    // 7 is no list of this module.
    EXPECT_NE(units->getProgramName(testgain::kProgramListId, 2, name), kResultOk);
    EXPECT_NE(units->getProgramName(7, 0, name), kResultOk);
    EXPECT_EQ(units->selectUnit(testgain::kSettingsUnitId), kResultOk);
    EXPECT_EQ(units->getSelectedUnit(), testgain::kSettingsUnitId);
}

TEST_F(Vst3Host, IdleTimerRunsOnTheFactoryRunLoopAndReachesTheHandler)
{
    open();
    // Opening the instance is enough to start the timer; neither start nor a process call is
    // needed.
    ASSERT_EQ(m_runLoop->timerCount(), 1);
    EXPECT_EQ(m_runLoop->advance(39), 0);
    // The clock goes from 39 to 120. The timer runs every 40, so it fires at 40, 80 and 120.
    EXPECT_EQ(m_runLoop->advance(81), 3);
    const std::vector<HandlerCall> expected = {
        {HandlerCall::BeginEdit, testgain::kTicksId},
        {HandlerCall::PerformEdit, testgain::kTicksId, 0.01},
        {HandlerCall::EndEdit, testgain::kTicksId},
        {HandlerCall::BeginEdit, testgain::kTicksId},
        {HandlerCall::PerformEdit, testgain::kTicksId, 0.02},
        {HandlerCall::EndEdit, testgain::kTicksId},
        {HandlerCall::BeginEdit, testgain::kTicksId},
        {HandlerCall::PerformEdit, testgain::kTicksId, 0.03},
        {HandlerCall::EndEdit, testgain::kTicksId},
        {HandlerCall::NotifyProgramListChange, testgain::kProgramListId, 0.0, -1},
    };
    // Each tick brings a begin, an edit and an end, with the value rising by 0.01. The third tick
    // adds a program list change, which makes ten calls.
    const std::vector<HandlerCall> calls = m_instance->handler().calls();
    // Has to stop the test on a mismatch, as the loop below uses the same index for both lists.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], expected[i]) << i << ": " << describe(calls[i]);
    EXPECT_EQ(describe(calls[1]), "performEdit 2 0.01");
    EXPECT_EQ(describe(calls[9]), "notifyProgramListChange 1 -1");

    // Closing must take the timer off the loop. The loop outlives the instance and would otherwise
    // call a handler whose plug-in is gone.
    m_instance->close();
    EXPECT_EQ(m_runLoop->timerCount(), 0);
}

TEST_F(Vst3Host, RunLoopThatRefusesLeavesTheModuleWithoutTimer)
{
    // Set before opening, because that is when the module asks for its timer. The refusal must not
    // make opening fail.
    m_runLoop->setRefuseAll(true);
    open();
    EXPECT_EQ(m_runLoop->timerCount(), 0);
    m_runLoop->setRefuseAll(false);
    // 400 would be ten periods of the timer. No call arrives, so the module did not try again once
    // the loop accepted timers.
    EXPECT_EQ(m_runLoop->advance(400), 0);
    EXPECT_TRUE(m_instance->handler().calls().empty());
}

TEST_F(Vst3Host, EditorViewEmbedsInAnX11WindowAtItsOwnSize)
{
    open();
    EXPECT_EQ(m_instance->controller()->createView("other"), nullptr);
    // The view comes as a raw pointer with one reference that belongs to the caller; the release
    // at the end gives it back.
    IPlugView* view = m_instance->controller()->createView(kEditorViewType);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
    ViewRect rect{};
    ASSERT_EQ(view->getSize(&rect), kResultOk);
    EXPECT_EQ(rect.getWidth(), testgain::kViewWidth);
    EXPECT_EQ(rect.getHeight(), testgain::kViewHeight);
    EXPECT_EQ(view->canResize(), kResultFalse);
    // An X11 window id is a number that merely travels in a pointer argument. It is not an
    // address.
    void* window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x3a00007));
    // The refused attempt must leave the view unattached, so that the next call with the right
    // type succeeds.
    EXPECT_EQ(view->attached(window, "HWND"), kResultFalse);
    EXPECT_EQ(view->attached(window, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(view->removed(), kResultOk);
    // The answer is the remaining count. Zero shows that neither the controller nor the attachment
    // kept a reference.
    EXPECT_EQ(view->release(), 0u);
}

// Stands outside the fixture because the fixture always passes a context. Without one there is no
// run loop to find, and opening, starting and processing have to work all the same.
TEST(Vst3HostWithoutContext, ModuleWithoutHostContextRunsWithoutTimer)
{
    std::string error;
    const auto module = Module::load(kTestGain, error);
    ASSERT_NE(module, nullptr) << error;
    // Declared after the module, so it is destroyed before the module is unloaded.
    PluginInstance instance(*module);
    ASSERT_TRUE(instance.open(testgain::kProcessorCid, error)) << error;
    ASSERT_TRUE(instance.start(44100.0, 64, error)) << error;
    EXPECT_EQ(instance.process(64), kResultOk);
    instance.close();
    // After closing, the accessor returns null and not a pointer to the released component.
    EXPECT_EQ(instance.component(), nullptr);
}

} // namespace
