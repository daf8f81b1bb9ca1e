/*
 * Exercises the parameter table, observer, output clearing and parent link of kzDSP, and then the
 * shared descriptor rows. Most cases build a TestDSP, whose constructor registers g_table, and
 * compare its answers with the table itself, so expected values follow the rows. Reports reach a
 * LoggingObserver that appends to a vector in the test, since the DSP deletes the observer but not
 * the log. The clearing cases run process() over buffers preset to 1.0, so a written zero stands
 * out from an untouched sample.
 */
#include "parameters/kzDSP.h"

#include "kivPlugin/contracts/kzStreamInfo.h"
#include "parameters/kzParameterType.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const kzParameterTypeFloat g_percent("%.0f", "%", 0.0f, 100.0f);

// Rows 0 and 3 share a key, row 1 has none and row 4 has a mixed-case one, which gives the lookups
// a duplicate, a gap and a case check. The defaults all differ and none is 0.0, so a refused row,
// which reads 0.0, cannot pass for a registered one.
const kzParameterDescriptor g_table[] = {
    {0, "P1_PAN", 3, 0.5f, "Part 1 Pan", &g_percent, "Pan", 0, "Pan"},
    {1, nullptr, -1, 0.25f, "No Key", nullptr, nullptr, 0, nullptr},
    {2, "ATTACK", 7, 0.75f, "Attack", &g_percent, "Attack Offset", 0, nullptr},
    {3, "P1_PAN", 4, 0.1f, "Part 1 Pan Again", nullptr, nullptr, 1, nullptr},
    {4, "Release", 8, 1.0f, "Release", nullptr, nullptr, 3, nullptr},
};
// Has to equal the number of rows in g_table, because loops index the table with it; a larger
// value would read past the array.
constexpr int kRows = 5;
// Smaller than kRows, so that swapping the two counts shows up.
constexpr int kHostRows = 3;

// The source pointer serves for comparison only; after a release it dangles and must not be
// followed.
struct Report {
    kzDSP* source;
    int event;
    int index;
    float value;
};

// Installed on a DSP, which owns and deletes it; the log outlives it.
class LoggingObserver : public kzObserver {
public:
    explicit LoggingObserver(std::vector<Report>* log, std::function<void(kzDSP*)> onNotify = {})
        : m_log(log)
        , m_onNotify(std::move(onNotify))
    { }
    void notify(kzDSP* source, int event, int index, float value, void*, int) override
    {
        m_log->push_back({source, event, index, value});
        // An empty std::function would throw when called, hence the check. The report is logged
        // before the callback runs.
        if (m_onNotify)
            m_onNotify(source);
    }

private:
    std::vector<Report>* m_log;
    std::function<void(kzDSP*)> m_onNotify;
};

class TestDSP : public kzDSP {
public:
    explicit TestDSP(kzDSP_Parent* parent = nullptr, kzStreamInfo* info = nullptr,
        const kzParameterDescriptor* table = g_table, int hostCount = kHostRows, int total = kRows)
        : kzDSP(parent, info)
    {
        // A null table leaves the DSP without rows, and the two counts then go unused.
        if (table)
            setParameterTable(table, hostCount, total);
    }
    ~TestDSP() override
    {
        // Runs before the kzDSP destructor, so a notification sent from there would find the flag
        // already set and fail the release test.
        if (destroyed)
            *destroyed = true;
    }

    void childParameterChanged(kzDSP* child, int index, float value) override
    {
        // The event is filled in here, as the call does not pass one; it says nothing about what
        // the child sent.
        childReports.push_back({child, kzEventValueChanged, index, value});
    }

    std::vector<Report> childReports;
    bool* destroyed = nullptr;
};

