// The edit controller against a processor of this process: its parameters,
// values, MIDI mapping, state and small interfaces.

#include "HostRig.h"

#include "host/HostParameters.h"
#include "host/KivVstController.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/Router.h"
#include "platform/vst3/MemoryStream.h"
#include "platform/vst3/Strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vst3;
using hosttest::Controller;
using hosttest::Processor;

// Drives KivVstController through the calls a host makes, connected to a processor that holds the
// instrument. Rows 0 to 147 are the instrument's own parameters: a value set at the controller
// shows at router(), and one set at router() shows at the controller. Behind them come 2080 MIDI
// controller parameters with ids from 9999, which the controller describes even when the
// instrument is gone. The processor has to be initialised first, because the controller takes its
// context. Edits caused by MIDI controllers during process() reach the handler when idleTick()
// runs.
std::string text(const char16* wide)
{
    return utf16ToUtf8(wide, 128);
}

// A host context that names its host type, as the VST2 adapter does.
class TypedHost : public ormel2host::HostApplication, public IVstHostType {
public:
    explicit TypedHost(int32 type)
        : m_type(type)
    { }

    tresult queryInterface(const TUID queriedIid, void** obj) override
    {
        if (obj && offerInterface<IVstHostType>(this, queriedIid, obj))
            return kResultOk;
        return HostApplication::queryInterface(queriedIid, obj);
    }
    VST3_REFCOUNT_METHODS

    int32 getHostType() override { return m_type; }

private:
    int32 m_type;
};

// A processor and its controller, initialised and connected as hosts do.
class ControllerWithProcessor : public testing::Test {
protected:
    // The default context names no host type. The order matters: the controller's initialize()
    // takes the context of the processor, and connect() joins two sides that are both initialised.
    explicit ControllerWithProcessor(
        IPtr<ormel2host::HostApplication> context = makeObject<ormel2host::HostApplication>())
        : m_processor(std::move(context))
    {
        EXPECT_EQ(m_processor.initialize(), kResultOk);
        EXPECT_EQ(m_controller.initialize(m_processor.context()), kResultOk);
        m_controller.connect(m_processor);
    }

    KivVstController& controller() { return m_controller.get(); }
    // Goes through the live instance, so it must not be called after the processor's terminate().
    Router* router() { return dynamic_cast<Ormel2Plugin*>(m_processor.get().instance())->router(); }

    hosttest::IsolatedSettings m_settings{std::string()};
    Processor m_processor;
    Controller m_controller;
};

TEST_F(ControllerWithProcessor, ShowsTheInstrumentAndTheMidiControllerParameters)
{
    // 148 instrument rows plus 16 channels of 130 controllers: 148 + 2080 = 2228.
    ASSERT_EQ(controller().getParameterCount(), 2228);
    ParameterInfo info{};
    ASSERT_EQ(controller().getParameterInfo(148, info), kResultOk);
    EXPECT_EQ(info.id, 9999u);
    EXPECT_EQ(text(info.title), "0");
    EXPECT_EQ(info.flags & ParameterInfo::kCanAutomate, 0);
    // The last one: index 148 + 2079 has id 9999 + 2079 = 12078. The title is the offset, not the
    // index or the id.
    ASSERT_EQ(controller().getParameterInfo(148 + 2079, info), kResultOk);
    EXPECT_EQ(info.id, 12078u);
    EXPECT_EQ(text(info.title), "2079");
    ASSERT_EQ(controller().getParameterInfo(5, info), kResultOk);
    EXPECT_EQ(info.id, 5u);
    EXPECT_EQ(info.unitId, kivvst::kInstrumentParameterUnit);

    IPtr<IMidiMapping> mapping = queryAs<IMidiMapping>(m_controller.controller());
    ASSERT_TRUE(mapping);
    ParamID id = 0;
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 2, 7, id), kResultOk);
    // 9999 + 2 * 130 + 7 = 10266 for channel 2, controller 7, both counted from 0.
    EXPECT_EQ(id, 10266u);
    // Controller numbers end at 129. Taking 130 would give 9999 + 260 + 130 = 10389, the id of
    // controller 0 on channel 3.
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 2, 130, id), kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(1, 2, 7, id), kResultFalse);
}

