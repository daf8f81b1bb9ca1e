/*
 * Checks the byte format of a saved plug-in state and the order in which a restore hands out its
 * parts. A record is a count, that many floats, then four blocks, each behind an int32 length:
 * setup, MIDI assignments, editor page and preset. The tests build such bytes with Record or let
 * the writer make them, send them through restore() and compare the log and data that FakeParties
 * collects. Order is part of the contract: blocks come before values, and the 'plfi' mark comes
 * last.
 */
#include "host/PluginStateChunk.h"

#include "StateRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using statetest::FakeParties;
using statetest::Record;
using statetest::writeState;
using testing::ElementsAre;
using Reader = PluginStateChunk::Reader;

// Each call wraps the bytes in a new stream, so reading starts at byte 0 even when a test restores
// the same record twice.
vst3::tresult restore(FakeParties& rig, const std::vector<char>& bytes, Reader reader, bool isPreset = false)
{
    vst3::MemoryStream stream(bytes.data(), bytes.size());
    return reader == Reader::Processor ? PluginStateChunk::readForProcessor(&stream, rig.parties(), isPreset)
                                       : PluginStateChunk::readForController(&stream, rig.parties());
}

// A record as the writer makes it for the fakes: value i = i / 1000.
Record fullRecord(int count = 148)
{
    // With 148 values this makes 638 bytes: 4 for the count, 592 of values, then 4+5, 4+11, 4+4
    // and 4+6 for the blocks. The fixed cuts at 597 and 602 bytes further down rely on the first
    // block starting at 596.
    Record r;
    r.int32(count);
    for (int i = 0; i < count; ++i)
        r.real(static_cast<float>(i) / 1000.0f);
    return r.block("setup").block("assignments").block("page").block("preset");
}

// The writer asks the instance for its setup under 'chnk', while the readers deliver that block
// under 'chna'.
TEST(PluginStateChunk, WriterLaysOutValuesThenLengthPrefixedBlocks)
{
    FakeParties rig;
    for (int i = 0; i < 148; ++i)
        rig.dsp.setParameter(i, static_cast<float>(i) / 1000.0f);
    rig.instance.answers[kiv::fourCC("chnk")] = "setup";
    rig.instance.answers[kiv::fourCC("midi")] = "assignments";
    rig.instance.answers[kiv::fourCC("prst")] = "preset";
    rig.editor.saved = "page";

    EXPECT_EQ(writeState(rig.parties()), fullRecord().bytes);
}

TEST(PluginStateChunk, EmptyBlocksLeaveOnlyTheirLengths)
{
    FakeParties rig;
    rig.instance.answers[kiv::fourCC("prst")] = "/Presets/A.tfx";
    const std::vector<char> bytes = writeState(rig.parties());
    // Count, 148 values of 4 bytes, three zero lengths, then the preset's length and its 14
    // characters: 626 bytes, with no terminator stored.
    EXPECT_EQ(bytes.size(), 4u + 592u + 4u + 4u + 4u + 4u + 14u);

    // Without an editor and without data the record still holds every length.
    FakeParties bare;
    const std::vector<char> noEditor = writeState({&bare.instance, &bare.dsp, nullptr});
    EXPECT_EQ(noEditor.size(), 4u + 592u + 4u + 4u + 4u + 4u);
}

TEST(PluginStateChunk, ProcessorAppliesBlocksThenValuesThenEndMark)
{
    FakeParties rig;
    ASSERT_EQ(restore(rig, fullRecord().bytes, Reader::Processor, true), vst3::kResultOk);
    // Chunk entries carry the block's size, so "chunk midi 11" stands for the 11 bytes of
    // "assignments". A reader that set the values before the blocks would fail here even if the
    // final state were right.
    EXPECT_THAT(rig.log,
        ElementsAre("dsp sess 0", "chunk chna 5", "chunk midi 11", "editor 4 preset", "chunk prst 6", "values",
            "chunk plfi 0"));
    EXPECT_EQ(rig.instance.received[kiv::fourCC("chna")], "setup");
    EXPECT_EQ(rig.instance.received[kiv::fourCC("midi")], "assignments");
    EXPECT_EQ(rig.instance.received[kiv::fourCC("prst")], "preset");
    EXPECT_EQ(rig.editor.restored, "page");
    for (int i : {0, 1, 77, 147})
        EXPECT_FLOAT_EQ(rig.dsp.getParameter(i), static_cast<float>(i) / 1000.0f) << i;
}

TEST(PluginStateChunk, PublishedRestoreIsNoPreset)
{
    FakeParties rig;
    ASSERT_EQ(restore(rig, fullRecord().bytes, Reader::Processor), vst3::kResultOk);
    EXPECT_EQ(rig.log[3], "editor 4");
}

