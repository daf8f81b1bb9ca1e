/*
 * Drives one gdl_RootState through its parameter rows and data ids and checks what comes out:
 * engine parameters, routing, the saved setup, controller assignments and reports. Each test
 * builds a Rig, whose FakeRoot holds the row values and records the calls the state makes back to
 * it. A reported row goes straight back into the state through setParameter, so one selection can
 * set off a chain of row changes before the call returns. Several tests clear or take the recorded
 * lists between steps, so that an expectation sees just its own step.
 */
#include "engine/root/gdl_RootState.h"

#include "engine/content/KZStrataContent.h"
#include "engine/part/KZStrata.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "engine/root/gdl_ParameterTable.h"
#include "engine/root/gdl_Routing.h"
#include "kiv/FourCC.h"
#include "kiv/MidiMessage.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/contracts/IMidiAssignments.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/MemoryStrataFile.h"
#include "tools/common/PatchRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The root DSP around a root state: the master table, four parts and the
// master on a content, the routing state. It stands in for the root DSP's
// row values (the value array, the reports, each set back as the root DSP
// does, and the observer's events) and for the host's automation.
class FakeRoot : public gdl_RowValues, public kivPlugin::IAutomationInterface {
public:
    FakeRoot()
        : m_master(&m_content, nullptr)
    {
        // The parts share one content and one master by pointer, so both must exist before any
        // part is built.
        for (auto& p : engines)
            p = std::make_unique<KZStrata>(&m_content, &m_master);
        values.fill(0.0f);
    }

    // Tests assign the assignments member after the state is built and still expect it to be used,
    // so the state must see the member itself and not its value at this call.
    gdl_Root refs()
    {
        return gdl_Root{*this, table, {engines[0].get(), engines[1].get(), engines[2].get(), engines[3].get()},
            m_master, m_content, routing, meters, nullptr, assignments, automation};
    }

    float value(int row) override { return values[static_cast<std::size_t>(row)]; }
    void store(int row, float value) override { values[static_cast<std::size_t>(row)] = value; }
    // Leaves values alone: a reported row changes there only when setParameter comes back through
    // store. The state pointer is null until Rig's constructor body runs, so a report made while
    // the state is being built is recorded and goes no further.
    void report(int row, float value) override
    {
        reports.push_back({row, value});
        if (state)
            state->setParameter(row, value);
    }
    bool reportToParent(int row, float value) override
    {
        parentReports.push_back({row, value});
        return true;
    }
    // Counts the events per kind and index and drops the value; reading an absent pair with []
    // gives 0, which is how a test shows that nobody was told.
    void notify(int kind, int index, float) override { ++notes[{kind, index}]; }

    void beginEdit(long) override { }
    void performEdit(long, float) override { }
    void endEdit(long) override { }
    void programChanged(const char* name) override { programs.push_back(name); }
    void programNamesChanged() override { }

    KZStrata& part(int p) { return *engines[static_cast<std::size_t>(p & 3)]; }
    KZStrataContent& content() { return m_content; }
    // Parts with a pending all-sound-off; taking it clears it.
    std::uint32_t takeAllSoundOff() { return routing.takeAllSoundOffs(); }
    // Appends the parts that take the scale tuning again since the last call.
    void takeRetunes()
    {
        // One bit stands for each part: a mask of 10 appends 1 and then 3. Two loads of one part
        // between two calls would leave a single bit, so they must be taken one by one to be
        // counted.
        const std::uint32_t mask = routing.takeRetunes();
        for (int p = 0; p < 4; ++p)
            if (mask & (1u << p))
                retunes.push_back(p);
    }

    // The declaration order matters: the master is constructed with the address of the content,
    // and the parts, which point to both, are destroyed before them.
    KZStrataContent m_content;
    KZStrata m_master;
    std::array<std::unique_ptr<KZStrata>, 4> engines;
    gdl_ParameterTable table;
    gdl_Routing routing;
    gdl_OutputMeters meters;
    kivPlugin::IMidiAssignments* assignments = nullptr;
    kivPlugin::IAutomationInterface* automation = this;
    std::array<float, 181> values;
    gdl_RootState* state = nullptr;
    std::vector<std::pair<int, float>> reports;
    std::vector<std::pair<int, float>> parentReports;
    std::map<std::pair<int, int>, int> notes;
    std::vector<int> retunes;
    std::vector<std::string> programs;
};

