// The module-side bases in-process: streams, parameters, the factory's
// descriptions and references, components, controllers, views and timers.

#include "ormel2-host/HostObjects.h"

#include "platform/vst3/AudioEffect.h"
#include "platform/vst3/EditController.h"
#include "platform/vst3/EditorView.h"
#include "platform/vst3/MemoryStream.h"
#include "platform/vst3/ModuleExports.h"
#include "platform/vst3/PluginFactory.h"
#include "platform/vst3/RunLoopTimer.h"
#include "platform/vst3/Strings.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vst3;
using ormel2host::ComponentHandler;
using ormel2host::HandlerCall;
using ormel2host::HostApplication;
using ormel2host::RunLoop;

TEST(Vst3MemoryStream, SharesOnePositionAndReadsShortAtTheEnd)
{
    auto stream = makeObject<MemoryStream>();
    char abcd[] = "abcd";
    int32 count = -1;
    ASSERT_EQ(stream->write(abcd, 4, &count), kResultOk);
    EXPECT_EQ(count, 4);
    int64 position = -1;
    // The write left the position at 4, so two back is 2 and only "cd" remains to be read.
    ASSERT_EQ(stream->seek(-2, IBStream::kIBSeekCur, &position), kResultOk);
    EXPECT_EQ(position, 2);

    char buffer[8] = {};
    // Four bytes are asked for and two are left: the call succeeds and count says 2. At the very
    // end it succeeds with count 0, so a reader has to detect the end by the count and not by the
    // result.
    ASSERT_EQ(stream->read(buffer, 4, &count), kResultOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(buffer, 2), "cd");
    ASSERT_EQ(stream->read(buffer, 4, &count), kResultOk);
    EXPECT_EQ(count, 0);

    // A refused call must leave the position where it was, which tell() confirms below with 4. The
    // mode 7 is none of the seek modes.
    EXPECT_EQ(stream->seek(-1, IBStream::kIBSeekSet), kInvalidArgument);
    EXPECT_EQ(stream->seek(0, 7), kInvalidArgument);
    EXPECT_EQ(stream->read(buffer, -1, &count), kInvalidArgument);
    ASSERT_EQ(stream->tell(&position), kResultOk);
    EXPECT_EQ(position, 4);

    // Writing past the end leaves zeros in the gap.
    char x[] = "x";
    // Two past the end at 4 is position 6, so bytes 4 and 5 form the gap and 'x' becomes byte 6.
    ASSERT_EQ(stream->seek(2, IBStream::kIBSeekEnd), kResultOk);
    ASSERT_EQ(stream->write(x, 1), kResultOk);
    EXPECT_EQ(stream->bytes(), (std::vector<char>{'a', 'b', 'c', 'd', 0, 0, 'x'}));
}

TEST(Vst3Parameter, NormalisedValueStaysWithinZeroAndOne)
{
    Parameter parameter(u"Level", 3);
    struct Case {
        double set;
        double get;
    };
    // NaN fails every ordered comparison, so a plain clamp can let it through; it has to end up as
    // 0.0. The last case leaves 1.0 behind, which the checks after the loop rely on.
    const Case cases[] = {{0.3, 0.3}, {2.0, 1.0}, {-1.0, 0.0}, {std::nan(""), 0.0}, {1.0, 1.0}};
    for (const Case& c : cases) {
        parameter.setNormalized(c.set);
        EXPECT_DOUBLE_EQ(parameter.getNormalized(), c.get) << c.set;
    }
    // The result tells whether the stored value changed: 1.0 over 1.0 gives false, 0.5 over 1.0
    // gives true.
    EXPECT_FALSE(parameter.setNormalized(1.0));
    EXPECT_TRUE(parameter.setNormalized(0.5));
}

