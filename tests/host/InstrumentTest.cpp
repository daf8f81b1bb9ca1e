// The instrument itself behind the processor: processor and controller
// paired through their connection points, notes through process, silence
// without content, two instruments under one host context.

#include "HostRig.h"

#include "editor/Ormel2Controller.h"
#include "host/KivVstController.h"
#include "host/KivVstRegistry.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/Router.h"
#include "platform/vst3/Strings.h"
#include "tools/common/AudioMeasures.h"
#include "tools/common/DemoContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace vst3;
using hosttest::Controller;
using ormel2host::ComponentHandler;
using ormel2host::HandlerCall;

// Gives each test its own settings and content folder. The settings belong to the base class, so
// they outlive whatever processors a derived fixture holds, and the environment is restored only
// after those are gone.
class Instrument : public testing::Test {
protected:
    explicit Instrument(bool withContent = true)
        : m_settings(std::string())
    {
        // Runs once m_settings has redirected the settings, and before a test body or SetUp makes
        // its first processor.
        ormel2test::installContentFolder(m_settings.folder().path() + "/programs", withContent);
    }

    static Ormel2Plugin* pluginOf(const hosttest::Processor& p)
    {
        // Null when the processor's instance is null or of another type, which is why the first
        // test asserts on it before use.
        return dynamic_cast<Ormel2Plugin*>(p.get().instance());
    }

    // frames of output after a note-on of pitch at frame 0, in blocks of 512.
    static std::vector<float> play(hosttest::Processor& p, hosttest::Block& block, int16 pitch, int frames)
    {
        std::vector<float> interleaved;
        // Whole blocks are rendered, so frames is rounded up: 1000 gives two blocks, 1024 frames
        // and 2048 interleaved values. No note-off is sent, so the note is still held when play
        // returns.
        for (int done = 0; done < frames; done += 512) {
            if (done == 0)
                block.noteOn(0, 0, pitch, 0.8f);
            ProcessData& data = block.prepare(512, 0, 2);
            // prepare leaves the outputs at zero, which would pass for silence. Filling them with
            // 0.5 makes the silence test fail if process does not write the buffers.
            std::fill_n(block.output(0), 512, 0.5f);
            std::fill_n(block.output(1), 512, 0.5f);
            EXPECT_EQ(p.audio()->process(data), kResultOk);
            // prepare keeps the event list, so without this the note-on would sound again in each
            // following block.
            block.events.clear();
            for (int i = 0; i < 512; ++i) {
                interleaved.push_back(block.output(0)[i]);
                interleaved.push_back(block.output(1)[i]);
            }
        }
        return interleaved;
    }

    static double peak(const std::vector<float>& interleaved)
    {
        // std::max keeps its first argument when the second is NaN, so a NaN sample leaves the
        // peak unchanged. Tests that care about broken samples check std::isfinite themselves.
        double largest = 0.0;
        for (const float v : interleaved)
            largest = std::max(largest, static_cast<double>(std::fabs(v)));
        return largest;
    }

    hosttest::IsolatedSettings m_settings;
};

class InstrumentWithoutContent : public Instrument {
protected:
    // googletest builds fixtures through a default constructor, so the choice of no content needs
    // a class of its own.
    InstrumentWithoutContent()
        : Instrument(false)
    { }
};

TEST_F(InstrumentWithoutContent, ContentMissingAndProcessRendersSilence)
{
    hosttest::Processor p;
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_EQ(p.setup(), kResultOk);
    ASSERT_NE(pluginOf(p), nullptr);
    EXPECT_TRUE(pluginOf(p)->controller()->contentMissing());
    hosttest::Block block;
    const std::vector<float> out = play(p, block, 60, 4096);
    // Exactly zero is expected, with no tolerance, so even a tiny residue counts as sound.
    EXPECT_EQ(peak(out), 0.0);
    // The idle tick runs with the editor and without content.
    EXPECT_EQ(p.runLoop()->advance(200), 5);
}