struct Rig {
    Rig()
        : state(root.refs())
    {
        root.state = &state;
        // The copy buffer is static and outlives a Rig, so without this a copy made by one test
        // could be pasted by the next.
        gdl_RootState::clearCopyBuffer();
    }
    // Sets a row to the value that selects index n.
    void setIndex(int row, int n) { state.setParameter(row, root.table.row(row).type->indexToNormalised(n)); }
    // Takes the retunes after each step, which keeps repeated loads of the same part as separate
    // entries.
    void changePart(int part, bool forward)
    {
        state.changePart(part, forward);
        root.takeRetunes();
    }

    // Must stay above state, whose initialiser calls root.refs().
    FakeRoot root;
    gdl_RootState state;
};

// The record is the raw memory of the struct, so a test can set fields by name and still hand over
// a plain byte block.
std::vector<char> recordBytes(const gdl_Setup& s)
{
    const char* p = reinterpret_cast<const char*>(&s);
    return std::vector<char>(p, p + sizeof s);
}

bool restore(Rig& rig, const std::vector<char>& bytes)
{
    return rig.state.setData(kiv::fourCC("chnk"), bytes.data(), static_cast<int>(bytes.size()));
}

TEST(RootStateTest, ParameterLawsReachTheEngines)
{
    Rig rig;
    KZStrata& b = rig.root.part(1);
    KZStrata& c = rig.root.part(2);
    // One row can feed two engine parameters: index 12 arrives as 0.8 in both 73 and 74.
    rig.setIndex(127, 12); // part B bend range 12
    EXPECT_FLOAT_EQ(b.getParameter(0, 73), 0.8f);
    EXPECT_FLOAT_EQ(b.getParameter(0, 74), 0.8f);
    // The law isn't a straight copy: row value 1 becomes 0.25 in the engine and row value 0
    // becomes 1.
    rig.state.setParameter(135, 1.0f); // part C mono mode "Low"
    EXPECT_FLOAT_EQ(c.getParameter(0, 152), 0.25f);
    rig.state.setParameter(135, 0.0f); // "Last"
    EXPECT_FLOAT_EQ(c.getParameter(0, 152), 1.0f);
    rig.setIndex(31, 12); // part A arp rate "1T"
    EXPECT_FLOAT_EQ(rig.root.part(0).getParameter(0, 23), 0.3f);
    rig.setIndex(155, 6); // key-range learn "Hi3"
    EXPECT_EQ(rig.root.routing.keyRangeLearnTarget(), 71);
    rig.setIndex(70, 60); // part C low key
    EXPECT_EQ(rig.root.routing.lowKey(2), 60);
    // Setting the low key tells the observer once, under kind 1 and the row's own number.
    EXPECT_EQ(rig.root.notes[std::make_pair(1, 70)], 1);
}

TEST(RootStateTest, OnRowQueuesAnAllSoundOffOnlyWhenTheMuteChanges)
{
    Rig rig;
    KZStrata& a = rig.root.part(0);
    // Engine parameter 0 runs opposite to row 15: the part is on at row value 1, which is engine
    // value 0. Starting from 0 makes the next write no change, so no sound-off may be queued.
    a.setParameter(0, 0, 0.0f);
    rig.state.setParameter(15, 1.0f); // on, not muted: no change
    EXPECT_EQ(rig.root.takeAllSoundOff(), 0u);
    rig.state.setParameter(15, 0.0f);
    EXPECT_EQ(rig.root.takeAllSoundOff(), 1u);
    EXPECT_EQ(a.getParameter(0, 0), 1.0f);
    rig.setIndex(160, 2); // part C on channel 2
    // The mask has bit p for part p, so part C gives 1 << 2 = 4. Index 2 is channel 2 to the user
    // and is kept as 1, counted from zero, in both the routing and the setup.
    EXPECT_EQ(rig.root.takeAllSoundOff(), 4u);
    EXPECT_EQ(rig.root.routing.channel(2), 1);
    EXPECT_EQ(rig.state.setup().channel[2], 1);
}

