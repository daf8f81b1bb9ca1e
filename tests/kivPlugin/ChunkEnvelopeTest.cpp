/*
 * Tests how a plug-in instance wraps its saved state in an envelope and unwraps it on restore.
 * Saving takes a block from the root DSP and puts a head before it and a four-byte marker after
 * it; for midi the assignment table's stream, if there is a table, follows the payload. Restoring
 * depends on the marker: without it the block goes to the DSP raw, with it the head decides
 * whether the payload is applied or refused as too new. EnvelopeRig runs the real code around
 * DataDsp, which records what arrives, while the last two tests use complete plug-in instances.
 */
#include "kivPlugin/CSolvanePlugin.h"

#include "editor/Action.h"
#include "editor/CSolvaneController.h"
#include "editor/Ormel2GUI.h"
#include "editor/ShowAlertAction.h"
#include "kiv/FourCC.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/contracts/PluginChunkEnvelope.h"

#include "InstanceRig.h"
#include "ProbeDsp.h"
#include "support/RecordingHostAdapter.h"
#include "support/ScopedApplication.h"
#include "tools/common/Bytes.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

using ormel2test::bytesOf;
using testing::ElementsAre;
using testing::IsEmpty;

const std::uint32_t kChnk = kiv::fourCC("chnk");
const std::uint32_t kChna = kiv::fourCC("chna");
const std::uint32_t kChck = kiv::fourCC("chck");
const std::uint32_t kMidi = kiv::fourCC("midi");

// A root DSP whose data blocks the test sets and whose data calls it records.
class DataDsp : public plugintest::ProbeDsp {
public:
    DataDsp()
        : ProbeDsp(8, 10)
    { }

    struct Call {
        std::uint32_t id;
        std::vector<char> bytes;
        // Keeps a null pointer apart from an empty block, since both record no bytes.
        bool null;
    };

    bool setData(std::uint32_t id, const void* data, int size) override
    {
        const char* const bytes = static_cast<const char*>(data);
        // The call is recorded before the answer is known, so a refused block shows up in the list
        // too.
        calls.push_back({id, bytes ? std::vector<char>(bytes, bytes + size) : std::vector<char>(), !data});
        if (whileApplying)
            whileApplying();
        return refused.count(id) == 0;
    }
    const void* getData(std::uint32_t id, int* size) override
    {
        const auto it = blocks.find(id);
        *size = it == blocks.end() ? 0 : static_cast<int>(it->second.size());
        return it == blocks.end() ? nullptr : it->second.data();
    }
    std::uint32_t getDataId(int n) override
    {
        return n < static_cast<int>(listed.size()) ? listed[static_cast<std::size_t>(n)] : 0;
    }

    std::vector<Call> calls;
    std::map<std::uint32_t, std::vector<char>> blocks;
    std::vector<std::uint32_t> listed;
    std::set<std::uint32_t> refused;
    // Runs inside every setData, as a restore that edits the assignments.
    std::function<void()> whileApplying;
};

// The family's instance around a DataDsp, with or without an assignment table.
class EnvelopeRig : public CSolvanePlugin {
public:
    explicit EnvelopeRig(bool withTable)
        : CSolvanePlugin(nullptr)
    {
        m_dspInterface = &dsp;
        if (withTable) {
            // The table gets the cell's address, so the cell has to be created first.
            m_rootNodeCell = std::make_unique<kiv::INode*>(&dsp);
            m_assignments = std::make_unique<InstanceAssignments>(nullptr, nullptr, &dsp, m_rootNodeCell.get());
        }
    }
    // The dsp member is destroyed before the base destructor runs, so the base must not find a
    // pointer to it there.
    ~EnvelopeRig() override { m_dspInterface = nullptr; }

    std::unique_ptr<Action> takeAction() { return takeOldestDeferredAction(); }
    void requireReader(std::uint32_t version) { m_requiredReaderVersion = version; }