TEST(PluginStateChunk, ControllerSendsNoSessionAndDropsTheEditorBlock)
{
    FakeParties rig;
    ASSERT_EQ(restore(rig, fullRecord().bytes, Reader::Controller), vst3::kResultOk);
    // The preset block still arrives, so the controller has to step over the editor's 4 bytes
    // instead of stopping there.
    EXPECT_THAT(rig.log, ElementsAre("chunk chna 5", "chunk midi 11", "chunk prst 6", "values", "chunk plfi 0"));
    EXPECT_TRUE(rig.editor.restored.empty());
}

// A host hands one saved record to the processor and to the controller; the
// instance they share takes it once, whichever comes first, and the editor
// block still reaches the editor. After a rendered block or an idle tick the
// same record is a new restore.
TEST(PluginStateChunk, OneRecordThroughBothSidesAppliesOnce)
{
    const std::vector<char> bytes = fullRecord().bytes;
    const std::vector<std::string> processorApplies = {
        "dsp sess 0", "chunk chna 5", "chunk midi 11", "editor 4", "chunk prst 6", "values", "chunk plfi 0"};
    const std::vector<std::string> controllerApplies = {
        "chunk chna 5", "chunk midi 11", "chunk prst 6", "values", "chunk plfi 0"};
    {
        FakeParties rig;
        ASSERT_EQ(restore(rig, bytes, Reader::Processor), vst3::kResultOk);
        EXPECT_EQ(rig.log, processorApplies);
        rig.log.clear();
        ASSERT_EQ(restore(rig, bytes, Reader::Controller), vst3::kResultOk);
        EXPECT_THAT(rig.log, ElementsAre("chunk plfi 0"));
        rig.log.clear();
        rig.instance.noteActivity();
        ASSERT_EQ(restore(rig, bytes, Reader::Controller), vst3::kResultOk);
        EXPECT_EQ(rig.log, controllerApplies);
    }
    {
        FakeParties rig;
        ASSERT_EQ(restore(rig, bytes, Reader::Controller), vst3::kResultOk);
        EXPECT_EQ(rig.log, controllerApplies);
        rig.log.clear();
        ASSERT_EQ(restore(rig, bytes, Reader::Processor), vst3::kResultOk);
        // The controller dropped the editor block, so the processor must still deliver it although
        // the instance already holds the other blocks and the values.
        EXPECT_THAT(rig.log, ElementsAre("dsp sess 0", "editor 4", "chunk plfi 0"));
    }
    {
        // Another record is applied even right after one.
        FakeParties rig;
        ASSERT_EQ(restore(rig, bytes, Reader::Processor), vst3::kResultOk);
        rig.log.clear();
        // One value fewer changes the bytes while the blocks stay equal, so recognising a repeat
        // by its blocks alone would fail here.
        ASSERT_EQ(restore(rig, fullRecord(147).bytes, Reader::Controller), vst3::kResultOk);
        EXPECT_EQ(rig.log, controllerApplies);
    }
}

TEST(PluginStateChunk, WrittenRecordRestoresOnEitherReader)
{
    FakeParties source;
    // The values fall from 1.0 to 0.265 at index 147. They stay inside 0..1, so clamping leaves
    // them alone and the comparison below can be exact.
    for (int i = 0; i < 148; ++i)
        source.dsp.setParameter(i, 1.0f - static_cast<float>(i) / 200.0f);
    // The explicit length 8 keeps the leading NUL and two control bytes before the five letters; a
    // block handled as a C string would come back empty.
    source.instance.answers[kiv::fourCC("chnk")] = std::string("\0\1\2setup", 8);
    source.instance.answers[kiv::fourCC("midi")] = "midi block";
    source.instance.answers[kiv::fourCC("prst")] = "Presets/Lead.tfx";
    source.editor.saved = "page state";
    const std::vector<char> bytes = writeState(source.parties());

    for (const Reader reader : {Reader::Processor, Reader::Controller}) {
        FakeParties target;
        ASSERT_EQ(restore(target, bytes, reader), vst3::kResultOk);
        for (int i = 0; i < 148; ++i)
            EXPECT_EQ(target.dsp.getParameter(i), source.dsp.getParameter(i)) << i;
        EXPECT_EQ(target.instance.received[kiv::fourCC("chna")], source.instance.answers[kiv::fourCC("chnk")]);
        EXPECT_EQ(target.instance.received[kiv::fourCC("midi")], "midi block");
        EXPECT_EQ(target.instance.received[kiv::fourCC("prst")], "Presets/Lead.tfx");
        EXPECT_EQ(target.editor.restored, reader == Reader::Processor ? "page state" : "");
    }
}