TEST(kzDSP, RegistrationStartsEveryValueAtItsDefaultAndNamesTheKeyedRows)
{
    TestDSP dsp;
    EXPECT_EQ(dsp.getParameterCount(true), kRows);
    EXPECT_EQ(dsp.getParameterCount(false), kHostRows);
    for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(dsp.getParameter(i), g_table[i].defaultValue) << i;
    // The same address and not a copy: the DSP hands out the caller's rows, so a table has to
    // outlive the DSP.
    EXPECT_EQ(dsp.getParameterInfo(2), &g_table[2]);

    auto* attack = dynamic_cast<kzDSP::kzParameter*>(dsp.getAttribute("ATTACK"));
    ASSERT_NE(attack, nullptr);
    // Compared as the interface base, whose address inside the object can differ from that of the
    // whole DSP.
    EXPECT_EQ(attack->dsp, static_cast<kivPlugin::IDSPInterface*>(&dsp));
    EXPECT_EQ(attack->index, 2);
    EXPECT_TRUE(dsp.hasAttribute("Release"));
    EXPECT_FALSE(dsp.hasAttribute("RELEASE"));
    EXPECT_EQ(dsp.getAttribute("RELEASE"), nullptr);

    // Of two rows with one key the later one owns the handle; a path ending
    // in the key finds it through the node.
    kiv::INode* root = &dsp;
    auto* pan = dynamic_cast<kzDSP::kzParameter*>(kiv::resolveAttributePath(&root, "P1_PAN"));
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->index, 3);
}

TEST(kzDSP, RowsWithoutKeysGetNoHandles)
{
    // Declared before the DSP that refers to it, so it is destroyed after it.
    const kzParameterDescriptor keyless[] = {
        {0, nullptr, -1, 0.3f, "A", nullptr, nullptr, 0, nullptr},
        {1, nullptr, -1, 0.6f, "B", nullptr, nullptr, 0, nullptr},
    };
    TestDSP dsp(nullptr, nullptr, keyless, 2, 2);
    EXPECT_EQ(dsp.getAttribute("A"), nullptr);
    EXPECT_FALSE(dsp.hasAttribute("B"));
    EXPECT_EQ(dsp.getParameter(0), 0.3f);
    EXPECT_EQ(dsp.getParameter(1), 0.6f);
}

// Rows come through getParameterInfo, so a subclass can leave some out.
class SparseDSP : public kzDSP {
public:
    SparseDSP()
        : kzDSP(nullptr, nullptr)
    {
        // Registered from this constructor because virtual calls reach the override only once the
        // kzDSP constructor is done; before that, row 2 would not be hidden.
        setParameterTable(g_table, kRows, kRows);
    }
    const kzParameterDescriptor* getParameterInfo(int index) override
    {
        return index == 2 ? nullptr : kzDSP::getParameterInfo(index);
    }
};

TEST(kzDSP, RowsTheSubclassHidesAreSkipped)
{
    SparseDSP dsp;
    // Row 2 has the default 0.75 in g_table, so 0.0 shows that it was never stored.
    EXPECT_EQ(dsp.getParameter(2), 0.0f);
    EXPECT_FALSE(dsp.hasAttribute("ATTACK"));
    EXPECT_EQ(dsp.findParameter("ATTACK", 0), -1);
    // A null row is stepped over and does not end the search: row 4 lies behind the hidden one.
    EXPECT_EQ(dsp.findParameter("Release", 0), 4);
}

// The first pass runs from the hint to the last row, the second from row 0. P1_PAN with hint 4
// looks at row 4, finds nothing and wraps round to row 0. Where keys repeat, this can give another
// row than getAttribute, which answers with the last one registered.
TEST(kzDSP, FindParameterSearchesFromTheHintThenFromTheStart)
{
    TestDSP dsp;
    struct Case {
        const char* key;
        int hint;
        int expected;
    };
    const Case cases[] = {
        {"P1_PAN", 0, 0}, // the earlier of two rows with the same key
        {"P1_PAN", 1, 3}, // first pass from the hint
        {"P1_PAN", 4, 0}, // second pass
        {"ATTACK", 3, 2}, // below the hint
        {"ATTACK", kRows, 2}, // a hint not below the count starts at 0
        {"ATTACK", -7, 2},
        {"attack", 0, -1}, // case-sensitive
        {"Unknown", 0, -1},
        {nullptr, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dsp.findParameter(c.key, c.hint), c.expected) << (c.key ? c.key : "null") << " from " << c.hint;
}

TEST(kzDSP, SetParameterStoresAsGivenAndReportsEvent1)
{
    std::vector<Report> log;
    TestDSP dsp;
    ASSERT_TRUE(dsp.installObserver(new LoggingObserver(&log)));
    // Row 4 lies beyond the host's rows and -3.5 outside 0 to 1, so neither a check against the
    // host count nor a clamp could go unnoticed.
    dsp.setParameter(4, -3.5f);
    EXPECT_EQ(dsp.getParameter(4), -3.5f);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].source, &dsp);
    EXPECT_EQ(log[0].event, kzEventValueChanged);
    EXPECT_EQ(log[0].index, 4);
    EXPECT_EQ(log[0].value, -3.5f);

    // A DSP holds one observer. A refused one stays with the caller and is deleted here; an
    // accepted one belongs to the DSP and must not be.
    auto* second = new LoggingObserver(&log);
    EXPECT_FALSE(dsp.installObserver(second));
    delete second;
}