    std::vector<char> chunk(std::uint32_t id)
    {
        int size = -1;
        void* data = getChunk(id, &size);
        if (!data)
            return {};
        std::vector<char> bytes(static_cast<char*>(data), static_cast<char*>(data) + size);
        // The buffer from getChunk belongs to the caller and is released with free, not delete.
        std::free(data);
        return bytes;
    }
    bool restore(std::uint32_t id, const std::vector<char>& bytes)
    {
        return setChunk(id, bytes.data(), static_cast<int>(bytes.size()));
    }

    DataDsp dsp;
};

// Builds the front of an envelope by hand, so that the tests do not depend on the code they check.
// The product name takes 14 bytes: seven characters of UTF-16, each a zero byte and the character.
// With the two numbers after it the head is 4 + 4 + 14 + 4 + 4 = 30 bytes long.
std::vector<char> head(std::uint32_t minimumReader, std::uint32_t payloadCount)
{
    std::vector<char> bytes = bytesOf({0x0C, 0x28, 0xCB, 0x00, 0, 0, 0, 14});
    for (const char c : std::string("Ormel!2")) {
        bytes.push_back(0);
        bytes.push_back(c);
    }
    ormel2test::appendBigEndian32(bytes, minimumReader);
    ormel2test::appendBigEndian32(bytes, payloadCount);
    return bytes;
}

// Ten payload bytes give 30 + 10 + 4 = 44 bytes; the count in the head covers the payload alone,
// not the marker.
std::vector<char> envelopeOf(std::uint32_t minimumReader, const std::vector<char>& payload)
{
    std::vector<char> bytes = head(minimumReader, static_cast<std::uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    ormel2test::appendBigEndian32(bytes, 0xDEADBEEF);
    return bytes;
}

// Uses the production writer instead of hand-made bytes, and can put a broken assignment stream
// behind a good payload.
std::vector<char> midiEnvelopeOf(const std::vector<char>& payload, const QByteArray& assignments)
{
    PluginChunkEnvelope envelope;
    envelope.payload = QByteArray(payload.data(), static_cast<int>(payload.size()));
    envelope.hasAssignments = true;
    envelope.assignments = assignments;
    const QByteArray bytes = envelope.write();
    return std::vector<char>(bytes.begin(), bytes.end());
}

QByteArray countOnly(quint32 count)
{
    const std::vector<char> bytes = [count] {
        std::vector<char> b;
        ormel2test::appendBigEndian32(b, count);
        return b;
    }();
    return QByteArray(bytes.data(), 4);
}

const std::vector<char> kTenBytes = bytesOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});

TEST(ChunkEnvelope, ChnkIsTheRootDspsDataWrapped)
{
    EnvelopeRig rig(true);
    rig.dsp.blocks[kChnk] = kTenBytes;
    const std::vector<char> bytes = rig.chunk(kChnk);
    EXPECT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes, envelopeOf(0, kTenBytes));

    // The reader version field is written; no data is the null array.
    rig.requireReader(7);
    rig.dsp.blocks.clear();
    // In a Qt data stream the count 0xFFFFFFFF means a null array, which is not the same as an
    // empty one with count 0.
    std::vector<char> empty = head(7, 0xFFFFFFFF);
    ormel2test::appendBigEndian32(empty, 0xDEADBEEF);
    EXPECT_EQ(rig.chunk(kChnk), empty);
}

TEST(ChunkEnvelope, WrappedBlocksGiveThePayloadBackUnderTheirOwnId)
{
    for (const std::uint32_t id : {kChnk, kChna, kChck}) {
        SCOPED_TRACE(kiv::fourCCToString(id));
        EnvelopeRig rig(true);
        rig.dsp.refused.insert(id);
        // For these three ids the DSP's answer is passed on, so its refusal comes back as false.
        EXPECT_FALSE(rig.restore(id, envelopeOf(0, kTenBytes)));
        ASSERT_EQ(rig.dsp.calls.size(), 1u);
        EXPECT_EQ(rig.dsp.calls[0].id, id);
        EXPECT_EQ(rig.dsp.calls[0].bytes, kTenBytes);
        rig.dsp.refused.clear();
        // 204000000 is still accepted; the tests below use 204000001 as the first version that is
        // not.
        EXPECT_TRUE(rig.restore(id, envelopeOf(204000000, kTenBytes)));
        EXPECT_FALSE(rig.isIncompatible());
        EXPECT_EQ(rig.deferredActionCount(), 0);
    }
}

