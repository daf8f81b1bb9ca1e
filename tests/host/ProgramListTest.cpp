// The controller's program list and program calls against a probe instance
// whose presets are known, under each kind of host, and what the processor
// tells the host when the instance's program or program names change.

#include "HostRig.h"
#include "ProbeInstance.h"

#include "host/HostParameters.h"
#include "platform/vst3/Strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vst3;
using ormel2host::HandlerCall;
using Names = std::vector<std::string>;
using Program = hosttest::ProbePrograms::Program;

const std::string kLongName(150, 'x');

// Names that a 24-byte buffer cuts (one in the middle of a two-byte 'é' at
// bytes 22 and 23), one the preset list cannot name, one beyond 127 characters.
const std::vector<Program> kPresets = {
    {"Pads", "Warm Strings"},
    {"Leads", "A name longer than twenty-three bytes"},
    {"Keys/Electric", "Tine"},
    {"Choirs", "Twenty-two bytes here!\xC3\xA9"},
    {"Odd", ""},
    {"Long", kLongName},
};

const HandlerCall kListChanged{HandlerCall::NotifyProgramListChange, 1, 0.0, -1};
const HandlerCall kTitlesChanged{HandlerCall::RestartComponent, 0, 0.0, kParamTitlesChanged};

class ProgramRig : public testing::Test {
protected:
    explicit ProgramRig(int32 hostType)
        : m_processor(IPtr<ormel2host::HostApplication>::adopt(new hosttest::TypedHost(hostType)))
    {
        EXPECT_EQ(m_processor.initialize(), kResultOk);
        EXPECT_EQ(m_controller.initialize(m_processor.context()), kResultOk);
        m_controller.connect(m_processor);
    }

    KivVstProcess& processor() { return m_processor.get(); }
    KivVstController& controller() { return m_controller.get(); }
    std::vector<HandlerCall> heard() { return m_controller.handler().calls(); }
    hosttest::ProbePrograms& programs()
    {
        return dynamic_cast<hosttest::ProbePlugin*>(m_processor.get().instance())->programs;
    }

    // Program list 1 as a host reads it.
    Names listed()
    {
        const IPtr<IUnitInfo> units = queryAs<IUnitInfo>(m_controller.controller());
        Names names;
        ProgramListInfo list{};
        if (!units || units->getProgramListCount() != 1 || units->getProgramListInfo(0, list) != kResultOk ||
            list.id != kivvst::kProgramListId)
            return {"<no list 1>"};
        for (int32 i = 0; i < list.programCount; ++i) {
            String128 name = {};
            EXPECT_EQ(units->getProgramName(list.id, i, name), kResultOk);
            names.push_back(utf16ToUtf8(name, 128));
        }
        return names;
    }

    hosttest::ProbeRegistration m_registration{kPresets};
    hosttest::Processor m_processor;
    hosttest::Controller m_controller;
};

class ProgramHost : public ProgramRig, public testing::WithParamInterface<int32> {
protected:
    ProgramHost()
        : ProgramRig(GetParam())
    { }
};

class JoxHost : public ProgramRig {
protected:
    JoxHost()
        : ProgramRig(4)
    { }
};

Names namesCutTo23Bytes()
{
    return {"Warm Strings", "A name longer than twen", "Tine", "Twenty-two bytes here!", "", std::string(23, 'x')};
}

TEST_P(ProgramHost, TheListFollowsTheHostType)
{
    const int32 type = GetParam();
    Names expected = {"default"};
    std::vector<unsigned int> sizes;
    if (type == 4) {
        expected = namesCutTo23Bytes();
        sizes.assign(kPresets.size(), 24);
    } else if (type == 0) {
        expected = {"Warm Strings", "A name longer than twenty-three bytes", "Tine", "Twenty-two bytes here!\xC3\xA9",
            "", std::string(127, 'x')};
        sizes.assign(kPresets.size(), 2056);
    }
    // Built in initialize, before the host has set a component handler.
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(programs().askedSizes, sizes);

    // New names: the list is read again and the host told which list changed.
    programs().programs.push_back({"Bass", "Sub"});
    programs().askedSizes.clear();
    m_controller.handler().clear();
    processor().programNamesChanged();
    if (type == 4 || type == 0) {
        expected.push_back("Sub");
        sizes.push_back(sizes.back());
        EXPECT_EQ(heard(), (std::vector<HandlerCall>{kListChanged, kTitlesChanged}));
    } else {
        sizes.clear();
        EXPECT_EQ(heard(), (std::vector<HandlerCall>{kTitlesChanged}));
    }
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(programs().askedSizes, sizes);
}