TEST(RootStateTest, DraggingPartBOntoDCopiesItsPlayBlock)
{
    Rig rig;
    // A play block is 25 rows starting at 7 + 25 * part: A at 7, B at 32, C at 57 and D at 82. The
    // values are written directly, so no report or engine change comes from this loop.
    for (int r = 32; r <= 56; ++r)
        rig.root.values[static_cast<std::size_t>(r)] = 0.001f * r;
    rig.root.reports.clear();
    // The index packs both parts as 1 + source + 4 * target, less the 1 that...
    rig.setIndex(154, 1 + 4 * 3);
    // The load of the empty patch resets D's rows first; the copy comes last.
    ASSERT_GE(rig.root.reports.size(), 25u);
    const std::vector<std::pair<int, float>> copied(rig.root.reports.end() - 25, rig.root.reports.end());
    for (int k = 0; k < 25; ++k) {
        EXPECT_EQ(copied[static_cast<std::size_t>(k)].first, 82 + k);
        EXPECT_FLOAT_EQ(copied[static_cast<std::size_t>(k)].second, 0.001f * (32 + k));
        EXPECT_FLOAT_EQ(rig.root.values[static_cast<std::size_t>(82 + k)], 0.001f * (32 + k));
    }
    EXPECT_EQ(rig.state.setup().parts[3].bank, rig.state.setup().parts[1].bank);
    EXPECT_EQ(rig.state.setup().parts[3].item, rig.state.setup().parts[1].item);
    EXPECT_EQ(rig.root.part(3).elementCount(), 0); // D holds the (empty) patch of B
    // Onto itself: nothing, and the observer is not told.
    rig.root.reports.clear();
    rig.root.notes.clear();
    // Index 5 is 1 + 4 * 1, part B onto part B.
    rig.setIndex(154, 5);
    EXPECT_TRUE(rig.root.reports.empty());
    EXPECT_EQ(rig.root.notes[std::make_pair(1, 154)], 0);
}

TEST(RootStateTest, CopyAndPasteMoveAPartsPlayBlock)
{
    Rig rig;
    rig.setIndex(153, 3); // nothing copied yet
    EXPECT_TRUE(rig.root.reports.empty());
    for (int r = 7; r <= 31; ++r)
        rig.root.values[static_cast<std::size_t>(r)] = 0.002f * r;
    rig.setIndex(152, 1); // copy part A
    // Wiping the rows shows that the paste reads the copy buffer and not part A's present values.
    rig.root.values.fill(0.0f);
    rig.setIndex(153, 3); // paste into part C
    for (int k = 0; k < 25; ++k)
        EXPECT_FLOAT_EQ(rig.root.values[static_cast<std::size_t>(57 + k)], 0.002f * (7 + k)) << k;
    EXPECT_EQ(rig.state.setup().parts[2].bank, 29);
    EXPECT_EQ(rig.state.setup().parts[2].item, 0);
    int size = 0;
    EXPECT_EQ(*static_cast<const std::int32_t*>(rig.state.getData(152, &size)), 1);
    EXPECT_EQ(size, 4);
}