TEST(ChunkEnvelope, MidiCarriesTheAssignmentsAndRestoresThem)
{
    EnvelopeRig source(true);
    source.dsp.blocks[kMidi] = bytesOf({'a', 'b'});
    source.assignments()->addAssignment(&source.dsp, 10, 3);
    const std::vector<char> bytes = source.chunk(kMidi);
    const QByteArray stream = source.assignments()->toByteArray(source.rootNodeCell());
    ASSERT_EQ(stream.size(), 32);
    // 38 is the 30-byte head, four bytes for the assignment stream's own count and the four-byte
    // marker.
    EXPECT_EQ(bytes.size(), 38u + 2u + 32u);

    EnvelopeRig target(true);
    target.assignments()->addAssignment(&target.dsp, 5, 1);
    // The DSP refuses its part and the restore still reports success, because the assignments were
    // taken over. They replace the table: the entry on controller 5 is gone and just the one on 10
    // remains.
    target.dsp.refused.insert(kMidi);
    EXPECT_TRUE(target.restore(kMidi, bytes));
    ASSERT_EQ(target.dsp.calls.size(), 1u);
    EXPECT_EQ(target.dsp.calls[0].bytes, bytesOf({'a', 'b'}));
    EXPECT_EQ(target.assignments()->assignmentCount(), 1);
    ASSERT_EQ(target.assignments()->assignments(10).size(), 1u);
    EXPECT_EQ(target.assignments()->assignments(10)[0]->parameterIndex, 3);
}

TEST(ChunkEnvelope, MidiWithoutATableIsShapedLikeChnk)
{
    EnvelopeRig rig(false);
    rig.dsp.blocks[kMidi] = kTenBytes;
    const std::vector<char> bytes = rig.chunk(kMidi);
    EXPECT_EQ(bytes, envelopeOf(0, kTenBytes));
    // Here too the answer is true although the DSP refuses the block, unlike the three ids above.
    rig.dsp.refused.insert(kMidi);
    EXPECT_TRUE(rig.restore(kMidi, bytes));
    ASSERT_EQ(rig.dsp.calls.size(), 1u);
    EXPECT_EQ(rig.dsp.calls[0].bytes, kTenBytes);
}

TEST(ChunkEnvelope, ANewerEnvelopeIsRefusedWithOneAlertEach)
{
    EnvelopeRig rig(true);
    CSolvaneAssignment* const kept = rig.assignments()->addAssignment(&rig.dsp, 5, 1);
    EnvelopeRig writer(true);
    writer.requireReader(204000001);
    writer.dsp.blocks[kChnk] = kTenBytes;

    // True means the block was dealt with, not that it was applied: the DSP sees no call and the
    // table keeps its entry. The block was saved under chnk and is refused under chna just the
    // same, since the version stands in its head.
    EXPECT_TRUE(rig.restore(kChna, writer.chunk(kChnk)));
    EXPECT_TRUE(rig.isIncompatible());
    EXPECT_TRUE(rig.restore(kMidi, writer.chunk(kMidi)));
    EXPECT_THAT(rig.dsp.calls, IsEmpty());
    EXPECT_THAT(rig.assignments()->assignments(5), ElementsAre(kept));
    EXPECT_EQ(rig.assignments()->assignmentCount(), 1);

    ASSERT_EQ(rig.deferredActionCount(), 2);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<Action> action = rig.takeAction();
        auto* const alert = dynamic_cast<ShowAlertAction*>(action.get());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "incompatible settings");
        EXPECT_EQ(alert->message(),
            "The settings you are trying to load are incompatible with this version of the "
            "plug-in. \n Please upgrade to the latest version!");
    }

    // The next accepted envelope clears the flag.
    EXPECT_TRUE(rig.restore(kChna, envelopeOf(204000000, kTenBytes)));
    EXPECT_FALSE(rig.isIncompatible());
    EXPECT_EQ(rig.dsp.calls.size(), 1u);
}