TEST_F(ControllerWithProcessor, RootUnitAndProgramList)
{
    IPtr<IUnitInfo> units = queryAs<IUnitInfo>(m_controller.controller());
    ASSERT_TRUE(units);
    // The root unit and the unit of the instrument's parameters, both named:
    // hosts reject a parameter whose unit is not declared.
    ASSERT_EQ(units->getUnitCount(), 2);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    EXPECT_EQ(unit.programListId, kivvst::kProgramListId);
    EXPECT_EQ(text(unit.name), "Root");
    UnitInfo parameters{};
    ASSERT_EQ(units->getUnitInfo(1, parameters), kResultOk);
    EXPECT_EQ(parameters.id, 1);
    EXPECT_EQ(parameters.parentUnitId, kRootUnitId);
    EXPECT_EQ(parameters.programListId, kNoProgramListId);
    EXPECT_EQ(text(parameters.name), "Ormel!2");
    // Goes over all 2228 parameters, the MIDI ones included, since one undeclared unit is enough
    // for a host to object.
    for (int32 i = 0; i < controller().getParameterCount(); ++i) {
        ParameterInfo info{};
        ASSERT_EQ(controller().getParameterInfo(i, info), kResultOk);
        EXPECT_TRUE(info.unitId == kRootUnitId || info.unitId == 1) << "parameter " << info.id;
    }
    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, kivvst::kProgramListId);
    EXPECT_EQ(text(list.name), "default");
    EXPECT_EQ(list.programCount, 1);
}

TEST_F(ControllerWithProcessor, HostValuesReachTheDspAndDspValuesTheHost)
{
    EXPECT_EQ(controller().setParamNormalized(10, 0.25), kResultOk);
    EXPECT_FLOAT_EQ(router()->getParameter(10), 0.25f);
    router()->setParameter(11, 0.75f);
    EXPECT_FLOAT_EQ(static_cast<float>(controller().getParamNormalized(11)), 0.75f);

    // 148 is the count, not a parameter: the DSP does not hear of it.
    const float beyond = router()->getParameter(148);
    // Id 148 lies between the last row, 147, and the first MIDI id, 9999. Setting it is refused
    // and reading it gives 0.0.
    EXPECT_EQ(controller().setParamNormalized(148, 0.5), kResultFalse);
    EXPECT_EQ(router()->getParameter(148), beyond);
    EXPECT_EQ(controller().getParamNormalized(148), 0.0);

    EXPECT_EQ(controller().setParamNormalized(10266, 0.5), kResultOk);
    // Read back without a block having been processed, so the controller itself answers for the
    // value of a MIDI parameter.
    EXPECT_EQ(controller().getParamNormalized(10266), 0.5);
}

TEST_F(ControllerWithProcessor, SmallInterfaces)
{
    for (const TUID* iid : {&IVstParameterProperties::iid.bytes, &IVstProgramChange::iid.bytes,
             &IVstPostInit::iid.bytes, &IVstGetProgramName::iid.bytes, &IKivVstHasEditor::iid.bytes,
             &IEditController2::iid.bytes, &IUnitInfo::iid.bytes}) {
        void* obj = nullptr;
        EXPECT_EQ(m_controller.controller()->queryInterface(*iid, &obj), kResultOk);
        // A successful queryInterface hands out a reference of its own, which has to be given back
        // or the controller would never be freed.
        if (obj)
            static_cast<FUnknown*>(obj)->release();
    }
    EXPECT_TRUE(controller().postInit());
    // Tells whether the instrument has an editor at all. It is true although createView() below
    // returns null.
    EXPECT_TRUE(controller().hasEditor());
    EXPECT_EQ(controller().getParameterProperties(0, nullptr), kResultFalse);
    // A host that names no host type wants no program lists.
    EXPECT_FALSE(controller().hostWantsProgramLists());
    EXPECT_FALSE(controller().setProgram(0));
    EXPECT_EQ(controller().createView(kEditorViewType), nullptr);
    EXPECT_EQ(controller().createView("other"), nullptr);
    EXPECT_EQ(controller().setKnobMode(kLinearMode), kResultOk);
    EXPECT_EQ(controller().openHelp(false), kResultFalse);
    EXPECT_EQ(controller().openAboutBox(false), kResultFalse);
}