// The base's value texts: the step for stepped parameters, the normalised
// value with the precision otherwise, a '.' whatever the process locale.
TEST(Vst3Parameter, ValueTextsAndTheirParsingIgnoreTheLocale)
{
    const ormel2test::CommaDecimalLocale commaLocale;
    // Without a comma locale in force the texts would have a '.' anyway and the test would prove
    // nothing.
    ASSERT_TRUE(commaLocale.active());
    Parameter smooth(u"Level", 1);
    // The last argument is the step count: 3 steps make four values, 0 to 3.
    Parameter stepped(u"Mode", 2, nullptr, 0.0, 3);
    struct Case {
        const Parameter& parameter;
        double value;
        const char* text;
    };
    // Smooth values are rounded and not cut, so 0.123456 reads 0.1235. Halfway through three steps
    // the text is 2.
    const Case cases[] = {{smooth, 0.5, "0.5000"}, {smooth, 1.0, "1.0000"}, {smooth, 0.123456, "0.1235"},
        {stepped, 0.0, "0"}, {stepped, 0.5, "2"}, {stepped, 1.0, "3"}};
    for (const Case& c : cases) {
        String128 text{};
        c.parameter.toString(c.value, text);
        EXPECT_EQ(utf16ToUtf8(text, 128), c.text) << c.value;
    }
    struct Parse {
        const Parameter& parameter;
        const char16_t* text;
        bool ok;
        double value;
    };
    // Numbers out of range are clamped, 7 to 1.0 and -3 to 0.0, and not refused. For the stepped
    // parameter the text is the step, so 2 of 3 gives 2/3. Only a text without a number fails.
    const Parse parses[] = {{smooth, u"0.25", true, 0.25}, {smooth, u" 0.75", true, 0.75}, {smooth, u"7", true, 1.0},
        {smooth, u"-3", true, 0.0}, {stepped, u"2", true, 2.0 / 3}, {smooth, u"abc", false, 0},
        {smooth, u"", false, 0}};
    for (const Parse& p : parses) {
        ParamValue value = -1.0;
        EXPECT_EQ(p.parameter.fromString(p.text, value), p.ok);
        // After a failed parse the value is not looked at, so this test promises nothing about it.
        if (p.ok) {
            EXPECT_DOUBLE_EQ(value, p.value);
        }
    }
}

// k counts from the start of the table and is not the id: in a table from 100, k = 2 is the
// parameter 102. Row 1 gets a default and row 2 gets steps, so that a row off by one shows. The id
// is not set here; it comes from the table.
void describeCounter(int32 k, ParameterInfo& info)
{
    info.stepCount = k == 2 ? 3 : 0;
    info.flags = ParameterInfo::kIsHidden;
    info.defaultNormalizedValue = k == 1 ? 0.25 : 0.0;
    copyUtf8ToUtf16(info.title, 128, "cc");
}