TEST(ChunkEnvelope, BlocksWithoutTheTailMarkerArePassedRaw)
{
    // The marker alone does not make an envelope: the first block is exactly four bytes long, and
    // with one byte before it, as in a test below, it would count as one. The third misses the
    // marker in its last byte.
    const std::vector<std::vector<char>> raw = {
        bytesOf({0xDE, 0xAD, 0xBE, 0xEF}),
        bytesOf({1, 2, 3}),
        bytesOf({0, 0, 0, 0, 0, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEE}),
    };
    for (const std::uint32_t id : {kChnk, kMidi}) {
        for (const std::vector<char>& block : raw) {
            EnvelopeRig rig(true);
            rig.assignments()->addAssignment(&rig.dsp, 5, 1);
            EXPECT_TRUE(rig.restore(id, block));
            ASSERT_EQ(rig.dsp.calls.size(), 1u);
            EXPECT_EQ(rig.dsp.calls[0].id, id);
            EXPECT_EQ(rig.dsp.calls[0].bytes, block);
            EXPECT_EQ(rig.assignments()->assignmentCount(), 1);
        }
    }
}

TEST(ChunkEnvelope, AnAssignmentCountOutOfRangeLeavesTheTableAlone)
{
    const QByteArray bad[] = {countOnly(4097), countOnly(0xFFFFFFFF), QByteArray(), QByteArray("\0", 1)};
    for (const QByteArray& stream : bad) {
        SCOPED_TRACE(stream.size());
        EnvelopeRig rig(true);
        CSolvaneAssignment* const kept = rig.assignments()->addAssignment(&rig.dsp, 5, 1);
        // With no usable assignment stream the restore has nothing of its own to report, so the
        // DSP's refusal comes through, unlike with a good stream.
        rig.dsp.refused.insert(kMidi);
        const std::vector<char> bytes = midiEnvelopeOf(kTenBytes, stream);
        EXPECT_FALSE(rig.restore(kMidi, bytes));
        // The payload still reaches the DSP; its answer decides.
        rig.dsp.refused.clear();
        EXPECT_TRUE(rig.restore(kMidi, bytes));
        EXPECT_EQ(rig.dsp.calls.size(), 2u);
        EXPECT_THAT(rig.assignments()->assignments(5), ElementsAre(kept));
    }

    SCOPED_TRACE("no assignment stream at all");
    EnvelopeRig rig(true);
    rig.assignments()->addAssignment(&rig.dsp, 5, 1);
    rig.dsp.refused.insert(kMidi);
    // An envelope made by hand ends after the payload, so the assignment part is absent instead of
    // damaged.
    EXPECT_FALSE(rig.restore(kMidi, envelopeOf(0, kTenBytes)));
    EXPECT_EQ(rig.assignments()->assignmentCount(), 1);
}

TEST(ChunkEnvelope, ADamagedEnvelopeIsReadAsFarAsItGoes)
{
    EnvelopeRig rig(true);
    // The payload claims 100 bytes where 5 follow.
    std::vector<char> cut = head(0, 100);
    cut.insert(cut.end(), 5, 'x');
    ormel2test::appendBigEndian32(cut, 0xDEADBEEF);
    rig.restore(kChnk, cut);
    // Only the marker.
    rig.restore(kChnk, bytesOf({0, 0xDE, 0xAD, 0xBE, 0xEF}));
    // Both reach the DSP as empty payloads; the five bytes that are there are not handed over as a
    // partial block.
    ASSERT_EQ(rig.dsp.calls.size(), 2u);
    EXPECT_THAT(rig.dsp.calls[0].bytes, IsEmpty());
    EXPECT_THAT(rig.dsp.calls[1].bytes, IsEmpty());
    EXPECT_FALSE(rig.isIncompatible());
}