TEST(RootStateTest, OwnRecordReadsBackAndAppliesAsVersionTwo)
{
    Rig rig;
    int size = 0;
    const auto* data = static_cast<const char*>(rig.state.getData(kiv::fourCC("chnk"), &size));
    ASSERT_EQ(size, 724);
    EXPECT_EQ(std::string(data, 4), "GDL1");
    // Copied with memcpy because the char pointer promises no alignment for a 32-bit read.
    std::int32_t version;
    std::memcpy(&version, data + 4, 4);
    EXPECT_EQ(version, 204000000);
    // The pointer from getData isn't the test's own memory, so the bytes are copied out before the
    // restore and the second getData can change them.
    const std::vector<char> saved(data, data + size);
    ASSERT_TRUE(restore(rig, saved));
    // Row 151 shows which kind of record came last: 0.5 for the current version here, 0 for the
    // old one and 1 for the newer one in the damaged-records test.
    EXPECT_FLOAT_EQ(rig.root.values[151], 0.5f);
    data = static_cast<const char*>(rig.state.getData(kiv::fourCC("chnk"), &size));
    EXPECT_EQ(std::vector<char>(data, data + size), saved);
}

TEST(RootStateTest, RestoreWithoutContentKeepsTheSelections)
{
    Rig rig;
    gdl_Setup s;
    s.init();
    // No content is open, so bank 29 item 5 can't be found; the numbers must survive all the same,
    // or saving again would lose the user's choice.
    s.parts[0] = {29, 5};
    s.fxPreset[1] = 39;
    ASSERT_TRUE(restore(rig, recordBytes(s)));
    EXPECT_EQ(rig.state.setup().parts[0].bank, 29);
    EXPECT_EQ(rig.state.setup().parts[0].item, 5);
    EXPECT_EQ(rig.state.setup().fxPreset[1], 39);
    int size = 0;
    const auto* own = static_cast<const gdl_Setup*>(rig.state.getData(kiv::fourCC("chnk"), &size));
    EXPECT_EQ(own->parts[0].bank, 29);
    EXPECT_EQ(own->fxPreset[1], 39);
    // Restoring loads each part's patch (here the empty one) without resetting rows.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(rig.root.part(p).elementCount(), 0) << p;
    EXPECT_TRUE(rig.root.reports.empty());
    rig.root.takeRetunes();
    // The empty patches loaded here queue no retune, unlike the patches found in the content in
    // the stepping test.
    EXPECT_TRUE(rig.root.retunes.empty());
}

TEST(RootStateTest, OldRefusedShortAndDamagedRecords)
{
    Rig rig;
    gdl_Setup old;
    old.init();
    old.version = 100000500;
    old.byteOrder = 1;
    old.parts[1] = {4, 9};
    old.controllerSlots[7] = 50;
    old.controllerSlots[8] = 5000; // no such row
    std::vector<char> big = recordBytes(old);
    // Reverses each 32-bit word to imitate a record from a machine of the other byte order; what
    // follows kWordBytes stays as it is. The byteOrder field is turned round too: on a
    // little-endian host its 1 reads as 0x01000000.
    for (std::size_t i = 0; i < gdl_Setup::kWordBytes; i += 4) {
        std::swap(big[i], big[i + 3]);
        std::swap(big[i + 1], big[i + 2]);
    }
    ASSERT_TRUE(restore(rig, big));
    EXPECT_FLOAT_EQ(rig.root.values[151], 0.0f);
    EXPECT_EQ(rig.state.setup().parts[1].bank, 4);
    EXPECT_EQ(rig.state.setup().parts[1].item, 9);
    // Neither slot comes through as stored: slot 7 named row 50 and reads -2, while slot 8 named a
    // row beyond the 181 and reads -1.
    EXPECT_EQ(rig.state.setup().controllerSlots[7], -2);
    EXPECT_EQ(rig.state.setup().controllerSlots[8], -1);
    // The setup is brought up to the current version and native byte order, so the next save
    // writes a current record; legacyEdits still tells that the source was old.
    EXPECT_EQ(rig.state.setup().version, 204000000);
    EXPECT_EQ(rig.state.setup().byteOrder, 0);
    EXPECT_TRUE(rig.state.legacyEdits());

    gdl_Setup v3;
    v3.init();
    v3.version = 300000001;
    v3.parts[1] = {1, 1};
    // A newer record is refused but still moves row 151 to 1. Part B keeps bank 4 from the restore
    // before it, so a refusal leaves the selections alone.
    EXPECT_FALSE(restore(rig, recordBytes(v3)));
    EXPECT_FLOAT_EQ(rig.root.values[151], 1.0f);
    EXPECT_EQ(rig.state.setup().parts[1].bank, 4);

    const std::vector<char> shortBlock(100, 0);
    EXPECT_FALSE(restore(rig, shortBlock));
    EXPECT_FALSE(rig.state.setData(kiv::fourCC("chnk"), nullptr, 724));
    EXPECT_EQ(rig.state.setup().parts[1].bank, 4);
}