TEST(kzDSP, IndicesOutsideTheTableAreRefused)
{
    std::vector<Report> log;
    TestDSP dsp;
    dsp.installObserver(new LoggingObserver(&log));
    // Just below, just past and far past the table. Four bytes times 1 << 30 is 2^32, which wraps
    // to 0 in 32 bits, so an offset computed that narrowly would land on row 0.
    for (const int index : {-1, kRows, 1 << 30}) {
        dsp.setParameter(index, 0.9f);
        EXPECT_EQ(dsp.getParameter(index), 0.0f);
        EXPECT_EQ(dsp.getParameterInfo(index), nullptr);
    }
    EXPECT_TRUE(log.empty());
    for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(dsp.getParameter(i), g_table[i].defaultValue);
}

TEST(kzDSP, ALargerSecondTableIsCutToTheFirstSize)
{
    TestDSP dsp(nullptr, nullptr, g_table, 2, 2);
    // The first call fixed the size at 2, so both counts given here, 5 and 5, come out as 2.
    dsp.setParameterTable(g_table, 5, kRows);
    EXPECT_EQ(dsp.getParameterCount(true), 2);
    EXPECT_EQ(dsp.getParameterCount(false), 2);
    dsp.setParameter(4, 0.5f);
    EXPECT_EQ(dsp.getParameter(4), 0.0f);
    EXPECT_EQ(dsp.getParameterInfo(4), nullptr);
    EXPECT_EQ(dsp.findParameter("Release", 0), -1);
}

TEST(kzDSP, WithoutATableThereAreNoRows)
{
    TestDSP dsp(nullptr, nullptr, nullptr);
    EXPECT_EQ(dsp.getParameterCount(true), 0);
    EXPECT_EQ(dsp.getParameterInfo(0), nullptr);
    dsp.setParameter(0, 1.0f);
    EXPECT_EQ(dsp.getParameter(0), 0.0f);
    dsp.resetToDefaults();
    EXPECT_EQ(dsp.findParameter("P1_PAN", 0), -1);
}

TEST(kzDSP, ResetToDefaultsRestoresEveryRowSilently)
{
    std::vector<Report> log;
    TestDSP dsp;
    // Written before the observer goes in, so the log can only hold what the reset causes. The
    // values 0.00 to 0.04 match none of the defaults.
    for (int i = 0; i < kRows; ++i)
        dsp.setParameter(i, 0.01f * i);
    dsp.installObserver(new LoggingObserver(&log));
    dsp.resetToDefaults();
    for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(dsp.getParameter(i), g_table[i].defaultValue);
    EXPECT_TRUE(log.empty());
}

TEST(kzDSP, ReleaseTellsTheObserverWhileTheDSPStillExists)
{
    std::vector<Report> log;
    bool destroyed = false;
    int countSeen = -1;
    auto* dsp = new TestDSP();
    dsp->destroyed = &destroyed;
    // Asking the DSP for its count shows that it still answers during the notification. countSeen
    // starts at -1, so a callback that never ran would show as well.
    dsp->installObserver(new LoggingObserver(&log, [&](kzDSP* source) {
        EXPECT_FALSE(destroyed);
        countSeen = source->getParameterCount(true);
    }));
    // The pointer dangles after this call; only the locals are looked at from here on.
    dsp->release();
    EXPECT_TRUE(destroyed);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].event, kzEventReleased);
    EXPECT_EQ(log[0].index, -1);
    EXPECT_EQ(log[0].value, 0.0f);
    EXPECT_EQ(countSeen, kRows);
}