// The count sits behind a header at an offset that depends on the header and
// on the reader; everything before it is ignored.
TEST(PluginStateChunk, HeadersMoveTheStartOfTheRecord)
{
    struct Case {
        const char* name;
        Reader reader;
        std::int32_t magic;
        std::size_t recordAt;
    };
    const Case cases[] = {
        {"VstW processor", Reader::Processor, PluginStateChunk::kWrapperMagic, 192},
        {"VstW controller", Reader::Controller, PluginStateChunk::kWrapperMagic, 64},
        {"CcnK processor", Reader::Processor, PluginStateChunk::kPresetMagic, 76},
        {"CcnK controller", Reader::Controller, PluginStateChunk::kPresetMagic, 76},
    };
    for (const Case& c : cases) {
        Record r;
        // A reader that skipped just the 4-byte magic would take 999 as the count, need 3996 bytes
        // and refuse the record.
        r.int32(c.magic).int32(999).at(c.recordAt);
        const std::vector<char> record = fullRecord().bytes;
        r.bytes.insert(r.bytes.end(), record.begin(), record.end());
        FakeParties rig;
        ASSERT_EQ(restore(rig, r.bytes, c.reader), vst3::kResultOk) << c.name;
        EXPECT_EQ(rig.instance.received[kiv::fourCC("chna")], "setup") << c.name;
        EXPECT_EQ(rig.instance.received[kiv::fourCC("prst")], "preset") << c.name;
        EXPECT_FLOAT_EQ(rig.dsp.getParameter(147), 0.147f) << c.name;
    }
}

TEST(PluginStateChunk, PresetBehindWrapperIsReadFromThePresetHeader)
{
    Record r;
    // The offsets add up: the wrapper puts the preset header at 192, and that header puts the
    // count 76 bytes further on, at 268.
    r.int32(PluginStateChunk::kWrapperMagic).at(192).int32(PluginStateChunk::kPresetMagic).at(192 + 76);
    const std::vector<char> record = fullRecord().bytes;
    r.bytes.insert(r.bytes.end(), record.begin(), record.end());
    FakeParties rig;
    ASSERT_EQ(restore(rig, r.bytes, Reader::Processor), vst3::kResultOk);
    EXPECT_EQ(rig.instance.received[kiv::fourCC("chna")], "setup");
}

TEST(PluginStateChunk, EmptyStreamAppliesOnlySessionAndEndMark)
{
    FakeParties processor;
    EXPECT_EQ(restore(processor, {}, Reader::Processor), vst3::kResultOk);
    EXPECT_THAT(processor.log, ElementsAre("dsp sess 0", "chunk plfi 0"));

    FakeParties controller;
    EXPECT_EQ(restore(controller, {}, Reader::Controller), vst3::kResultOk);
    EXPECT_THAT(controller.log, ElementsAre("chunk plfi 0"));
}

// Older records end after a block: the blocks that are not there are skipped.
TEST(PluginStateChunk, RecordEndingAtABlockBoundarySkipsTheMissingBlocks)
{
    Record r;
    // These 21 bytes end exactly where the next length would start, which is what separates this
    // record from a cut one.
    r.int32(2).real(0.25f).real(0.75f).block("setup");
    FakeParties rig;
    ASSERT_EQ(restore(rig, r.bytes, Reader::Processor), vst3::kResultOk);
    EXPECT_THAT(rig.log, ElementsAre("dsp sess 0", "chunk chna 5", "values", "chunk plfi 0"));
    EXPECT_FLOAT_EQ(rig.dsp.getParameter(1), 0.75f);
    EXPECT_FLOAT_EQ(rig.dsp.getParameter(2), 0.5f); // not in the record: untouched
}

TEST(PluginStateChunk, ZeroLengthsAndNonPositiveCountsApplyNoBlockAndNoValue)
{
    for (const std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        Record r;
        // No floats follow the count, so the next int32 must be read as the first block's length.
        // Taken as unsigned, a count of -1 would ask for 4294967295 values. The one-byte MIDI
        // block shows that the reader kept its place.
        r.int32(count).int32(0).block("a").int32(0).int32(0);
        FakeParties rig;
        ASSERT_EQ(restore(rig, r.bytes, Reader::Controller), vst3::kResultOk) << count;
        EXPECT_THAT(rig.log, ElementsAre("chunk midi 1", "chunk plfi 0")) << count;
    }
}