TEST(RootStateTest, TextIdsAreBoundedByTheirSize)
{
    Rig rig;
    const std::string comment(200, 'c');
    EXPECT_TRUE(rig.state.setData(174, comment.c_str(), static_cast<int>(comment.size() + 1)));
    int size = 0;
    // The text is cut to 126 characters, and this id reports its size without the terminator; the
    // path below has 8 characters and reports 9, terminator included.
    EXPECT_EQ(std::string(static_cast<const char*>(rig.state.getData(174, &size))), std::string(126, 'c'));
    EXPECT_EQ(size, 126);
    ASSERT_EQ(rig.root.parentReports.size(), 1u);
    EXPECT_EQ(rig.root.parentReports[0].first, 174);

    // No terminator inside the given size: the size ends the text.
    const char path[] = {'/', 'a', '/', 'b', '.', 't', 'f', 'x'};
    EXPECT_TRUE(rig.state.setData(kiv::fourCC("prst"), path, sizeof path));
    EXPECT_STREQ(static_cast<const char*>(rig.state.getData(3001, &size)), "/a/b.tfx");
    EXPECT_EQ(size, 9);
    // Id 3000 gives what follows the last slash of the path kept under 3001, and the host is told
    // that same name.
    EXPECT_STREQ(static_cast<const char*>(rig.state.getData(3000, &size)), "b.tfx");
    ASSERT_EQ(rig.root.programs.size(), 1u);
    EXPECT_EQ(rig.root.programs[0], "b.tfx");
    // An empty path clears the entry: getData then answers null and sets the size to 0.
    EXPECT_TRUE(rig.state.setData(3001, "", 1));
    EXPECT_EQ(rig.state.getData(3001, &size), nullptr);
    EXPECT_EQ(size, 0);

    EXPECT_TRUE(rig.state.setData(171, "abcdef", 3));
    EXPECT_STREQ(static_cast<const char*>(rig.state.getData(171, &size)), "abc");
    rig.root.part(0).setPatchText(-4, "text -4 of A");
    EXPECT_STREQ(static_cast<const char*>(rig.state.getData(9, &size)), "text -4 of A");
    EXPECT_STREQ(static_cast<const char*>(rig.state.getData(111, &size)), "Rate"); // FX2 preset 39
    EXPECT_EQ(rig.state.getData(999, &size), nullptr);
    EXPECT_FALSE(rig.state.setData(999, "x", 2));
    EXPECT_EQ(rig.state.getDataId(0), kiv::fourCC("prst"));
    // An id of 0 ends the list of data ids.
    EXPECT_EQ(rig.state.getDataId(1), 0u);
}

TEST(RootStateTest, MidiLearnEditsTheControllerSlots)
{
    Rig rig;
    // The pair is row and controller. A controller of -3 starts learning for row 14 and takes that
    // row out of the slot that held it.
    const std::int32_t learn[2] = {14, -3};
    EXPECT_TRUE(rig.state.setData(178, learn, sizeof learn));
    EXPECT_EQ(rig.state.learnParameter(), 14);
    EXPECT_EQ(rig.state.setup().controllerSlots[10], -2); // controller 10 had row 14
    const std::int32_t assign[2] = {20, 99};
    EXPECT_TRUE(rig.state.setData(178, assign, sizeof assign));
    EXPECT_EQ(rig.state.learnParameter(), -1);
    EXPECT_EQ(rig.state.setup().controllerSlots[99], 20);
    // The 512 bytes read below are 128 slots of 4 bytes, so controller 500 has no slot; the call
    // still answers true and slot 99 keeps its row.
    const std::int32_t outside[2] = {21, 500};
    EXPECT_TRUE(rig.state.setData(178, outside, sizeof outside));
    EXPECT_TRUE(rig.state.setData(178, assign, 4)); // too short: only ends a learn
    int size = 0;
    const auto* slots = static_cast<const std::int32_t*>(rig.state.getData(177, &size));
    EXPECT_EQ(size, 512);
    EXPECT_EQ(slots[99], 20);
}