// Parameters a rule describes follow the objects in host order and answer
// the by-id calls as parameters do.
TEST(Vst3Parameter, TablesFollowTheObjectsAndAnswerLikeParameters)
{
    ParameterContainer container;
    ASSERT_NE(container.addParameter(u"p", nullptr, 0, 0.0, ParameterInfo::kCanAutomate, 5), nullptr);
    // Takes the ids 100 to 103. With the one object of id 5 that makes five parameters.
    ASSERT_NE(container.addTable(std::make_unique<ParameterTable>(100, 4, &describeCounter)), nullptr);
    EXPECT_EQ(container.getParameterCount(), 5);
    // Ids that meet the objects or another table are refused.
    EXPECT_EQ(container.addTable(std::make_unique<ParameterTable>(3, 4, &describeCounter)), nullptr);
    // Only the ends meet here: 103 to 104 shares 103 with the table, and the next line's 98 to 100
    // shares 100. The range 3 to 6 above takes in the object's id 5.
    EXPECT_EQ(container.addTable(std::make_unique<ParameterTable>(103, 2, &describeCounter)), nullptr);
    EXPECT_EQ(container.addTable(std::make_unique<ParameterTable>(98, 3, &describeCounter)), nullptr);
    EXPECT_EQ(container.getParameterCount(), 5);

    ParameterInfo info{};
    // Index 0 is the object, so index 3 is row 2 of the table, with the id 100 + 2 and three
    // steps.
    ASSERT_TRUE(container.getInfo(3, info));
    EXPECT_EQ(info.id, 102u);
    EXPECT_EQ(info.stepCount, 3);
    EXPECT_EQ(info.flags, ParameterInfo::kIsHidden);
    EXPECT_EQ(utf16ToUtf8(info.title, 128), "cc");
    EXPECT_FALSE(container.getInfo(5, info));
    EXPECT_FALSE(container.getInfo(-1, info));
    // A table row has no Parameter object to hand out, so this gives null although contains()
    // knows the id. Null here does not mean that the id is unknown.
    EXPECT_EQ(container.getParameter(101), nullptr);
    EXPECT_TRUE(container.contains(101));
    EXPECT_FALSE(container.contains(104));

    EXPECT_DOUBLE_EQ(container.getNormalized(101), 0.25);
    EXPECT_TRUE(container.setNormalized(100, 0.75));
    EXPECT_DOUBLE_EQ(container.getNormalized(100), 0.75);
    // Rows are limited as the objects are: NaN becomes 0.0, and 7.0 further down becomes 1.0. The
    // id 104 is one past the table.
    EXPECT_TRUE(container.setNormalized(100, std::nan("")));
    EXPECT_DOUBLE_EQ(container.getNormalized(100), 0.0);
    EXPECT_TRUE(container.setNormalized(103, 7.0));
    EXPECT_DOUBLE_EQ(container.getNormalized(103), 1.0);
    EXPECT_FALSE(container.setNormalized(104, 0.5));

    String128 text{};
    ASSERT_TRUE(container.toString(100, 0.5, text));
    EXPECT_EQ(utf16ToUtf8(text, 128), "0.5000");
    ASSERT_TRUE(container.toString(102, 0.5, text));
    EXPECT_EQ(utf16ToUtf8(text, 128), "2");
    ParamValue parsed = 0.0;
    ASSERT_TRUE(container.fromString(102, u"1", parsed));
    EXPECT_DOUBLE_EQ(parsed, 1.0 / 3);
    EXPECT_FALSE(container.toString(104, 0.5, text));
}

TEST(Vst3Parameter, ContainerFindsByIndexAndByIdAndRefusesAnIdTwice)
{
    ParameterContainer container;
    // The sum of what the two loops add, 148 and 2080.
    container.init(2228);
    for (ParamID id = 0; id < 148; ++id)
        ASSERT_NE(container.addParameter(u"p", nullptr, 0, 0.0, ParameterInfo::kCanAutomate, id), nullptr);
    for (ParamID k = 0; k < 2080; ++k)
        ASSERT_NE(container.addParameter(u"cc", nullptr, 0, 0.0, 0, 9999 + k), nullptr);
    EXPECT_EQ(container.getParameterCount(), 2228);
    // 9999 + 267, an id the second loop has already given out.
    EXPECT_EQ(container.addParameter(u"again", nullptr, 0, 0.0, 0, 10266), nullptr);
    EXPECT_EQ(container.getParameterCount(), 2228);

    // Index order is the order of adding: 148 is the first of the second group, and 2227 its last,
    // with the id 9999 + 2079 = 12078.
    EXPECT_EQ(container.getParameterByIndex(148)->getInfo().id, 9999u);
    EXPECT_EQ(container.getParameterByIndex(2227)->getInfo().id, 12078u);
    EXPECT_EQ(container.getParameter(10266), container.getParameterByIndex(148 + 267));
    // The index 148 exists but the id does not, as ids jump from 147 to 9999; mixing up the two
    // lookups fails here.
    EXPECT_EQ(container.getParameter(148), nullptr);
    EXPECT_EQ(container.getParameterByIndex(2228), nullptr);
    EXPECT_EQ(container.getParameterByIndex(-1), nullptr);
    container.removeAll();
    EXPECT_EQ(container.getParameter(0), nullptr);
}

// Counts its own destruction.
class Probe : public FObject, public IPluginBase {
public:
    // The counter belongs to the caller and has to outlive the object, whose destructor writes to
    // it.
    explicit Probe(int* destroyed)
        : m_destroyed(destroyed)
    { }

    tresult queryInterface(const TUID queriedIid, void** obj) override
    {
        return answerInterfaces<IPluginBase>(this, queriedIid, obj);
    }
    VST3_REFCOUNT_METHODS
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }

protected:
    // Protected, so that a test cannot delete a Probe or put it on the stack; its life ends
    // through release().
    ~Probe() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

constexpr Uid kProbeCid{1, 2, 3, 4};
constexpr Uid kNullCid{5, 6, 7, 8};

// Gives each test a factory with two classes: one creates a Probe and counts its end in
// m_destroyed, the other's creator returns null.
class Vst3PluginFactory : public testing::Test {
protected:
    void SetUp() override
    {
        // adopt() takes over the reference the new object starts with. Adding another would keep
        // the factory alive after reset(), and with it the host context.
        m_factory = IPtr<PluginFactory>::adopt(new PluginFactory("Vendor", "url", "mail", PFactoryInfo::kUnicode));
        // The counter travels as the context pointer, because the creator captures nothing and
        // gets its state through its argument.
        m_factory->registerClass(
            makeClassInfo2(kProbeCid, 1, kVstAudioEffectClass, "Probe", 0, "", "", "1", "VST"),
            [](void* context) -> FUnknown* { return static_cast<IPluginBase*>(new Probe(static_cast<int*>(context))); },
            &m_destroyed);
        m_factory->registerClass(makeClassInfo2(kNullCid, 1, kVstAudioEffectClass, "Null", 0, "", "", "1", "VST"),
            [](void*) -> FUnknown* { return nullptr; });
    }

    IPtr<PluginFactory> m_factory;
    int m_destroyed = 0;
};