TEST(ChunkEnvelope, AHeadThatDoesNotReadWholeIsDamagedNotNewer)
{
    // A product name of odd length is no UTF-16 text: the stream stops at its
    // count, where the bytes after it would read as version 204000001.
    std::vector<char> oddName = bytesOf({0x0C, 0x28, 0xCB, 0x00, 0, 0, 0, 15});
    ormel2test::appendBigEndian32(oddName, 204000001);
    // With the number before them these eleven bytes fill the 15 the name claims, so a reader that
    // skipped the name by its count would find version 0.
    oddName.insert(oddName.end(), 11, 'x');
    ormel2test::appendBigEndian32(oddName, 0);
    ormel2test::appendBigEndian32(oddName, 0xDEADBEEF);
    // The minimum reader version cut after two of its bytes.
    std::vector<char> cut = head(0, 0);
    // The head without payload has 30 bytes; 24 are left, the 22 up to the end of the name and two
    // of the version.
    cut.resize(cut.size() - 6);
    ormel2test::appendBigEndian32(cut, 0xDEADBEEF);

    for (const std::vector<char>& block : {oddName, cut}) {
        SCOPED_TRACE(block.size());
        EnvelopeRig rig(true);
        rig.restore(kChnk, block);
        EXPECT_FALSE(rig.isIncompatible());
        EXPECT_EQ(rig.deferredActionCount(), 0);
        ASSERT_EQ(rig.dsp.calls.size(), 1u);
        // The payload was not reached, so the DSP gets a null pointer.
        EXPECT_TRUE(rig.dsp.calls[0].null);
    }
}

TEST(ChunkEnvelope, TheAssignmentEditsOfARestoreReachMessagesWhenItEnds)
{
    const MidiMessage controller7{0xB0, 7, 127, 0};
    for (const bool wrapped : {true, false}) {
        SCOPED_TRACE(wrapped ? "envelope" : "older block");
        EnvelopeRig rig(true);
        rig.dsp.setParameter(2, 0.0f);
        // Starts as true so that the test fails if the callback never runs.
        bool heardDuringRestore = true;
        rig.dsp.whileApplying = [&rig, &heardDuringRestore, &controller7] {
            // The edit is held back while the restore lasts: the message that follows does not
            // meet the new entry, and parameter 2 stays at 0. Once the restore has returned, the
            // same message, with value 127, sets it to 1.
            rig.assignments()->addAssignment(&rig.dsp, 7, 2);
            // A message of the audio thread meanwhile meets the table as it was.
            rig.assignments()->receiveMidi(&controller7, 0, true);
            heardDuringRestore = rig.dsp.getParameter(2) != 0.0f;
        };
        rig.restore(kChnk, wrapped ? envelopeOf(0, kTenBytes) : kTenBytes);
        EXPECT_FALSE(heardDuringRestore);
        rig.dsp.whileApplying = nullptr;
        rig.assignments()->receiveMidi(&controller7, 0, true);
        EXPECT_FLOAT_EQ(rig.dsp.getParameter(2), 1.0f);
    }
}

TEST(ChunkEnvelope, OtherIdsGoToTheDspWhenItListsThem)
{
    const std::uint32_t prst = kiv::fourCC("prst");
    const std::uint32_t ltcy = kiv::fourCC("ltcy");
    EnvelopeRig rig(false);
    rig.dsp.listed = {kiv::fourCC("abcd"), prst};
    rig.dsp.blocks[prst] = bytesOf({'/', 'x'});
    rig.dsp.blocks[ltcy] = bytesOf({0, 0, 0, 64});

    const std::vector<char> data = bytesOf({1, 2});
    // prst is listed and passes unwrapped; the unlisted none is turned down without a call; elck
    // and plfi pass without being listed, plfi with a null pointer in place of the data. That
    // makes three calls for four restores.
    EXPECT_TRUE(rig.restore(prst, data));
    EXPECT_FALSE(rig.restore(kiv::fourCC("none"), data));
    EXPECT_TRUE(rig.restore(kiv::fourCC("elck"), data));
    EXPECT_TRUE(rig.restore(kiv::fourCC("plfi"), data));
    ASSERT_EQ(rig.dsp.calls.size(), 3u);
    EXPECT_EQ(rig.dsp.calls[0].bytes, data);
    EXPECT_EQ(rig.dsp.calls[1].id, kiv::fourCC("elck"));
    EXPECT_TRUE(rig.dsp.calls[2].null);

    EXPECT_EQ(rig.chunk(prst), bytesOf({'/', 'x'}));
    EXPECT_EQ(rig.chunk(ltcy), bytesOf({0, 0, 0, 64}));
    // A listed id without data and an unknown one both answer null, and the size stays as the
    // caller set it.
    int size = -1;
    EXPECT_EQ(rig.getChunk(kiv::fourCC("abcd"), &size), nullptr);
    EXPECT_EQ(rig.getChunk(kiv::fourCC("none"), &size), nullptr);
    EXPECT_EQ(size, -1);
}