std::vector<int> indicesOf(InstanceAssignments& table, int slot)
{
    std::vector<int> indices;
    for (const CSolvaneAssignment* a : table.assignments(slot))
        indices.push_back(a->parameterIndex);
    return indices;
}

TEST(RootStateTest, APatchWithAModWheelKnobMovesTheModWheelToIt)
{
    Rig rig;
    InstanceAssignments table(nullptr, nullptr, nullptr, nullptr);
    rig.root.assignments = &table;
    ormel2test::ContentWriter writer;
    writer.addBank(1, 12, "Pads").addItem("Pad", ormel2test::PatchRecord("Pad").bytes());
    ASSERT_TRUE(rig.root.content().open(new ormel2test::MemoryStrataFile(writer.archive())));
    // The mod wheel on part A's edit 1 and on part B's edits 2 and 4.
    for (int row : {7, 33, 35})
        table.addAssignment(nullptr, 1, row);

    // Bank 12 items 0 to 14 give the mod wheel to edit 3.
    rig.state.loadPart(1, 12, 0);
    // Part B's block starts at row 32, so edits 2, 3 and 4 are rows 33, 34 and 35. Row 33 goes, 34
    // is added at the end, and 35 and part A's row 7 stay.
    EXPECT_EQ(indicesOf(table, 1), (std::vector<int>{7, 35, 34}));
    std::vector<std::array<int, 3>> messages;
    int part = 0;
    MidiMessage m;
    while (rig.root.routing.takePartMessage(part, m))
        messages.push_back({part, m.data1, m.data2});
    // The order counts: part B first gets all sound off (controller 120), then full expression (11
    // at 127), then the mod wheel at 0.
    EXPECT_EQ(messages, (std::vector<std::array<int, 3>>{{1, 120, 0}, {1, 11, 127}, {1, 1, 0}}));
}

TEST(RootStateTest, RestoringARecordEditsTheAssignments)
{
    Rig rig;
    InstanceAssignments table(nullptr, nullptr, nullptr, nullptr);
    rig.root.assignments = &table;
    table.addAssignment(nullptr, 1, 7);
    table.addAssignment(nullptr, 50, 40);
    gdl_Setup s;
    s.init();
    // The mod wheel's assignments go; the others stay.
    ASSERT_TRUE(restore(rig, recordBytes(s)));
    EXPECT_TRUE(indicesOf(table, 1).empty());
    EXPECT_EQ(indicesOf(table, 50), (std::vector<int>{40}));
    // After a 'midi' block the record leaves them.
    table.addAssignment(nullptr, 1, 7);
    // The call answers false for the empty block, yet it still makes the next restore leave the
    // mod wheel's assignment in place.
    EXPECT_FALSE(rig.state.setData(kiv::fourCC("midi"), nullptr, 0));
    ASSERT_TRUE(restore(rig, recordBytes(s)));
    EXPECT_EQ(indicesOf(table, 1), (std::vector<int>{7}));

    // An old record's controller slots become assignments.
    gdl_Setup old;
    old.init();
    old.version = 100000500;
    old.controllerSlots[50] = 60;
    ASSERT_TRUE(restore(rig, recordBytes(old)));
    EXPECT_EQ(indicesOf(table, 50), (std::vector<int>{40, 60}));
    EXPECT_EQ(indicesOf(table, 82), (std::vector<int>{5})); // a default pair of the record
    // Restored again (the parameters have no host id here), it replaces them.
    ASSERT_TRUE(restore(rig, recordBytes(old)));
    // A second restore must not append the same pairs again: slot 50 stays at 40 and 60 and
    // doesn't become 40, 60, 60.
    EXPECT_EQ(indicesOf(table, 50), (std::vector<int>{40, 60}));
    EXPECT_EQ(indicesOf(table, 82), (std::vector<int>{5}));
}