TEST_F(Instrument, PlaysANoteThroughProcess)
{
    hosttest::Processor p;
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_EQ(p.setup(), kResultOk);
    EXPECT_FALSE(pluginOf(p)->controller()->contentMissing());
    hosttest::Block block;
    // Banks load at idle.
    p.runLoop()->advance(400);
    // 8192 frames are 16 blocks, about 186 ms at 44100 Hz, which leaves the note time to rise
    // above the 1e-3 threshold.
    const std::vector<float> out = play(p, block, 60, 8192);
    EXPECT_GT(peak(out), 1e-3);
    for (const float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(Instrument, ControllerFindsTheInstanceOfItsConnectedProcessor)
{
    hosttest::Processor p;
    Controller c;
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_EQ(c.initialize(p.context()), kResultOk);
    c.connect(p);
    EXPECT_TRUE(c.get().isPaired());
    EXPECT_EQ(c.get().processor(), &p.get());
    EXPECT_EQ(c.get().instance(), p.get().instance());
    EXPECT_EQ(p.get().controller(), &c.get());

    // Editor gestures reach the host through the controller's handler.
    p.get().beginEdit(6);
    // 0.25 is exact in both float and double, so the recorded value can be compared for equality.
    // The whole list is compared, so an extra, missing or reordered call fails too.
    p.get().performEdit(6, 0.25f);
    p.get().endEdit(6);
    EXPECT_EQ(c.handler().calls(),
        (std::vector<HandlerCall>{
            {HandlerCall::BeginEdit, 6}, {HandlerCall::PerformEdit, 6, 0.25}, {HandlerCall::EndEdit, 6}}));
    EXPECT_FLOAT_EQ(pluginOf(p)->router()->getParameter(6), 0.25f);

    // The processor is still initialized here, so the cleared pointer comes from the controller
    // leaving and not from the processor's own terminate.
    c.terminate();
    EXPECT_EQ(p.get().controller(), nullptr);
    EXPECT_TRUE(kivvst::controllerRegistry().empty());
}

// Host texts read back through each row's type: the text of every host
// parameter at five values gives a value with the same text, and typed
// texts read as the types' laws give them.
TEST_F(Instrument, HostTextsReadBackThroughEachRowsType)
{
    hosttest::Processor p;
    Controller c;
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_EQ(c.initialize(p.context()), kResultOk);
    c.connect(p);
    // Must come before the texts are read, or the list rows would be checked against their earlier
    // entries.
    p.runLoop()->advance(400); // the content lists replace the list rows
    KivVstController& controller = c.get();
    auto shown = [&](ParamID id, ParamValue value) {
        String128 text{};
        EXPECT_EQ(controller.getParamStringByValue(id, value, text), kResultOk) << id;
        return std::u16string(text);
    };
    const ParamID count = static_cast<ParamID>(pluginOf(p)->router()->getParameterCount(false));
    // The ids tested run from 0 to 147 without a gap, so a row added or removed has to be
    // reflected here.
    ASSERT_EQ(count, 148u);
    for (ParamID id = 0; id < count; ++id) {
        for (const double value : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            std::u16string text = shown(id, value);
            ParamValue back = -1.0;
            ASSERT_EQ(controller.getParamValueByString(id, text.data(), back), kResultOk)
                << id << " '" << utf16ToUtf8(text.c_str()) << "'";
            // Texts are compared, not values, because a rounded text can stand for a range of
            // values and need not return the one it was made from.
            EXPECT_EQ(shown(id, back), text) << id << " at " << value << ": '" << utf16ToUtf8(text.c_str()) << "'";
        }
    }

    struct Typed {
        ParamID id;
        const char16_t* text;
        double value;
    };
    // The values are normalized to 0..1. For -6 dB the exponent is -12 * 0.025 = -0.3, and 10^-0.3
    // = 0.501187; 0 dB gives 10^-0.15 = 0.707946. On a -100..100 scale, 50 gives (50 + 100) / 200
    // = 0.75, and +12 semitones give (12 + 36) / 72. The lower-case "r50" and the shortened "mo"
    // show that case and a partial name are accepted.
    const Typed typed[] = {
        {13, u"-6.0", 0.50118723}, // dB: 10^((-6 - 6) 0.025)
        {13, u"0", 0.70794578}, {14, u"L 50", 0.25}, // pan
        {14, u"r50", 0.75}, {0, u"50", 0.75}, // -100..100 %
        {15, u"Off", 0.0}, {15, u"On", 1.0}, {18, u"+12", 48.0 / 72.0}, // -36..36 semitones
        {20, u"C3", 60.0 / 127.0}, // note 60
        {114, u"mo", 1.0}, // "Poly|Mono"
        {117, u"7", 7.0 / 12.0}, // 0..12 semitones
    };
    for (const Typed& t : typed) {
        std::u16string text(t.text);
        // Starts outside 0..1, so a call that reports success without writing the value fails the
        // comparison.
        ParamValue value = -1.0;
        ASSERT_EQ(controller.getParamValueByString(t.id, text.data(), value), kResultOk) << t.id;
        EXPECT_NEAR(value, t.value, 1e-6) << t.id << " '" << utf16ToUtf8(t.text) << "'";
    }
    std::u16string text(u"1");
    ParamValue value = 0.0;
    // Id 5148 lies beyond the rows, and the text must be refused although it is a valid number.
    EXPECT_EQ(controller.getParamValueByString(count + 5000, text.data(), value), kResultFalse);
}

TEST_F(Instrument, ControllerInitialisedBeforeItsProcessorIsInitialisedOnceTheyPair)
{
    hosttest::Processor p;
    Controller c;
    // The processor has not been initialized yet, so there is no instance for the controller to
    // find under this context.
    EXPECT_EQ(c.initialize(p.context()), kResultFalse);
    EXPECT_EQ(c.get().instance(), nullptr);
    ASSERT_EQ(p.initialize(), kResultOk);
    // Connecting does what the early initialize could not: the controller gets its instance and
    // becomes findable by context.
    c.connect(p);
    EXPECT_EQ(c.get().instance(), p.get().instance());
    EXPECT_EQ(c.get().chosenContext(), static_cast<IHostApplication*>(&p.context()));
    EXPECT_EQ(kivvst::findController(static_cast<IHostApplication*>(&p.context())), &c.get());
    // Its initialize has run: a further one is refused by the base.
    EXPECT_EQ(c.initialize(p.context()), kResultFalse);
}

// Two instruments as a host with one context for all makes them: each
// controller is paired with its own processor through the connection point.
class TwoInstruments : public Instrument, public testing::WithParamInterface<bool> {
protected:
    // The second processor takes the first one's context, and both pairs are initialized before
    // either is connected. The context alone therefore cannot tell the instances apart, and the
    // connection has to settle the pairing. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        m_first = std::make_unique<hosttest::Processor>();
        m_second = std::make_unique<hosttest::Processor>(m_first->contextPtr());
        m_firstController = std::make_unique<Controller>();
        m_secondController = std::make_unique<Controller>();
        ASSERT_EQ(m_first->initialize(), kResultOk);
        ASSERT_EQ(m_firstController->initialize(m_first->context()), kResultOk);
        ASSERT_EQ(m_second->initialize(), kResultOk);
        ASSERT_EQ(m_secondController->initialize(m_second->context()), kResultOk);
        m_firstController->connect(*m_first);
        m_secondController->connect(*m_second);
        ASSERT_EQ(m_first->setup(), kResultOk);
        ASSERT_EQ(m_second->setup(), kResultOk);
    }

    // Members are destroyed in reverse order, so both controllers disconnect before either
    // processor goes away. Keep the controllers declared last.
    std::unique_ptr<hosttest::Processor> m_first;
    std::unique_ptr<hosttest::Processor> m_second;
    std::unique_ptr<Controller> m_firstController;
    std::unique_ptr<Controller> m_secondController;
};

// A TEST_F on this fixture runs once and has no parameter, so GetParam must not be called in it.
TEST_F(TwoInstruments, EachControllerHearsOnlyItsOwnProcessor)
{
    EXPECT_NE(m_first->get().instance(), m_second->get().instance());
    EXPECT_EQ(m_firstController->get().instance(), m_first->get().instance());
    EXPECT_EQ(m_secondController->get().instance(), m_second->get().instance());
    EXPECT_EQ(m_first->get().controller(), &m_firstController->get());
    EXPECT_EQ(m_second->get().controller(), &m_secondController->get());

    // Different ids and values, sent to the second instrument first, so a call that lands on the
    // wrong handler shows in the lists.
    m_second->get().performEdit(9, 0.75f);
    m_first->get().performEdit(10, 0.5f);
    EXPECT_EQ(m_firstController->handler().calls(), (std::vector<HandlerCall>{{HandlerCall::PerformEdit, 10, 0.5}}));
    EXPECT_EQ(m_secondController->handler().calls(), (std::vector<HandlerCall>{{HandlerCall::PerformEdit, 9, 0.75}}));
    EXPECT_FLOAT_EQ(pluginOf(*m_second)->router()->getParameter(9), 0.75f);
    // Holds only while row 9 does not start at 0.75, the value sent to the other instrument.
    EXPECT_NE(pluginOf(*m_first)->router()->getParameter(9), 0.75f);

    // A parameter change that a moved MIDI controller reports from the DSP
    // side of the second instrument.
    m_firstController->handler().clear();
    // Both lists are emptied so that the comparisons below see just the report that follows.
    m_secondController->handler().clear();
    kivPlugin::IDSPInterface* const secondDsp = pluginOf(*m_second)->router();
    // Called on the thread that made the instruments, the report is expected at the handler at
    // once, with no run loop advance in between.
    m_second->get().parameterChanged(secondDsp, 11, 0.125f);
    EXPECT_EQ(m_secondController->handler().calls(), (std::vector<HandlerCall>{{HandlerCall::PerformEdit, 11, 0.125}}));
    EXPECT_TRUE(m_firstController->handler().calls().empty());
}

TEST_F(TwoInstruments, PlayDifferentNotesIndependently)
{
    // Both processors share one context and so one run loop; advancing it through the first serves
    // the second as well.
    m_first->runLoop()->advance(400);
    hosttest::Block firstBlock;
    hosttest::Block secondBlock;
    // Notes 57 and 69 are 12 semitones apart, a frequency ratio of 2^(12/12) = 2.
    const std::vector<float> low = play(*m_first, firstBlock, 57, 16384);
    const std::vector<float> high = play(*m_second, secondBlock, 69, 16384);
    ASSERT_GT(peak(low), 1e-3);
    ASSERT_GT(peak(high), 1e-3);
    // Two interleaved values make one frame, so 32768 values are 16384 frames.
    const std::size_t frames = low.size() / 2;
    const double lowHz = ormel2test::dominantFrequency(low.data(), frames, 2, 0, 44100.0, 50.0, 5000.0);
    const double highHz = ormel2test::dominantFrequency(high.data(), frames, 2, 0, 44100.0, 50.0, 5000.0);
    // An octave apart, whatever the demo patch's own tuning.
    EXPECT_NEAR(highHz / lowHz, 2.0, 0.05);
}

TEST_P(TwoInstruments, TerminateInEitherOrder)
{
    hosttest::Block block;
    // The output is not needed. Playing leaves a held note in each instrument, so that one leaves
    // while both are in use.
    play(*m_first, block, 60, 1024);
    play(*m_second, block, 64, 1024);
    const bool firstGoesFirst = GetParam();
    // These refer to the objects and not to the unique_ptrs, so the leaving pair must not be used
    // after the resets at the end.
    hosttest::Processor& leaving = firstGoesFirst ? *m_first : *m_second;
    hosttest::Processor& staying = firstGoesFirst ? *m_second : *m_first;
    Controller& leavingController = firstGoesFirst ? *m_firstController : *m_secondController;
    Controller& stayingController = firstGoesFirst ? *m_secondController : *m_firstController;

    // The controller goes first, so that it disconnects while its processor is still initialized.
    leavingController.terminate();
    leaving.terminate();
    // The one that stays still plays, ticks and reaches its own host handler.
    EXPECT_EQ(kivvst::findInstance(static_cast<IHostApplication*>(&staying.context())), staying.get().instance());
    EXPECT_EQ(staying.get().controller(), &stayingController.get());
    // Two for 80 is the rate of one per 40 that a single processor shows with 5 for 200, although
    // two instruments shared this run loop.
    EXPECT_EQ(staying.runLoop()->advance(80), 2);
    play(staying, block, 67, 1024);
    staying.get().performEdit(6, 0.5f);
    // The leaving Controller object still holds its handler, so its count can be read after
    // terminate and must have stayed at zero.
    EXPECT_EQ(stayingController.handler().count(HandlerCall::PerformEdit), 1);
    EXPECT_EQ(leavingController.handler().count(HandlerCall::PerformEdit), 0);

    stayingController.terminate();
    staying.terminate();
    // These registries are shared across the process, so they can be empty only after both pairs
    // have terminated. Entries left behind would carry over into later tests.
    EXPECT_TRUE(kivvst::processorInstanceRegistry().empty());
    EXPECT_TRUE(kivvst::controllerRegistry().empty());
    EXPECT_TRUE(kivvst::timerProcessorMap().empty());
    EXPECT_EQ(kivvst::sharedInitObject(), nullptr);
    // Released in the same order as they were terminated.
    if (firstGoesFirst) {
        // Only the leaving pair is released by hand; the fixture destroys the other afterwards.
        // Left to the fixture alone, the second processor would go before the first in both cases.
        m_firstController.reset();
        m_first.reset();
    } else {
        m_secondController.reset();
        m_second.reset();
    }
}

// testing::Bool gives false and then true, and the names replace the plain indices in the test
// names, as in TerminateInEitherOrder/SecondFirst.
INSTANTIATE_TEST_SUITE_P(Order, TwoInstruments, testing::Bool(),
    [](const testing::TestParamInfo<bool>& param) { return param.param ? "FirstFirst" : "SecondFirst"; });

} // namespace