TEST(ChunkEnvelope, ARestoreOnlyTellsAnEditorThatExists)
{
    const ormel2test::ScopedApplication application;
    ormel2test::RecordingHostAdapter host;
    plugintest::PluginPtr plugin = plugintest::createInstance(&host);
    auto* const instance = static_cast<Ormel2Plugin*>(plugin.get());
    ASSERT_NE(plugin->queryInterface(kivPlugin::kDspInterfaceId), nullptr);
    const std::vector<char> newer = envelopeOf(204000001, kTenBytes);
    const std::vector<char> current = envelopeOf(0, kTenBytes);

    // A newer writer's block is passed over as handled; ten bytes are no
    // setup record: the root DSP refuses them and keeps its own.
    EXPECT_TRUE(plugin->setChunk(kChna, newer.data(), static_cast<int>(newer.size())));
    EXPECT_FALSE(plugin->setChunk(kChna, current.data(), static_cast<int>(current.size())));
    EXPECT_EQ(instance->editor(), nullptr);
    int size = 0;
    void* const own = plugin->getChunk(kChnk, &size);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(plugin->setChunk(kChna, own, size));
    std::free(own);

    // Told, the editor shows the incompatible-settings page from its next
    // delivery of posted events, and the default page again once settings fit.
    Ormel2GUI* const editor = dynamic_cast<Ormel2GUI*>(plugin->queryInterface(kivPlugin::kEditorId));
    ASSERT_NE(editor, nullptr);
    CSolvaneController* const pages = editor->controller();
    EXPECT_EQ(pages->currentPageAction(), "ShowMainPage");
    // The restore does not switch the page at once: the old one is still current until the posted
    // events are delivered.
    plugin->setChunk(kChna, newer.data(), static_cast<int>(newer.size()));
    EXPECT_EQ(pages->currentPageAction(), "ShowMainPage");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(pages->currentPageAction(), "IncompatibleSettingsPage");
    // The DSP refuses these ten bytes, as above, yet the default page returns: what counts is that
    // the version fits.
    plugin->setChunk(kChna, current.data(), static_cast<int>(current.size()));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(pages->currentPageAction(), "ShowMainPage");
}

TEST(ChunkEnvelope, AnInstancesMidiBlockRestoresItsDefaults)
{
    kivPlugin::CExternalInterfaceAdapter adapter;
    plugintest::PluginPtr plugin = plugintest::createInstance(&adapter, false);
    auto* const instance = static_cast<CSolvanePlugin*>(plugin.get());
    plugin->queryInterface(kivPlugin::kDspInterfaceId);
    int size = 0;
    // Taken while the table still holds its defaults; the count of 0 below then empties it, so the
    // 61 entries at the end can have come from the block alone.
    void* const block = plugin->getChunk(kMidi, &size);
    ASSERT_NE(block, nullptr);
    InstanceAssignments* const table = instance->assignments();
    table->fromByteArray(countOnly(0));
    EXPECT_TRUE(plugin->setChunk(kMidi, block, size));
    std::free(block);
    EXPECT_EQ(table->assignmentCount(), 61);
}

} // namespace