TEST_P(ProgramHost, AProgramChangeRenamesOrRereadsTheList)
{
    const int32 type = GetParam();
    const bool lists = type == 0 || type == 4;
    m_controller.handler().clear();
    processor().programChanged("X");
    if (lists) {
        EXPECT_EQ(heard(), (std::vector<HandlerCall>{kListChanged, kTitlesChanged}));
        EXPECT_EQ(listed().front(), "Warm Strings");
    } else {
        // Program 0 takes the name; the host is not told.
        EXPECT_TRUE(heard().empty());
        EXPECT_EQ(listed(), Names{"X"});
        processor().programChanged("\xC3\xA9t\xC3\xA9");
        EXPECT_EQ(utf8ToUtf16(listed().front()), u"\u00E9t\u00E9");
    }

    // The host's program change goes to the instance only for hosts with lists.
    EXPECT_EQ(controller().setProgram(2), lists);
    EXPECT_EQ(programs().current, lists ? 2 : -1);
    EXPECT_FALSE(controller().setProgram(-1));
}

INSTANTIATE_TEST_SUITE_P(HostTypes, ProgramHost, testing::Values(0, 1, 4, 5));

TEST_F(JoxHost, TheListIsRebuiltWithoutAComponentHandler)
{
    m_controller.controller()->setComponentHandler(nullptr);
    programs().programs.erase(programs().programs.begin());
    processor().programNamesChanged();
    Names expected = namesCutTo23Bytes();
    expected.erase(expected.begin());
    EXPECT_EQ(listed(), expected);
    EXPECT_TRUE(heard().empty());
}

TEST_F(JoxHost, ProgramNamesForTheVst2Adapter)
{
    struct Case {
        int32 program;
        uint32 size;
        bool large;
        bool fullName;
        std::string name;
    };
    // What a preset list answers, cut to the smaller of the caller's size and
    // the adapter's short (24) or long (2056) buffer; full names carry folders.
    const Case cases[] = {
        {1, 100, false, false, "A name longer than twen"},
        {1, 100, true, false, "A name longer than twenty-three bytes"},
        {1, 10, true, false, "A name lo"},
        {1, 100, false, true, "Leads/A name longer than twenty-three bytes"},
        {2, 1024, true, true, "Keys/Electric/Tine"},
        {3, 24, false, false, "Twenty-two bytes here!"},
        {4, 24, false, false, ""},
        {-1, 24, false, false, ""},
    };
    for (const Case& c : cases) {
        char name[200];
        std::memset(name, 'U', sizeof name);
        uint32 size = c.size;
        controller().getProgramName(c.program, name, &size, c.large, c.fullName);
        EXPECT_EQ(std::string(name), c.name) << c.program << ' ' << c.size;
        EXPECT_EQ(size, c.size);
    }
    // -1 is the current program once there is one.
    ASSERT_TRUE(controller().setProgram(2));
    char current[24] = {};
    uint32 size = sizeof current;
    controller().getProgramName(-1, current, &size, false, false);
    EXPECT_STREQ(current, "Tine");

    // A size of 0 leaves no room for a terminator: nothing is written and
    // the instance is not asked.
    programs().askedSizes.clear();
    for (const bool fullName : {false, true}) {
        char untouched[4] = {'U', 'U', 'U', 'U'};
        uint32 none = 0;
        controller().getProgramName(0, untouched, &none, false, fullName);
        EXPECT_EQ(std::string(untouched, 4), "UUUU");
    }
    EXPECT_TRUE(programs().askedSizes.empty());
}

// A notice from another thread than the user interface's waits for the
// next idle tick; the host hears it there, in the order they were made.
TEST_F(JoxHost, NoticesFromAnotherThreadWaitForTheTick)
{
    m_controller.handler().clear();
    std::thread([this] {
        programs().programs.resize(2);
        processor().programNamesChanged();
        processor().programChanged("Warm Strings");
    }).join();
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(processor().programNoticesPending());
    EXPECT_EQ(listed(), namesCutTo23Bytes());

    processor().idleTick();
    EXPECT_EQ(heard(), (std::vector<HandlerCall>{kListChanged, kTitlesChanged, kListChanged, kTitlesChanged}));
    EXPECT_EQ(listed(), (Names{"Warm Strings", "A name longer than twen"}));
    EXPECT_FALSE(processor().programNoticesPending());
}

TEST(ProgramHostTypeOne, ARenameFromAnotherThreadWaitsForTheTick)
{
    hosttest::ProbeRegistration registration{kPresets};
    hosttest::Processor processor(IPtr<ormel2host::HostApplication>::adopt(new hosttest::TypedHost(1)));
    hosttest::Controller controller;
    ASSERT_EQ(processor.initialize(), kResultOk);
    ASSERT_EQ(controller.initialize(processor.context()), kResultOk);
    controller.connect(processor);
    const IPtr<IUnitInfo> units = queryAs<IUnitInfo>(controller.controller());
    const auto programZero = [&units] {
        String128 name = {};
        units->getProgramName(kivvst::kProgramListId, 0, name);
        return utf16ToUtf8(name, 128);
    };

    std::thread([&processor] { processor.get().programChanged("Evening"); }).join();
    EXPECT_EQ(programZero(), "default");
    processor.get().idleTick();
    EXPECT_EQ(programZero(), "Evening");
    EXPECT_TRUE(controller.handler().calls().empty());
}

} // namespace