class ControllerOfProgramHost : public ControllerWithProcessor, public testing::WithParamInterface<int32> {
protected:
    // GetParam() can be used this early because gtest sets the parameter before it constructs the
    // test object.
    ControllerOfProgramHost()
        : ControllerWithProcessor(IPtr<ormel2host::HostApplication>::adopt(new TypedHost(GetParam())))
    { }
};

TEST_P(ControllerOfProgramHost, HostTypesZeroAndFourWantProgramLists)
{
    const bool wants = GetParam() == 0 || GetParam() == 4;
    EXPECT_EQ(controller().hostWantsProgramLists(), wants);
    EXPECT_EQ(controller().setProgram(0), wants);
}

// 1 and 5 are neighbours of the two wanted types, so a range check in place of the two values
// would fail.
INSTANTIATE_TEST_SUITE_P(HostTypes, ControllerOfProgramHost, testing::Values(0, 1, 4, 5));

// A state saved through one side restores through either side of a fresh pair.
TEST_F(ControllerWithProcessor, StateTravelsBetweenProcessorAndController)
{
    // Neighbouring rows get different values, for example 3/7 for row 10 and 4/7 for row 11, so a
    // state read back one row off would show.
    for (int i = 0; i < 148; ++i)
        router()->setParameter(i, static_cast<float>(i % 7) / 7.0f);
    auto* const plugin = dynamic_cast<Ormel2Plugin*>(m_processor.get().instance());
    ASSERT_NE(plugin->assignments()->addAssignment(plugin->rootDsp(), 21, 9), nullptr);
    const QByteArray assignments = plugin->assignments()->toByteArray(plugin->rootNodeCell());

    MemoryStream fromProcessor;
    ASSERT_EQ(m_processor.component()->getState(&fromProcessor), kResultOk);
    MemoryStream fromController;
    ASSERT_EQ(m_controller.controller()->getState(&fromController), kResultOk);
    // Both sides save the same bytes, which is why the one stream from the processor can serve
    // both routes below.
    EXPECT_EQ(fromProcessor.bytes(), fromController.bytes());

    struct Route {
        const char* name;
        bool throughController;
    };
    for (const Route route : {Route{"processor", false}, Route{"controller", true}}) {
        Processor other;
        Controller otherController;
        ASSERT_EQ(other.initialize(), kResultOk);
        ASSERT_EQ(otherController.initialize(other.context()), kResultOk);
        otherController.connect(other);
        MemoryStream stream(fromProcessor.bytes().data(), fromProcessor.size());
        const tresult restored = route.throughController ? otherController.controller()->setState(&stream)
                                                         : other.component()->setState(&stream);
        ASSERT_EQ(restored, kResultOk) << route.name;
        auto* const otherPlugin = dynamic_cast<Ormel2Plugin*>(other.get().instance());
        for (int i = 0; i < 148; ++i) {
            EXPECT_EQ(otherPlugin->router()->getParameter(i), router()->getParameter(i)) << route.name << " " << i;
            // Exact comparison is meant: a float widened to double keeps its value, and a restored
            // state must not round.
            EXPECT_EQ(
                otherController.controller()->getParamNormalized(static_cast<ParamID>(i)), router()->getParameter(i));
        }
        EXPECT_EQ(otherPlugin->assignments()->toByteArray(otherPlugin->rootNodeCell()), assignments) << route.name;
        // The stream is not rewound after the restore above, and the call still has to succeed.
        EXPECT_EQ(otherController.controller()->setComponentState(&stream), kResultOk);
    }
}