TEST_F(Vst3PluginFactory, CreatedObjectLivesOnTheAnswersReferenceOnly)
{
    void* obj = nullptr;
    ASSERT_EQ(m_factory->createInstance(kProbeCid, IPluginBase::iid, &obj), kResultOk);
    EXPECT_EQ(m_destroyed, 0);
    // Zero shows that the creator's own reference was already dropped and the answer carried the
    // only one left.
    EXPECT_EQ(static_cast<IPluginBase*>(obj)->release(), 0u);
    EXPECT_EQ(m_destroyed, 1);

    // Refused interface: the object is gone again and the answer is null.
    obj = reinterpret_cast<void*>(0x1);
    // The pointer starts as 0x1, so a null answer has to be written and not just left. The
    // interface is asked of a finished Probe, which is why the counter rises to 2.
    EXPECT_EQ(m_factory->createInstance(kProbeCid, IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(m_destroyed, 2);

    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(m_factory->createInstance(kNullCid, IPluginBase::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(m_factory->createInstance(kProbeCid, IPluginBase::iid, nullptr), kInvalidArgument);
}

TEST_F(Vst3PluginFactory, RefusesASecondClassWithTheSameId)
{
    // The id alone decides; the category and the name differ from those of the first registration.
    EXPECT_FALSE(m_factory->registerClass(
        makeClassInfo2(kProbeCid, 1, "", "Again", 0, "", "", "", ""), [](void*) -> FUnknown* { return nullptr; }));
    EXPECT_EQ(m_factory->countClasses(), 2);
}

TEST_F(Vst3PluginFactory, LongNamesAreCutAtWholeCharacters)
{
    // 62 ASCII bytes, then a two-byte character that does not fit in 63.
    const std::string name = std::string(62, 'n') + "\xC3\xA9" + "tail";
    const Uid cid{9, 9, 9, 9};
    ASSERT_TRUE(m_factory->registerClass(
        makeClassInfo2(cid, 1, "", name.c_str(), 0, "", "", "", ""), [](void*) -> FUnknown* { return nullptr; }));
    PClassInfo2 info{};
    // Classes are listed in the order of registration, so the new one follows the two from SetUp.
    ASSERT_EQ(m_factory->getClassInfo2(2, &info), kResultOk);
    // The field would take a 63rd byte, but that would be half of a two-byte character, so the
    // name ends at 62.
    EXPECT_EQ(std::string(info.name), std::string(62, 'n'));
    PClassInfoW wide{};
    // The wide name ends at 62 as well, although the character is a single unit in UTF-16.
    ASSERT_EQ(m_factory->getClassInfoUnicode(2, &wide), kResultOk);
    EXPECT_EQ(std::u16string(wide.name), std::u16string(62, u'n'));
}

TEST_F(Vst3PluginFactory, HoldsOneReferenceToTheHostContextUntilReplacedOrReleased)
{
    auto first = makeObject<HostApplication>();
    auto second = makeObject<HostApplication>();
    ASSERT_EQ(m_factory->setHostContext(static_cast<IHostApplication*>(first.get())), kResultOk);
    EXPECT_EQ(first->refCount(), 2u);
    // Taking the second context lets go of the first, whose count falls back to the one reference
    // held here.
    ASSERT_EQ(m_factory->setHostContext(static_cast<IHostApplication*>(second.get())), kResultOk);
    EXPECT_EQ(first->refCount(), 1u);
    EXPECT_EQ(second->refCount(), 2u);
    EXPECT_EQ(m_factory->getHostContext(), static_cast<FUnknown*>(static_cast<IHostApplication*>(second.get())));
    // This was the last reference to the factory, so its destruction has to return the one on the
    // context.
    m_factory.reset();
    EXPECT_EQ(second->refCount(), 1u);
}

class TestEffect : public AudioEffect {
public:
    TestEffect()
    {
        addAudioInput(u"In", SpeakerArr::kStereo);
        addAudioOutput(u"Out", SpeakerArr::kStereo);
    }
    using Component::setControllerClass;
};

TEST(Vst3AudioEffect, TakesArrangementsForItsBusesOnly)
{
    auto effect = makeObject<TestEffect>();
    SpeakerArrangement mono[] = {SpeakerArr::kMono, SpeakerArr::kMono};
    // Two inputs for a single bus are a well-formed request that does not fit, hence kResultFalse.
    // A negative count, or a null array with a count of 1, is an invalid argument.
    EXPECT_EQ(effect->setBusArrangements(mono, 2, mono, 1), kResultFalse);
    EXPECT_EQ(effect->setBusArrangements(mono, -1, mono, 1), kInvalidArgument);
    EXPECT_EQ(effect->setBusArrangements(nullptr, 1, mono, 1), kInvalidArgument);
    ASSERT_EQ(effect->setBusArrangements(mono, 1, mono, 1), kResultOk);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(effect->getBusArrangement(BusDirections::kInput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(MediaTypes::kAudio, BusDirections::kOutput, 0, info), kResultOk);
    // The channel count follows the arrangement: the bus was added as stereo and now has one
    // channel.
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(effect->getBusArrangement(BusDirections::kOutput, 1, arrangement), kInvalidArgument);
}

TEST(Vst3AudioEffect, RefusesSixtyFourBitSamplesAndKeepsTheLastAcceptedSetup)
{
    auto effect = makeObject<TestEffect>();
    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup setup{kOffline, kSample32, 512, 96000.0};
    ASSERT_EQ(effect->setupProcessing(setup), kResultOk);
    ProcessSetup wide{kRealtime, kSample64, 64, 44100.0};
    // A refused setup is dropped whole. The two setups differ in each field, so a block size or
    // sample rate taken over from this one would show below.
    EXPECT_EQ(effect->setupProcessing(wide), kResultFalse);
    EXPECT_EQ(effect->getProcessSetup().maxSamplesPerBlock, 512);
    EXPECT_EQ(effect->getProcessSetup().sampleRate, 96000.0);
}

TEST(Vst3AudioEffect, ReportsItsControllerOnlyOnceItHasAnId)
{
    auto effect = makeObject<TestEffect>();
    TUID cid = {};
    EXPECT_EQ(effect->getControllerClassId(cid), kResultFalse);
    // Callable from here because TestEffect names it in its public part.
    effect->setControllerClass(kProbeCid);
    ASSERT_EQ(effect->getControllerClassId(cid), kResultOk);
    EXPECT_TRUE(uidEquals(cid, kProbeCid));
}

// Keeps the view callbacks in the order of their arrival, so a test can compare the whole
// sequence.
class TestController : public EditControllerEx1 {
public:
    void editorAttached(EditorView*) override { m_events.push_back("attached"); }
    void editorRemoved(EditorView*) override { m_events.push_back("removed"); }
    void editorDestroyed(EditorView*) override { m_events.push_back("destroyed"); }

    std::vector<std::string> m_events;
};

TEST(Vst3EditController, InitializesOncePerTerminateAndLetsGoOfTheHandler)
{
    auto controller = makeObject<TestController>();
    auto context = makeObject<HostApplication>();
    auto handler = makeObject<ComponentHandler>();
    FUnknown* unknown = static_cast<IHostApplication*>(context.get());
    ASSERT_EQ(controller->initialize(unknown), kResultOk);
    // Refused until terminate() has run. The context's count of 2 below shows that no second
    // reference was taken.
    EXPECT_EQ(controller->initialize(unknown), kResultFalse);
    ASSERT_EQ(controller->setComponentHandler(handler.get()), kResultOk);
    EXPECT_EQ(handler->refCount(), 2u);
    EXPECT_EQ(context->refCount(), 2u);

    // Both references go here and not only with the controller's destruction, so a host object
    // that also holds the controller makes no lasting cycle.
    ASSERT_EQ(controller->terminate(), kResultOk);
    EXPECT_EQ(handler->refCount(), 1u);
    EXPECT_EQ(context->refCount(), 1u);
    EXPECT_EQ(controller->getHostContext(), nullptr);
    EXPECT_EQ(controller->initialize(unknown), kResultOk);
    controller->terminate();
}

TEST(Vst3EditController, ProgramListChangesGoToTheHandlersUnitHandler)
{
    auto controller = makeObject<TestController>();
    // No handler is set yet, so there is nobody to tell.
    EXPECT_EQ(controller->notifyProgramListChange(1, -1), kResultFalse);
    auto handler = makeObject<ComponentHandler>();
    controller->setComponentHandler(handler.get());
    ASSERT_EQ(controller->notifyProgramListChange(1, -1), kResultOk);
    ASSERT_EQ(handler->calls().size(), 1u);
    EXPECT_EQ(handler->calls()[0], (HandlerCall{HandlerCall::NotifyProgramListChange, 1, 0.0, -1}));

    auto list = std::make_unique<ProgramList>(u"default", 1, kRootUnitId);
    // The controller takes over the list; kept is a plain pointer that is good only while the
    // controller holds it.
    ProgramList* kept = controller->addProgramList(std::move(list));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(controller->addProgramList(std::make_unique<ProgramList>(u"again", 1, kRootUnitId)), nullptr);
    EXPECT_EQ(kept->addProgram(u"default"), 0);
    EXPECT_TRUE(kept->setProgramName(0, u"Piano"));
    // Renaming does not add entries: the list has one program, so index 1 is refused.
    EXPECT_FALSE(kept->setProgramName(1, u"Organ"));
    String128 name{};
    ASSERT_EQ(controller->getProgramName(1, 0, name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"Piano");
    // Index 0 is out of range once the list is empty, and asking for its name fails.
    kept->clearPrograms();
    EXPECT_NE(controller->getProgramName(1, 0, name), kResultOk);
    // Returns the handler's reference by hand, as no terminate() is called in this test.
    controller->setComponentHandler(nullptr);
}

TEST(Vst3EditorView, TellsItsControllerAndKeepsItAlive)
{
    auto controller = makeObject<TestController>();
    const ViewRect rect{0, 0, 860, 537};
    EditorView* view = new EditorView(controller.get(), &rect);
    EXPECT_EQ(controller->refCount(), 2u);
    TestController* watched = controller.get();
    // An extra reference taken by hand, so the events can still be read once the view is gone.
    // After the reset below, the view's reference and this one are left.
    watched->addRef();
    controller.reset();

    // The handle is only stored and handed back here, so a made-up number does.
    void* window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x400001));
    ASSERT_EQ(view->attached(window, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(view->getSystemWindow(), window);
    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(view->isAttached());
    // Zero means that the view ends here. It has to report "destroyed" before it drops its
    // reference to the controller.
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(watched->m_events, (std::vector<std::string>{"attached", "removed", "destroyed"}));
    EXPECT_EQ(watched->release(), 0u);
}

TEST(Vst3RunLoopTimer, RunsOnTheRunLoopOfTheContextOrNotAtAll)
{
    int ticks = 0;
    auto timer = makeObject<Linux::RunLoopTimer>([&ticks] { ++ticks; });
    auto bare = makeObject<HostApplication>();
    // A context without a run loop fails just as a null one does: start() returns false.
    EXPECT_FALSE(timer->start(static_cast<IHostApplication*>(bare.get()), 40));
    EXPECT_FALSE(timer->start(nullptr, 40));

    auto runLoop = makeObject<RunLoop>();
    auto context = makeObject<HostApplication>(runLoop);
    // This time a run loop exists but turns the timer down. The failure must not stop a later
    // start() from working.
    runLoop->setRefuseAll(true);
    EXPECT_FALSE(timer->start(static_cast<IHostApplication*>(context.get()), 40));
    runLoop->setRefuseAll(false);

    ASSERT_TRUE(timer->start(static_cast<IHostApplication*>(context.get()), 40));
    // Starting again moves the timer, it does not add a second one.
    ASSERT_TRUE(timer->start(static_cast<IHostApplication*>(context.get()), 20));
    EXPECT_EQ(runLoop->timerCount(), 1);
    // An interval of 20 fires five times in 100. Had the first timer with 40 stayed, it would add
    // two more, at 40 and 80.
    EXPECT_EQ(runLoop->advance(100), 5);
    EXPECT_EQ(ticks, 5);
    timer->stop();
    // The second call finds the timer already stopped and has to do nothing.
    timer->stop();
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(runLoop->timerCount(), 0);
    // A reference left with the run loop would keep the timer alive, along with a callback that
    // refers to the local ticks.
    EXPECT_EQ(timer->refCount(), 1u);
}

TEST(Vst3ModuleCount, CountsEntriesAndKeepsTheFirstHandle)
{
    int first = 0;
    int second = 0;
    // Count and handle are shared by the whole process, so the test depends on no entry being open
    // before it and closes its own by the end.
    ASSERT_EQ(moduleHandle(), nullptr);
    EXPECT_TRUE(enterModule(&first));
    EXPECT_TRUE(enterModule(&second));
    EXPECT_EQ(moduleHandle(), &first);
    EXPECT_TRUE(exitModule());
    EXPECT_EQ(moduleHandle(), &first);
    EXPECT_TRUE(exitModule());
    EXPECT_EQ(moduleHandle(), nullptr);
    // An exit without an entry is refused and must not push the count below zero; the next entry
    // then counts as a first one and stores its handle.
    EXPECT_FALSE(exitModule());
    EXPECT_TRUE(enterModule(&second));
    EXPECT_EQ(moduleHandle(), &second);
    EXPECT_TRUE(exitModule());
}

TEST(Vst3Strings, ConvertBetweenUtf8AndUtf16)
{
    // Characters of one, two, three and four bytes; the last one needs a surrogate pair in UTF-16.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9";
    const std::u16string wide = utf8ToUtf16(text);
    EXPECT_EQ(wide, u"a\u00E9\u20AC\U0001F3B9");
    EXPECT_EQ(utf16ToUtf8(wide.c_str()), text);
    // Broken bytes become replacement characters, never a read past the end.
    EXPECT_EQ(utf8ToUtf16("x\xC3"), u"x\uFFFD");
    // E2 82 begins a three-byte character that the x interrupts. Each of the two bytes gives a
    // replacement, and the x is kept.
    EXPECT_EQ(utf8ToUtf16("\xE2\x82x"), u"\uFFFD\uFFFDx");
    // C0 AF would be an overlong form of '/', which UTF-8 forbids, so it must not decode to one.
    EXPECT_EQ(utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");

    // A field too short for the pair keeps neither half.
    char16 field[3];
    // There is room for two units and the terminator. The 'a' takes one and the pair needs two, so
    // the text ends after the 'a'.
    copyUtf8ToUtf16(field, 3, "a\xF0\x9F\x8E\xB9");
    EXPECT_EQ(std::u16string(field), u"a");
    String128 name;
    // One of the 128 units goes to the terminator, so 127 of the 200 remain.
    copyString128(name, std::u16string(200, u'x'));
    EXPECT_EQ(std::u16string(name).size(), 127u);
}

} // namespace