TEST(kzDSP, ReleaseWithoutAnObserverJustDeletes)
{
    bool destroyed = false;
    auto* dsp = new TestDSP();
    dsp->destroyed = &destroyed;
    dsp->release();
    EXPECT_TRUE(destroyed);
}

class ClearOutputs : public ::testing::Test {
protected:
    // Two more than the six channels process() clears at most, so channels 6 and 7 reveal an
    // overrun.
    static constexpr int kChannels = 8;
    static constexpr int kLength = 16;

    ClearOutputs()
    {
        for (int c = 0; c < kChannels; ++c) {
            buffers[c].assign(kLength, 1.0f);
            out[c] = buffers[c].data();
        }
    }

    int zeroesIn(int channel) const
    {
        int n = 0;
        // The comparison binds tighter than +=, so each zero sample adds 1.
        for (const float s : buffers[channel])
            n += s == 0.0f;
        return n;
    }

    std::vector<float> buffers[kChannels];
    float* out[kChannels] = {};
};

TEST_F(ClearOutputs, Flag4ZeroesExactlyTheRequestedFramesOnceAndIsCleared)
{
    kzStreamInfo info;
    TestDSP dsp(nullptr, &info);
    std::uint32_t flags = kivPlugin::IDSPInterface::kClearOutputs | 1u;
    // Five frames from offset 3 zero the samples 3 to 7, while 0 to 2 and 8 to 15 keep 1.0. The
    // extra flag bit 1 has to survive.
    dsp.process(nullptr, out, 5, &flags, 3);
    EXPECT_EQ(flags, 1u);
    // A fresh kzStreamInfo stands for two outputs, so channel 2 stays untouched.
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kLength; ++i)
            EXPECT_EQ(buffers[c][i], (i >= 3 && i < 8) ? 0.0f : 1.0f) << c << ":" << i;
    }
    EXPECT_EQ(zeroesIn(2), 0);

    // The length is unchanged, so the vector keeps its storage and out[0] stays valid.
    buffers[0].assign(kLength, 1.0f);
    dsp.process(nullptr, out, 5, &flags, 3);
    EXPECT_EQ(zeroesIn(0), 0);
}

TEST_F(ClearOutputs, TheStreamInfoGivesTheChannelsUpToSix)
{
    kzStreamInfo info;
    info.setNumOutputs(kChannels);
    TestDSP dsp(nullptr, &info);
    std::uint32_t flags = kivPlugin::IDSPInterface::kClearOutputs;
    dsp.process(nullptr, out, kLength, &flags, 0);
    for (int c = 0; c < kChannels; ++c)
        EXPECT_EQ(zeroesIn(c), c < 6 ? kLength : 0) << c;
}

