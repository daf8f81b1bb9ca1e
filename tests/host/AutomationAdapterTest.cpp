// The processor as the instrument's host adapter: what editor gestures, DSP
// reports and program changes of the instrument itself become at a
// recording component handler.

#include "HostRig.h"

#include "editor/Ormel2Controller.h"
#include "host/HostParameters.h"
#include "kiv/FourCC.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/Router.h"
#include "parameters/kzParameterDescriptor.h"
#include "platform/vst3/Strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vst3;
using ormel2host::HandlerCall;
using Calls = std::vector<HandlerCall>;

// Part A's pan: a continuous, automatable row.
constexpr int kPanA = 14;

class Adapter : public testing::Test {
protected:
    explicit Adapter(int32 hostType = 1)
        : m_processor(IPtr<ormel2host::HostApplication>::adopt(new hosttest::TypedHost(hostType)))
    {
        EXPECT_EQ(m_processor.initialize(), kResultOk);
        EXPECT_EQ(m_controller.initialize(m_processor.context()), kResultOk);
        m_controller.connect(m_processor);
    }

    KivVstProcess& processor() { return m_processor.get(); }
    Ormel2Plugin* plugin() { return dynamic_cast<Ormel2Plugin*>(m_processor.get().instance()); }
    Router* router() { return plugin()->router(); }
    Calls heard() { return m_controller.handler().calls(); }
    int rowOfKey(const std::string& key)
    {
        for (int i = 0; i < 148; ++i) {
            const kzParameterDescriptor* const row = router()->getParameterInfo(i);
            if (row && row->key && key == row->key)
                return i;
        }
        return -1;
    }
    std::string programZero()
    {
        String128 name = {};
        const IPtr<IUnitInfo> units = queryAs<IUnitInfo>(m_controller.controller());
        units->getProgramName(kivvst::kProgramListId, 0, name);
        return utf16ToUtf8(name, 128);
    }

    hosttest::IsolatedSettings m_settings{std::string()};
    hosttest::Processor m_processor;
    hosttest::Controller m_controller;
};

// A knob drag in the editor: touch, a run of values, release. The host hears
// them at once and in order, and the DSP has each value before the host.
TEST_F(Adapter, AnEditorDragReachesTheHostAsBeginEditsAndEnd)
{
    Calls expected = {{HandlerCall::BeginEdit, kPanA}};
    router()->touchParameter(plugin()->rootDsp(), kPanA);
    for (int step = 1; step <= 6; ++step) {
        const float value = static_cast<float>(step) / 8.0f;
        router()->editParameter(plugin()->rootDsp(), kPanA, value);
        EXPECT_FLOAT_EQ(router()->getParameter(kPanA), value) << step;
        expected.push_back({HandlerCall::PerformEdit, kPanA, static_cast<double>(value)});
    }
    router()->releaseParameter(plugin()->rootDsp(), kPanA);
    expected.push_back({HandlerCall::EndEdit, kPanA});
    EXPECT_EQ(heard(), expected);
    processor().idleTick();
    EXPECT_EQ(heard(), expected);
}

// Voice mode, mono mode, polyphony and bend range of each part are not
// automatable: a DSP-side change of one sets the DSP and the host hears
// nothing, now or at the tick. An automatable row is heard once.
TEST_F(Adapter, AReportOfARowThatIsNotAutomatableSetsTheDspOnly)
{
    for (const char* part : {"P1_", "P2_", "P3_", "P4_"}) {
        for (const char* key : {"VOICEMODE", "MONOMODE", "POLYPHONY", "BEND_RANGE"}) {
            const int row = rowOfKey(std::string(part) + key);
            ASSERT_GE(row, 0) << part << key;
            processor().parameterChanged(router(), row, 1.0f);
            EXPECT_FLOAT_EQ(router()->getParameter(row), 1.0f) << part << key;
        }
    }
    processor().idleTick();
    EXPECT_TRUE(heard().empty());

    processor().parameterChanged(router(), kPanA, 0.25f);
    processor().idleTick();
    EXPECT_EQ(heard(), (Calls{{HandlerCall::PerformEdit, kPanA, 0.25}}));
}

// Reports and gestures made on another thread (the audio thread, a loader)
// wait for the next idle tick, and arrive there in the order they were made.
TEST_F(Adapter, ReportsFromAnotherThreadReachTheHostAtTheNextTick)
{
    std::thread([this] {
        processor().parameterChanged(router(), kPanA, 0.5f);
        processor().beginEdit(kPanA);
        processor().performEdit(kPanA, 0.75f);
        processor().endEdit(kPanA);
    }).join();
    EXPECT_FLOAT_EQ(router()->getParameter(kPanA), 0.75f);
    EXPECT_TRUE(heard().empty());
    processor().idleTick();
    EXPECT_EQ(heard(),
        (Calls{{HandlerCall::PerformEdit, kPanA, 0.5}, {HandlerCall::BeginEdit, kPanA},
            {HandlerCall::PerformEdit, kPanA, 0.75}, {HandlerCall::EndEdit, kPanA}}));
    m_controller.handler().clear();
    processor().idleTick();
    EXPECT_TRUE(heard().empty());
}