// The calls a restore makes on the assignment table.
class RecordingAssignments : public kivPlugin::IMidiAssignments {
public:
    kivPlugin::AssignedParameter* addAssignment(kivPlugin::IDSPInterface*, int, int) override
    {
        // Each call leaves one character, so a whole restore reads as a string such as "(rra)".
        calls.push_back('a');
        return nullptr;
    }
    int removeAssignments(int, const Match&, int) override
    {
        calls.push_back('r');
        return 0;
    }
    void beginEdits() override { calls.push_back('('); }
    void endEdits() override { calls.push_back(')'); }
    std::string calls;
};

TEST(RootStateTest, AnOldRecordEditsTheAssignmentsAsOneChange)
{
    Rig rig;
    RecordingAssignments table;
    rig.root.assignments = &table;
    gdl_Setup old;
    old.init();
    old.version = 100000500;
    ASSERT_TRUE(restore(rig, recordBytes(old)));
    ASSERT_GT(table.calls.size(), 4u);
    EXPECT_EQ(table.calls.front(), '(');
    EXPECT_EQ(table.calls.back(), ')');
    // The first bracket after position 0 must be the last character, which rules out nested or
    // repeated edit groups. In "(rra)" it is found at 4, which is size 5 less 1.
    EXPECT_EQ(table.calls.find_first_of("()", 1), table.calls.size() - 1) << table.calls;
}

TEST(RootStateTest, ContentListsReplaceTheListsAndStepParts)
{
    Rig rig;
    ormel2test::ContentWriter writer;
    ormel2test::BankWriter& bank = writer.addBank(1, 0, "Keys");
    // Items are numbered as they are added, so b is 0, a is 1 and c is 2, while stepping goes by
    // name: a, b, c.
    for (const char* name : {"b", "a", "c"})
        bank.addItem(name, ormel2test::PatchRecord(name).bytes());
    ASSERT_TRUE(rig.root.content().open(new ormel2test::MemoryStrataFile(writer.archive())));
    rig.state.buildContentLists();
    const kzParameterTypeString& categories = rig.root.table.categoryList();
    ASSERT_EQ(categories.count(), 1);
    EXPECT_STREQ(categories.entry(0), "000 Keys");
    // The list holds one entry but keeps 128 steps, so the number of steps doesn't follow the
    // number of banks.
    EXPECT_EQ(categories.stepCount(), 128);
    EXPECT_STREQ(rig.root.table.fxPresetList().entry(0), "FX"); // no presets: the list stays
    // Part A gets bank 0 item 1, the other parts nothing.
    char name[32];
    rig.root.part(0).getPatchText(0, name, sizeof name);
    EXPECT_STREQ(name, "a");
    // One element means the engine is untouched; loading an empty patch would have left 0, as the
    // restore test expects.
    for (int p = 1; p < 4; ++p)
        EXPECT_EQ(rig.root.part(p).elementCount(), 1) << p;

    // Part B (bank 0 item 127) is not in the list: forward takes the first entry.
    rig.changePart(1, true);
    EXPECT_EQ(rig.state.setup().parts[1].item, 1); // "a"
    rig.changePart(1, true);
    EXPECT_EQ(rig.state.setup().parts[1].item, 0); // "b"
    rig.changePart(1, false);
    rig.changePart(1, false);
    EXPECT_EQ(rig.state.setup().parts[1].item, 2); // wrapped to "c"
    rig.changePart(3, false);
    EXPECT_EQ(rig.state.setup().parts[3].item, 2); // not in the list: the last
    EXPECT_EQ(rig.state.setup().parts[3].bank, 0);
    // Every patch that loaded takes the scale tuning again.
    EXPECT_EQ(rig.root.retunes, (std::vector<int>{1, 1, 1, 1, 3}));
}

} // namespace