// A record the stream cannot back is refused whole: nothing but the session
// start and the end mark reaches the instance, the values stay as they were.
TEST(PluginStateChunk, CorruptRecordsAreRefusedWithNothingApplied)
{
    const std::vector<char> whole = fullRecord().bytes;
    struct Case {
        const char* name;
        std::vector<char> bytes;
        bool processorOnly = false;
    };
    std::vector<Case> cases;
    // The cuts fall inside the count (2), right after it (4), among the values (300), one byte
    // into the first length (597), two characters into "setup" (602) and one byte before the end
    // (637).
    for (const std::size_t cut :
        {std::size_t(2), std::size_t(4), std::size_t(300), std::size_t(597), std::size_t(602), whole.size() - 1}) {
        cases.push_back({"cut", std::vector<char>(whole.begin(), whole.begin() + static_cast<long>(cut))});
    }
    cases.push_back({"count beyond the stream", Record().int32(1000).real(0.5f).bytes});
    // Four times this count does not fit in 32 bits, so a size check in int32 arithmetic would
    // overflow.
    cases.push_back({"count 2^31-1", Record().int32(std::numeric_limits<std::int32_t>::max()).real(0.5f).bytes});
    for (const std::int32_t length :
        {-1, -5, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 1 << 30}) {
        // The 16 zero bytes give the reader something to read after the length, so the refusal has
        // to come from the length itself, negative or larger than what remains.
        Record first;
        first.int32(1).real(0.1f).int32(length).zeros(16);
        cases.push_back({"first length", first.bytes});
        Record last;
        // Three good blocks come first, so a reader that applied blocks while parsing would have
        // logged them before it met the bad length.
        last.int32(1).real(0.1f).block("s").block("m").block("e").int32(length).zeros(16);
        cases.push_back({"last length", last.bytes});
    }
    // NaN compares false with both bounds, so a clamp by comparison could let it through; the
    // record is refused instead.
    cases.push_back({"not a number", Record().int32(1).real(std::nanf("")).int32(0).bytes});
    {
        Record wrapped;
        // The count asks for three values and one is there. With this header the controller starts
        // at 64, inside the padding, and would not meet this count.
        wrapped.int32(PluginStateChunk::kWrapperMagic).at(192).int32(3).real(0.1f);
        cases.push_back({"cut behind VstW", wrapped.bytes, true});
    }

    for (const Case& c : cases) {
        for (const Reader reader : {Reader::Processor, Reader::Controller}) {
            if (c.processorOnly && reader != Reader::Processor)
                continue;
            FakeParties rig;
            EXPECT_EQ(restore(rig, c.bytes, reader), vst3::kResultFalse) << c.name << " " << c.bytes.size();
            if (reader == Reader::Processor)
                EXPECT_THAT(rig.log, ElementsAre("dsp sess 0", "chunk plfi 0")) << c.name;
            else
                EXPECT_THAT(rig.log, ElementsAre("chunk plfi 0")) << c.name;
            EXPECT_EQ(rig.dsp.getParameter(0), 0.5f) << c.name;
        }
    }
}

TEST(PluginStateChunk, ValuesAreClampedAndOnlyHostParametersAreSet)
{
    Record r;
    // Indices 148 and 149 lie past the host's parameters: their values are in the record but are
    // not set, and both keep the initial 0.5. Infinity is clamped to 1, whereas NaN refuses the
    // record.
    r.int32(150).real(-0.5f).real(7.0f).real(std::numeric_limits<float>::infinity());
    for (int i = 3; i < 150; ++i)
        r.real(0.125f);
    FakeParties rig;
    ASSERT_EQ(restore(rig, r.bytes, Reader::Controller), vst3::kResultOk);
    EXPECT_EQ(rig.dsp.getParameter(0), 0.0f);
    EXPECT_EQ(rig.dsp.getParameter(1), 1.0f);
    EXPECT_EQ(rig.dsp.getParameter(2), 1.0f);
    EXPECT_EQ(rig.dsp.getParameter(147), 0.125f);
    EXPECT_EQ(rig.dsp.getParameter(148), 0.5f);
    EXPECT_EQ(rig.dsp.getParameter(149), 0.5f);
}

TEST(PluginStateChunk, MissingPartiesAndStreams)
{
    FakeParties rig;
    EXPECT_EQ(PluginStateChunk::write(nullptr, rig.parties()), vst3::kInvalidArgument);
    EXPECT_EQ(PluginStateChunk::readForProcessor(nullptr, rig.parties(), false), vst3::kInvalidArgument);
    // A null stream returns before anything is sent, so even the session start and end mark are
    // absent, unlike after a refused record.
    EXPECT_TRUE(rig.log.empty());

    // Nothing to write from: a record of four zero lengths.
    vst3::MemoryStream empty;
    EXPECT_EQ(PluginStateChunk::write(&empty, {}), vst3::kResultOk);
    // 16 bytes hold the four lengths alone: without a DSP no count is written.
    EXPECT_EQ(empty.bytes(), std::vector<char>(16, 0));
    // Writing left the position at the end. Read from there, the stream would look empty, which
    // also gives kResultOk, and the next check would say nothing about the record.
    empty.seek(0, vst3::IBStream::kIBSeekSet);
    EXPECT_EQ(PluginStateChunk::readForProcessor(&empty, {}, false), vst3::kResultOk);
}

} // namespace