TEST_F(ClearOutputs, WithoutStreamInfoOrBuffersNothingIsWritten)
{
    TestDSP dsp;
    std::uint32_t flags = kivPlugin::IDSPInterface::kClearOutputs;
    // Without stream info there is no channel count to go by, yet the request counts as handled
    // and its flag is taken out.
    dsp.process(nullptr, out, kLength, &flags, 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(zeroesIn(0), 0);

    kzStreamInfo info;
    dsp.setStreamInfo(&info);
    flags = kivPlugin::IDSPInterface::kClearOutputs;
    // These two calls have no assertion of their own; they pass by returning.
    dsp.process(nullptr, nullptr, kLength, &flags, 0);
    dsp.process(nullptr, out, kLength, nullptr, 0);
    out[1] = nullptr;
    flags = kivPlugin::IDSPInterface::kClearOutputs;
    dsp.process(nullptr, out, kLength, &flags, 0);
    EXPECT_EQ(zeroesIn(0), kLength);
}

TEST(kzDSP, ANullStreamInfoKeepsTheOldOne)
{
    kzStreamInfo first;
    TestDSP dsp(nullptr, &first);
    EXPECT_EQ(dsp.streamInfo(), &first);
    dsp.setStreamInfo(nullptr);
    EXPECT_EQ(dsp.streamInfo(), &first);
    kzStreamInfo second;
    dsp.setStreamInfo(&second);
    EXPECT_EQ(dsp.streamInfo(), &second);
}

TEST(kzDSP, ParentLinksTheNodeAndPassesChildReportsOn)
{
    TestDSP parent;
    parent.setName("Ormel2");
    TestDSP child(&parent);
    child.setName("Part");
    EXPECT_EQ(child.getParent(), &parent);
    // The child was linked before it got this name, so the lookup has to follow later renames.
    EXPECT_EQ(parent.getChild("Part"), &child);
    EXPECT_EQ(child.getParentDsp(), &parent);

    parent.parameterChanged(&child, 2, 0.4f);
    ASSERT_EQ(parent.childReports.size(), 1u);
    EXPECT_EQ(parent.childReports[0].source, &child);
    EXPECT_EQ(parent.childReports[0].index, 2);
    EXPECT_EQ(parent.childReports[0].value, 0.4f);
    // A report without a source is dropped before childParameterChanged, so overrides receive no
    // null child on this path.
    parent.parameterChanged(nullptr, 2, 0.4f);
    EXPECT_EQ(parent.childReports.size(), 1u);
}

TEST(kzDSP, DataCallsAndQueriesAnswerNothing)
{
    TestDSP dsp;
    kzDSP_Parent parent;
    for (kivPlugin::IDSPParentInterface* p :
        {static_cast<kivPlugin::IDSPParentInterface*>(static_cast<kivPlugin::IDSPInterface*>(&dsp)),
            static_cast<kivPlugin::IDSPParentInterface*>(&parent)}) {
        // Starts non-zero, like valid and midiSize below, because an empty answer has to be
        // written as 0 and not merely left alone.
        int size = 99;
        EXPECT_EQ(p->getData(1, &size), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_FALSE(p->setData(1, "x", 1));
        EXPECT_EQ(p->getDataId(0), 0u);
    }
    int valid = 1;
    EXPECT_EQ(dsp.getParameterOffset(0, &valid), 0.0f);
    EXPECT_EQ(valid, 0);
    EXPECT_TRUE(dsp.isParameterAutomatable(4));
    EXPECT_EQ(dsp.mapParameterToHost(&dsp, 0), -1);
    const MidiMessage noteOn{0x90, 60, 100, 0};
    EXPECT_FALSE(dsp.receiveMidi(&noteOn, 0, true));
    int midiSize = 5;
    EXPECT_EQ(dsp.getMidiOutput(0, 64, nullptr, &midiSize), nullptr);
    EXPECT_EQ(midiSize, 0);
}

TEST(kzParameterDescriptor, MuteAndSoloRows)
{
    for (const kzParameterDescriptor* row : {&kzParameterDescriptor::Mute, &kzParameterDescriptor::Solo}) {
        EXPECT_EQ(row->engineNumber, 0);
        EXPECT_EQ(row->defaultValue, 0.0f);
        EXPECT_STREQ(row->key, row->name);
        EXPECT_EQ(row->description, nullptr);
        EXPECT_EQ(row->flags, kzParameterDescriptor::kReservedFlag);
        EXPECT_TRUE(row->isAutomatable());
        EXPECT_EQ(row->shortName, nullptr);
        // Compared by address: both rows point at the one object that kzSharedOnOffType() returns
        // on each call.
        EXPECT_EQ(row->type, kzSharedOnOffType());
    }
    // The value of a multi-character literal is up to the compiler, so the id is compared with the
    // literal and not with a number.
    EXPECT_EQ(kzParameterDescriptor::Mute.id, 'mute');
    EXPECT_STREQ(kzParameterDescriptor::Mute.name, "Mute/Bypass");
    EXPECT_EQ(kzParameterDescriptor::Solo.id, 'solo');
    EXPECT_STREQ(kzParameterDescriptor::Solo.name, "Solo");

    const kzParameterType* onOff = kzSharedOnOffType();
    ASSERT_NE(dynamic_cast<const kzParameterTypeOnOff*>(onOff), nullptr);
    EXPECT_EQ(onOff->getNumSteps(), 1);
    char text[16];
    onOff->valueToText(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "On");
}

} // namespace