// A MIDI program change that reached the instance's MIDI input during a
// block is taken by the processor's next idle tick: the instrument's
// controller node gets its number, and controllers moved meanwhile through
// the host's MIDI-controller parameters are swallowed (for 500 ms).
TEST_F(Adapter, AMidiProgramChangeIsTakenAtTheTickAndHoldsControllersBack)
{
    ASSERT_EQ(m_processor.setup(44100.0, 512), kResultOk);
    constexpr ParamID kPanController = kivvst::kMidiControllerParamBase + 10;
    hosttest::Block block;
    block.point(kPanController, 0, 1.0);
    m_processor.audio()->process(block.prepare(64));
    const float moved = router()->getParameter(kPanA);
    // A report made inside process waits for the tick, on any thread.
    EXPECT_TRUE(heard().empty());

    const MidiMessage program{0xC0, 9, 0, 0};
    plugin()->assignments()->receiveMidi(&program, 0, true);
    EXPECT_EQ(plugin()->controller()->lastProgram(), -1);
    processor().idleTick();
    EXPECT_EQ(plugin()->controller()->lastProgram(), 9);

    block.changes.clear();
    block.point(kPanController, 0, 0.0);
    m_processor.audio()->process(block.prepare(64));
    EXPECT_FLOAT_EQ(router()->getParameter(kPanA), moved);
    processor().idleTick();
    EXPECT_EQ(heard(), (Calls{{HandlerCall::PerformEdit, kPanA, static_cast<double>(moved)}}));
}

// A host without program lists (type 1): a preset's name becomes program
// 0's name when the instrument reports the preset, here through the path a
// state restore gives it.
TEST_F(Adapter, ThePresetNameOfAHostWithoutProgramListsRenamesProgramZero)
{
    EXPECT_EQ(programZero(), "default");
    const char path[] = "Strings/Lush Pad";
    ASSERT_TRUE(router()->setData(kiv::fourCC("prst"), path, sizeof path));
    EXPECT_EQ(programZero(), "Lush Pad");
    processor().programChanged("X");
    EXPECT_EQ(programZero(), "X");
    EXPECT_TRUE(heard().empty());
}

class AdapterOfJox : public Adapter {
protected:
    AdapterOfJox()
        : Adapter(4)
    { }
};

// The instrument's own program list (no presets until the preset list
// exists): the list is read anew and the host told so.
TEST_F(AdapterOfJox, APresetReportRereadsTheProgramList)
{
    const char path[] = "Strings/Lush Pad";
    ASSERT_TRUE(router()->setData(kiv::fourCC("prst"), path, sizeof path));
    EXPECT_EQ(heard(),
        (Calls{{HandlerCall::NotifyProgramListChange, 1, 0.0, -1},
            {HandlerCall::RestartComponent, 0, 0.0, kParamTitlesChanged}}));
}

// Without a controller, edits, reports and program notices go nowhere and
// harm nothing; the DSP still takes the values.
TEST(AdapterAlone, WithoutAControllerEverythingIsDroppedSilently)
{
    hosttest::IsolatedSettings settings{std::string()};
    hosttest::Processor processor;
    ASSERT_EQ(processor.initialize(), kResultOk);
    KivVstProcess& adapter = processor.get();
    Router* const router = dynamic_cast<Ormel2Plugin*>(adapter.instance())->router();
    adapter.beginEdit(kPanA);
    adapter.performEdit(kPanA, 0.125f);
    adapter.endEdit(kPanA);
    adapter.parameterChanged(router, kPanA + 1, 1.0f);
    adapter.programChanged("X");
    adapter.programNamesChanged();
    std::thread([&adapter] {
        adapter.performEdit(kPanA, 0.25f);
        adapter.programChanged("Y");
    }).join();
    adapter.idleTick();
    EXPECT_FLOAT_EQ(router->getParameter(kPanA), 0.25f);
    EXPECT_FLOAT_EQ(router->getParameter(kPanA + 1), 1.0f);
    EXPECT_FALSE(adapter.hostEdits().pending());
    EXPECT_FALSE(adapter.programNoticesPending());
    EXPECT_EQ(processor.terminate(), kResultOk);
}

} // namespace