// A MIDI controller moved through its hidden parameter reaches the host
// once, as an edit of the row it is assigned to, at the next idle tick: not
// from inside process, and not twice.
TEST_F(ControllerWithProcessor, AMovedControllerIsReportedOnceAtTheNextIdleTick)
{
    using ormel2host::HandlerCall;
    ASSERT_EQ(m_processor.setup(), kResultOk);
    ormel2host::ComponentHandler& handler = m_controller.handler();
    // Controller 10 on channel 1 moves part A's pan (row 14): value 64 / 127.
    const float pan = 64.0f * 0.007874016f;
    // Twenty blocks with the same value: each has to report anew, and nothing may pile up from the
    // block before.
    for (int block = 0; block < 20; ++block) {
        hosttest::Block b;
        b.point(kivvst::kMidiControllerParamBase + 10, 3, 64.0 / 127.0);
        // Two points in one block, at samples 3 and 100, give two edits at the tick even though
        // their value is the same.
        b.point(kivvst::kMidiControllerParamBase + 10, 100, 64.0 / 127.0);
        handler.clear();
        ASSERT_EQ(m_processor.audio()->process(b.prepare(256)), kResultOk);
        EXPECT_TRUE(handler.calls().empty()) << block;
        EXPECT_FLOAT_EQ(router()->getParameter(14), pan);
        m_processor.get().idleTick();
        EXPECT_EQ(handler.calls(),
            (std::vector<HandlerCall>{{HandlerCall::PerformEdit, 14, pan}, {HandlerCall::PerformEdit, 14, pan}}))
            << block;
    }
    handler.clear();
    m_processor.get().idleTick();
    EXPECT_TRUE(handler.calls().empty());
}

// Once the processor has terminated, its instance is gone: the controller
// finds nothing and answers without touching it.
TEST_F(ControllerWithProcessor, OutlivesItsProcessor)
{
    ASSERT_EQ(m_processor.terminate(), kResultOk);
    EXPECT_EQ(controller().instance(), nullptr);
    ParameterInfo info{};
    EXPECT_EQ(controller().getParameterInfo(3, info), kResultFalse);
    // MIDI parameters need no instance, so they are still described while row 3 above is not.
    EXPECT_EQ(controller().getParameterInfo(148, info), kResultOk);
    EXPECT_EQ(controller().setParamNormalized(3, 0.5), kResultOk);
    // With no DSP to ask, the controller answers with the value it was given.
    EXPECT_EQ(controller().getParamNormalized(3), 0.5);
    String128 string;
    EXPECT_EQ(controller().getParamStringByValue(3, 0.5, string), kResultFalse);
    EXPECT_FALSE(controller().hasEditor());
    MemoryStream stream;
    EXPECT_EQ(controller().getState(&stream), kResultOk);
    // With no instance the state is sixteen zero bytes, and setState() accepts the same bytes
    // back.
    EXPECT_EQ(stream.bytes(), std::vector<char>(16, 0));
    // Writing left the position at the end; without the seek, setState() would find nothing to
    // read.
    stream.seek(0, IBStream::kIBSeekSet);
    EXPECT_EQ(controller().setState(&stream), kResultOk);
    char name[24] = {};
    uint32 size = sizeof name;
    controller().getProgramName(0, name, &size, false, false);
    EXPECT_STREQ(name, "");

    m_controller.terminate();
    // Its own terminate() also drops the MIDI parameters, which had survived the processor.
    EXPECT_EQ(controller().getParameterCount(), 0);
}

} // namespace
