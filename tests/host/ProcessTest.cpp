// One host block through the processor: segments, sample-accurate events
// and parameter points, the MIDI-controller parameters, transport, buffers
// of every shape and the setup calls. A probe instance records what the DSP
// side receives and at which frame.

#include "HostRig.h"
#include "ProbeInstance.h"

#include "kiv/Text.h"
#include "tools/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace vst3;
using hosttest::ProbeCall;
using Strings = std::vector<std::string>;

// Each of the 16 MIDI channels takes 130 consecutive ids from here: 0 to 127 for the controllers,
// 128 for channel pressure and 129 for pitch bend. Channel 3's bend is therefore kMidi + 130 * 3 +
// 129, and the last id in use is kMidi + 2079.
constexpr ParamID kMidi = KivVstProcess::kMidiMappingParamIdBase;

// Gives each test an initialised processor with a probe instance behind it. A test fills m_block,
// calls run and then reads from the log what reached the DSP side. The log is restarted for each
// block, so deliveries, pieces and timeInfo speak of the latest one only.
class Process : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the plug-in instance exists only after initialize, and setup gives it
        // the 44100 Hz that the transport test calculates with.
        ASSERT_EQ(m_processor.initialize(), kResultOk);
        ASSERT_EQ(m_processor.setup(), kResultOk);
        // The cast yields null if the processor made some other instance than the probe. The check
        // below then ends the test before a body can use the pointer.
        m_probe = dynamic_cast<hosttest::ProbePlugin*>(m_processor.get().instance());
        ASSERT_NE(m_probe, nullptr);
    }

    // Runs the block as it stands; the lists are emptied for the next.
    tresult run(int32 frames, int32 inChannels = 2, int32 outChannels = 2)
    {
        ProcessData& data = m_block.prepare(frames, inChannels, outChannels);
        log().startBlock();
        const tresult result = m_processor.audio()->process(data);
        // Only the events and parameter points are dropped. The context keeps its values, so a
        // test changes just the fields that differ from the block before. Tests that call process
        // themselves skip this step, and their lists stay filled.
        m_block.events.clear();
        m_block.changes.clear();
        return result;
    }

    hosttest::ProbeLog& log() { return m_probe->log; }
    Strings deliveries() { return log().deliveries(); }
    std::vector<hosttest::ProbeCall> timeInfo() { return log().of(ProbeCall::TimeInfo); }

    // Members are built in this order and destroyed in reverse, so the registration is in place
    // before the processor makes its instance and outlasts it. m_probe points into that instance
    // and owns nothing.
    hosttest::ProbeRegistration m_registration;
    hosttest::Processor m_processor;
    hosttest::Block m_block;
    hosttest::ProbePlugin* m_probe = nullptr;
};

// A stretch of up to 1536 frames goes to the DSP side whole. A longer one is cut into pieces of
// 1024 with the remainder last: 3000 gives 1024 + 1024 + 952, while 1537 already gives 1024 + 513.
// A block of 0 frames succeeds without a single DSP call.
TEST_F(Process, SegmentsOfAtMost1536FramesThenPiecesOf1024)
{
    struct Case {
        int32 frames;
        std::vector<int> pieces;
    };
    const Case cases[] = {
        {3000, {1024, 1024, 952}},
        {2000, {1024, 976}},
        {1536, {1536}},
        {1537, {1024, 513}},
        {1, {1}},
        {0, {}},
        {10000, {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 784}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.frames), kResultOk);
        EXPECT_EQ(log().pieces(), c.pieces) << c.frames;
        // Each piece has to carry the clear flag, not just the first, since each covers its own
        // stretch of the output.
        for (const ProbeCall& call : log().of(ProbeCall::Process))
            EXPECT_EQ(call.flags, kivPlugin::IDSPInterface::kClearOutputs);
    }
}

// The block is cut wherever something is due, so that it arrives between two pieces: 512 frames
// with events at 100 and 300 become 100, 200 and 212. The two deliveries at frame 100 share one
// cut.
TEST_F(Process, NoteOnAndPitchBendReachTheDspAtTheirFrameInOrder)
{
    m_block.noteOn(100, 0, 60, 1.0f);
    // A bend has 14 bits: 0.5 * 16383 is 8191.5, cut to 8191, which is sent as its low seven bits
    // 7F and then its high seven bits 3F.
    m_block.point(kMidi + 129, 100, 0.5);
    // The release velocity of 0.7 is not passed on; the message ends in 00.
    m_block.events.addNoteOff(300, 0, 60, 0.7f);
    ASSERT_EQ(run(512), kResultOk);
    EXPECT_EQ(log().pieces(), (std::vector<int>{100, 200, 212}));
    EXPECT_EQ(deliveries(), (Strings{"Midi 90 3C 7F @100", "Midi E0 7F 3F @100", "Midi 80 3C 00 @300"}));
    EXPECT_TRUE(m_probe->midi.fromHost);
    // The message comes right before the piece that starts at its frame, so its offset within that
    // piece is 0.
    EXPECT_EQ(m_probe->midi.frameOffset, 0);
}

TEST_F(Process, MidiControllerParametersBecomeTheirMessages)
{
    struct Case {
        ParamID id;
        double value;
        const char* delivered; // null: nothing reaches the DSP side
    };
    // Values are clamped to 0..1 and scaled by truncation: 0.25 * 127 is 31.75 and becomes 1F. NaN
    // is dropped instead of clamped. Ids 0 to 147 go through SetParameter, and the MIDI range ends
    // before kMidi + 2080; the ids just outside both ranges must reach nothing.
    const Case cases[] = {
        {kMidi + 130 * 3 + 129, 1.0, "Midi E3 7F 7F @0"},
        {kMidi + 130 * 3 + 129, 0.5, "Midi E3 7F 3F @0"},
        {kMidi + 7, 1.0, "Midi B0 07 7F @0"},
        {kMidi + 128, 1.0, "Midi D0 7F 00 @0"},
        {kMidi + 130 * 15 + 127, 0.25, "Midi BF 7F 1F @0"},
        {kMidi + 2079, 0.0, "Midi EF 00 00 @0"},
        {kMidi + 1, 1.5, "Midi B0 01 7F @0"},
        {kMidi + 1, -0.5, "Midi B0 01 00 @0"},
        {7, 0.25, "SetParameter 7 0.25 @0"},
        {147, 1.0, "SetParameter 147 1 @0"},
        {3, 2.0, "SetParameter 3 1 @0"},
        {3, std::numeric_limits<double>::quiet_NaN(), nullptr},
        {kMidi + 1, std::numeric_limits<double>::quiet_NaN(), nullptr},
        {148, 0.5, nullptr},
        {kMidi - 1, 0.5, nullptr},
        {kMidi + 2080, 0.5, nullptr},
        {kNoParamId, 0.5, nullptr},
    };
    for (const Case& c : cases) {
        m_block.point(c.id, 0, c.value);
        // run empties the lists afterwards, so each case is heard alone.
        run(64);
        EXPECT_EQ(deliveries(), c.delivered ? Strings{c.delivered} : Strings{}) << c.id << " " << c.value;
    }
}

TEST_F(Process, NotesOutsideMidiAreDroppedVelocitiesClampedAndOtherKindsDropped)
{
    // A channel above 15 or a pitch outside 0..127 names no MIDI note: none
    // of these may sound as the note its low bits would make.
    m_block.noteOn(0, 17, 60, 1.0f);
    // Masked to seven bits, 200 would sound as note 72, and the 128 below as note 0. In the same
    // way channel 17 would turn into channel 1, and -1 into channel 15.
    m_block.noteOn(0, 0, 200, 1.0f);
    m_block.noteOn(0, 0, 128, 1.0f);
    m_block.noteOn(0, -1, 60, 1.0f);
    m_block.events.addNoteOff(0, 16, 60, 1.0f);
    m_block.events.addNoteOff(0, 0, -1, 1.0f);
    m_block.noteOn(1, 15, 127, 2.0f);
    m_block.noteOn(2, 3, 0, -0.5f);
    // A NaN velocity counts as 0 and the note is still delivered, unlike a NaN parameter value,
    // which is dropped whole.
    m_block.noteOn(2, 0, 64, std::numeric_limits<float>::quiet_NaN());
    m_block.noteOn(3, 0, 64, 0.5f);
    m_block.events.addNoteOff(4, 5, 61, 1.0f);
    // Poly pressure and data events have no counterpart on the DSP side, so offsets 5 and 6 must
    // be missing from the deliveries.
    Event pressure{};
    pressure.type = Event::kPolyPressureEvent;
    pressure.sampleOffset = 5;
    pressure.polyPressure.pitch = 60;
    pressure.polyPressure.pressure = 1.0f;
    m_block.events.addEvent(pressure);
    Event data{};
    data.type = Event::kDataEvent;
    data.sampleOffset = 6;
    m_block.events.addEvent(data);
    run(16);
    EXPECT_EQ(deliveries(),
        (Strings{"Midi 9F 7F 7F @1", "Midi 93 00 00 @2", "Midi 90 40 00 @2", "Midi 90 40 3F @3", "Midi 85 3D 00 @4"}));
}

TEST_F(Process, EventsBeforeParametersAndLowerQueuesFirstAtOneOffset)
{
    m_block.point(kMidi + 7, 20, 1.0); // queue 0
    m_block.point(9, 20, 0.5); // queue 1
    // The id already has a queue, so this point joins queue 0 and does not open a third one.
    m_block.point(kMidi + 7, 40, 0.0);
    // Added after the point at 20 in the same queue, yet it has to be delivered first.
    m_block.point(9, 10, 0.25);
    m_block.noteOn(20, 0, 60, 1.0f);
    run(64);
    EXPECT_EQ(deliveries(),
        (Strings{"SetParameter 9 0.25 @10", "Midi 90 3C 7F @20", "Midi B0 07 7F @20", "SetParameter 9 0.5 @20",
            "Midi B0 07 00 @40"}));
    // Three deliveries meet at frame 20 but make one cut: 64 frames split at 10, 20 and 40.
    EXPECT_EQ(log().pieces(), (std::vector<int>{10, 10, 20, 24}));
}

TEST_F(Process, ManyQueuesDeliverInOffsetThenQueueOrder)
{
    // Points at few offsets so that many meet; the expected order sorts by
    // offset, then events before points, then by queue index.
    struct Item {
        int offset;
        int rank; // -1 an event, else the queue index
        std::string line;
    };
    std::vector<Item> expected;
    std::uint32_t seed = 12345;
    // A fixed seed makes the sequence the same on each run, so a failure can be repeated. The low
    // 8 bits are shifted out because in a generator of this kind, taken modulo a power of two,
    // they repeat after short periods.
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int q = 0; q < 40; ++q) {
        // The highest id is 39 * 3 = 117, still a plain parameter, so each of these points arrives
        // as SetParameter.
        const ParamID id = static_cast<ParamID>(q * 3);
        for (int p = 0; p < 5; ++p) {
            // Offsets are the 16 multiples of 4 from 0 to 60, shared by up to 200 points, so
            // queues are bound to collide.
            const int offset = next(16) * 4;
            // A multiple of 1/256 is exact in float as well as double, and each point has its own
            // value, so a point delivered in the wrong place shows up in the text.
            const double value = (q * 5 + p) / 256.0;
            // A second point at one offset replaces the first in the host's queue.
            expected.erase(std::remove_if(expected.begin(), expected.end(),
                               [&](const Item& i) { return i.rank == q && i.offset == offset; }),
                expected.end());
            m_block.point(id, offset, value);
            char line[64];
            kiv::formatText(line, sizeof line, "SetParameter %u %g @%d", id,
                static_cast<double>(static_cast<float>(value)), offset);
            expected.push_back({offset, q, line});
        }
    }
    for (int e = 0; e < 10; ++e) {
        // The notes fall on 0, 7, 14 and so on up to 63. Those at 0, 28 and 56 can meet points,
        // which tests that events go first.
        const int offset = e * 7;
        m_block.noteOn(offset, 0, static_cast<int16>(40 + e), 1.0f);
        char line[64];
        kiv::formatText(line, sizeof line, "Midi 90 %02X 7F @%d", 40 + e, offset);
        expected.push_back({offset, -1, line});
    }
    // No two items compare equal: a queue has one point per offset and the notes have distinct
    // offsets. The expected order is therefore fully determined.
    std::stable_sort(expected.begin(), expected.end(),
        [](const Item& a, const Item& b) { return a.offset != b.offset ? a.offset < b.offset : a.rank < b.rank; });
    Strings lines;
    for (const Item& item : expected)
        lines.push_back(item.line);
    run(64);
    EXPECT_EQ(deliveries(), lines);
}

// Offsets are moved into the block instead of being dropped, and never backwards: -5 becomes 0, 40
// after 48 becomes 48, and anything past the end becomes 64. What lands at 0 or 64 makes no empty
// piece, so 64 frames split only at 48.
TEST_F(Process, OffsetsOutsideTheBlockRenderNothingOutOfOrder)
{
    m_block.noteOn(-5, 0, 60, 1.0f);
    m_block.noteOn(48, 0, 61, 1.0f);
    m_block.noteOn(40, 0, 62, 1.0f); // behind the one before it
    m_block.noteOn(1000, 0, 63, 1.0f);
    // At this offset any further addition would overflow an int32.
    m_block.noteOn(std::numeric_limits<int32>::max(), 0, 64, 1.0f);
    m_block.point(9, 1 << 30, 0.5);
    ASSERT_EQ(run(64), kResultOk);
    EXPECT_EQ(deliveries(),
        (Strings{"Midi 90 3C 7F @0", "Midi 90 3D 7F @48", "Midi 90 3E 7F @48", "Midi 90 3F 7F @64", "Midi 90 40 7F @64",
            "SetParameter 9 0.5 @64"}));
    EXPECT_EQ(log().pieces(), (std::vector<int>{48, 16}));
}

TEST_F(Process, TransportReachesTheStreamInformation)
{
    kzStreamInfo& info = m_probe->streamInfo;
    ProcessContext& context = m_block.context;

    // Stopped, 4/4 at 120: the first block tells the tempo and the bar.
    run(441);
    ASSERT_EQ(timeInfo().size(), 1u);
    EXPECT_EQ(timeInfo()[0].flags, 32u | 64u);
    EXPECT_DOUBLE_EQ(info.getTempo(), 120.0);
    EXPECT_DOUBLE_EQ(info.getBarLength(), 4.0);
    // Nothing changed, so the stream information is not announced a second time.
    run(441);
    EXPECT_TRUE(timeInfo().empty());

    // Start at bar 2 beat 2: one start, no jump from where the stream stands.
    context.state |= ProcessContext::kPlaying;
    context.projectTimeMusic = 5.0;
    context.barPositionMusic = 4.0;
    // The stream is put where the host will start. Otherwise the distance to 5.0 would be reported
    // as a jump together with the start.
    info.setSongPosition(5.0);
    info.setBarOffset(0.0);
    run(441);
    ASSERT_EQ(timeInfo().size(), 1u);
    EXPECT_EQ(timeInfo()[0].flags, 4u);
    EXPECT_TRUE(info.isPlaying());
    EXPECT_DOUBLE_EQ(info.getBarOffset(), 0.0);
    // 441 frames at 120 BPM and 44100 Hz move the song on by 0.02 quarters.
    EXPECT_NEAR(info.getSongPosition(), 5.02, 1e-9);

    // The host moves on as far as the stream did: nothing to tell.
    context.projectTimeMusic = 5.02;
    run(441);
    EXPECT_TRUE(timeInfo().empty());

    // A relocation and a change of tempo and metre.
    context.projectTimeMusic = 13.0;
    context.barPositionMusic = 12.0;
    context.tempo = 90.0;
    context.timeSigNumerator = 3;
    run(441);
    ASSERT_EQ(timeInfo().size(), 1u);
    EXPECT_EQ(timeInfo()[0].flags, 8u | 32u | 64u);
    EXPECT_DOUBLE_EQ(info.getBarLength(), 3.0);
    // The bar starts at 12 (a bar offset of 0 in 3/4) and the stream stood at 5.04.
    EXPECT_NEAR(timeInfo()[0].jump, 13.0 - 5.04, 1e-9);

    // projectTimeMusic still reads 13.0 from the block before, yet the stop has to be told alone,
    // without a jump.
    context.state &= ~ProcessContext::kPlaying;
    run(441);
    ASSERT_EQ(timeInfo().size(), 1u);
    EXPECT_EQ(timeInfo()[0].flags, 2u);
    EXPECT_FALSE(info.isPlaying());
}

TEST_F(Process, BarOffsetOfAPositionBeforeItsBarIsFoldedIntoTheBar)
{
    ProcessContext& context = m_block.context;
    context.state |= ProcessContext::kPlaying;
    struct Case {
        double position;
        double bar;
        double offset;
    };
    // The expected offset is the bar position modulo the 4-quarter bar, whatever the song position
    // is: 5.5 gives 1.5 and 3.0 stays 3.0. For -1e12, subtracting one bar at a time would take
    // 2.5e11 steps, so this case also shows that the folding does not loop.
    const Case cases[] = {{5.0, 4.0, 0.0}, {5.0, 5.5, 1.5}, {5.0, 3.0, 3.0}, {0.5, -1e12, 0.0}, {1e15, 0.0, 0.0}};
    for (const Case& c : cases) {
        context.projectTimeMusic = c.position;
        context.barPositionMusic = c.bar;
        ASSERT_EQ(run(16), kResultOk);
        const double offset = m_probe->streamInfo.getBarOffset();
        EXPECT_GE(offset, 0.0) << c.position << " " << c.bar;
        EXPECT_LT(offset, 4.0) << c.position << " " << c.bar;
        EXPECT_NEAR(offset, c.offset, 1e-6) << c.position << " " << c.bar;
    }
}

TEST_F(Process, MissingOrBrokenContextNeitherLoopsNorDividesByZero)
{
    ProcessContext& context = m_block.context;
    // A sound block first, so that there is a valid bar length and tempo for the broken values to
    // leave untouched.
    run(64);
    const double barLength = m_probe->streamInfo.getBarLength();

    ProcessData& data = m_block.prepare(64);
    data.processContext = nullptr;
    log().startBlock();
    EXPECT_EQ(m_processor.audio()->process(data), kResultOk);
    EXPECT_TRUE(timeInfo().empty());
    // Without a context there is nothing to tell about time, but the audio is rendered all the
    // same.
    EXPECT_EQ(log().pieces(), (std::vector<int>{64}));

    context.state |= ProcessContext::kPlaying;
    // A 0/0 metre would give a bar of no usable length to fold the position into, and the NaN bar
    // position below would spread into the stored offset if it were taken over.
    context.timeSigNumerator = 0;
    context.timeSigDenominator = 0;
    context.projectTimeMusic = 7.0;
    context.barPositionMusic = std::numeric_limits<double>::quiet_NaN();
    run(64);
    context.timeSigNumerator = 5;
    context.timeSigDenominator = -8;
    context.barPositionMusic = 4.0;
    // The bar position is valid again here, so this block tests the negative denominator and the
    // infinite tempo; the next one adds a tempo of 0.
    context.tempo = std::numeric_limits<double>::infinity();
    run(64);
    context.tempo = 0.0;
    run(64);
    EXPECT_DOUBLE_EQ(m_probe->streamInfo.getBarLength(), barLength);
    EXPECT_DOUBLE_EQ(m_probe->streamInfo.getTempo(), 120.0);
    for (int i = 0; i < 2; ++i) {
        const double offset = m_probe->streamInfo.getBarOffset();
        EXPECT_TRUE(std::isfinite(offset));
    }
}

TEST_F(Process, InputsAndOutputsOfEveryShape)
{
    // Stereo input: passed through as the host gave it.
    run(2000);
    // 2000 frames are 1024 + 976, so the last piece starts at 1024. An equal address shows that
    // the DSP side read the host's own buffer and not a copy.
    EXPECT_EQ(m_probe->dsp.lastIn[0], m_block.input(0) + 1024);
    EXPECT_FLOAT_EQ(m_block.output(0)[1999], m_block.input(0)[1999] + 10.0f);
    EXPECT_FLOAT_EQ(m_block.output(1)[1999], m_block.input(1)[1999] + 20.0f);

    // Mono input, longer than the scratch buffers: copied to both sides per piece.
    run(10000, 1, 2);
    // The last of the ten pieces starts at 9 * 1024 = 9216. A different address shows that the
    // mono channel went through a scratch copy.
    EXPECT_NE(m_probe->dsp.lastIn[0], m_block.input(0) + 9216);
    for (const int i : {0, 1535, 4095, 4096, 9999}) {
        EXPECT_FLOAT_EQ(m_block.output(0)[i], m_block.input(0)[i] + 10.0f) << i;
        EXPECT_FLOAT_EQ(m_block.output(1)[i], m_block.input(0)[i] + 20.0f) << i;
    }

    // No input bus: null inputs.
    run(100, 0, 2);
    EXPECT_EQ(m_probe->dsp.lastIn[0], nullptr);
    EXPECT_EQ(m_probe->dsp.lastIn[1], nullptr);
    EXPECT_FLOAT_EQ(m_block.output(1)[99], 19.0f);

    // A mono output, or none: the DSP writes the rest into the spare buffer.
    EXPECT_EQ(run(5000, 2, 1), kResultOk);
    EXPECT_FLOAT_EQ(m_block.output(0)[4999], m_block.input(0)[4999] + 10.0f);
    EXPECT_EQ(run(5000, 2, 0), kResultOk);
    // With no output bus the whole block is still rendered: four pieces of 1024 and one of 904.
    EXPECT_EQ(log().pieces().size(), 5u);

    // 64-bit buffers are not read as 32-bit ones.
    ProcessData& data = m_block.prepare(64);
    // The sample size is changed only after the block is prepared with 32-bit buffers. process
    // still succeeds, but the DSP side gets null inputs and the first output sample reads 0
    // instead of the input plus 10.
    data.symbolicSampleSize = kSample64;
    log().startBlock();
    EXPECT_EQ(m_processor.audio()->process(data), kResultOk);
    EXPECT_EQ(m_probe->dsp.lastIn[0], nullptr);
    EXPECT_FLOAT_EQ(m_block.output(0)[0], 0.0f);
}

// Hosts skip a silent instrument's channels when the flags say so: a flag
// for each channel whose every sample is zero, none for one that holds sound.
TEST_F(Process, SilentOutputChannelsAreFlagged)
{
    struct Case {
        float left, right; // the probe adds 10 and 20
        std::uint64_t flags;
    };
    // An input of -10 on the left cancels the probe's +10 and -20 on the right its +20, leaving
    // exact zeros. Bit 0 stands for the left channel and bit 1 for the right.
    const Case cases[] = {{-10.0f, -20.0f, 0b11}, {-10.0f, 0.0f, 0b01}, {0.0f, -20.0f, 0b10}, {0.0f, 0.0f, 0}};
    for (const Case& c : cases) {
        ProcessData& data = m_block.prepare(300);
        std::fill_n(m_block.input(0), 300, c.left);
        std::fill_n(m_block.input(1), 300, c.right);
        // The flags start as the opposite of the expected ones, so the test passes only if process
        // both sets and clears bits.
        data.outputs[0].silenceFlags = 0b11 ^ c.flags; // stale flags from the host
        log().startBlock();
        ASSERT_EQ(m_processor.audio()->process(data), kResultOk);
        EXPECT_EQ(data.outputs[0].silenceFlags, c.flags) << c.left << " " << c.right;
    }
    // One sound sample at the end of a long block clears its channel's flag.
    ProcessData& data = m_block.prepare(3000);
    std::fill_n(m_block.input(0), 3000, -10.0f);
    std::fill_n(m_block.input(1), 3000, -20.0f);
    // The sample lies in the last of three pieces. A channel counts as silent only if it is silent
    // in each piece, so the two zero pieces before must not leave its flag set.
    m_block.input(1)[2999] = 1.0f;
    log().startBlock();
    ASSERT_EQ(m_processor.audio()->process(data), kResultOk);
    EXPECT_EQ(data.outputs[0].silenceFlags, 0b01u);
}

TEST_F(Process, ProcessAllocatesNothing)
{
    if (!ormel2test::allocationCountingInstalled())
        GTEST_SKIP() << "this build keeps the sanitizer's operator new";
    for (int i = 0; i < 64; ++i)
        m_block.noteOn(i * 8, static_cast<int16>(i % 16), static_cast<int16>(i), 0.5f);
    // Ids 0 to 147 are all the plain parameters, each in its own queue and at its own offset,
    // which cuts the block into many short pieces.
    for (ParamID id = 0; id < 148; ++id)
        m_block.point(id, static_cast<int32>(id * 3), 0.5);
    m_block.point(kMidi + 129, 7, 0.25);
    ProcessData& data = m_block.prepare(3000);
    // Preparing the block and restarting the log stay outside the counted scope. What the probe
    // records during process is counted, so the log must not allocate while it records.
    log().startBlock();
    long count = 0;
    {
        const ormel2test::AllocationScope scope;
        m_processor.audio()->process(data);
        // Read while the scope is alive and before any gtest macro runs, as those may allocate.
        count = scope.count();
    }
    EXPECT_EQ(count, 0);
    // 64 notes and the one pitch bend; the counts show that the full load was really processed.
    EXPECT_EQ(log().of(ProbeCall::Midi).size(), 65u);
    EXPECT_EQ(log().of(ProbeCall::SetParameter).size(), 148u);
}

TEST_F(Process, MidiOutputBecomesNoteEvents)
{
    auto message = [](std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        MidiMessage m;
        m.status = status;
        m.data1 = data1;
        m.data2 = data2;
        return m;
    };
    // Only the first and third become events. The controller message is dropped, and so is the
    // note with status 0x91.
    m_probe->midi.output = {message(0x90, 60, 127), message(0xB0, 7, 127), message(0x80, 60, 0), message(0x91, 61, 10)};
    run(64);
    const auto& events = m_block.outputEvents.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, Event::kNoteOnEvent);
    EXPECT_EQ(events[0].sampleOffset, 0);
    EXPECT_EQ(events[0].noteOn.pitch, 60);
    EXPECT_FLOAT_EQ(events[0].noteOn.velocity, 1.0f);
    // In VST 3 a note id of -1 means that the note has none.
    EXPECT_EQ(events[0].noteOn.noteId, -1);
    EXPECT_EQ(events[1].type, Event::kNoteOffEvent);
    EXPECT_EQ(events[1].sampleOffset, 10);
    EXPECT_EQ(events[1].noteOff.pitch, 60);
    // Asked until the first answer without a message.
    EXPECT_EQ(m_probe->midi.outputQueries, 5);
}

TEST_F(Process, SetupPassesRateAndOfflineModeOnAndKeeps32BitSamples)
{
    hosttest::ProbeDsp& dsp = m_probe->dsp;
    const int calls = dsp.streamInfoCalls;
    EXPECT_EQ(m_processor.setup(44100.0), kResultOk);
    // The fixture has already set this rate, so nothing is announced again. Only a change of rate
    // or of the offline state reaches the DSP side.
    EXPECT_EQ(dsp.streamInfoCalls, calls);
    EXPECT_EQ(m_processor.setup(48000.0), kResultOk);
    EXPECT_EQ(dsp.streamInfoCalls, calls + 1);
    EXPECT_FLOAT_EQ(m_probe->streamInfo.getSampleRate(), 48000.0f);
    EXPECT_EQ(m_processor.setup(48000.0, 512, kOffline), kResultOk);
    EXPECT_EQ(dsp.streamInfoCalls, calls + 2);
    EXPECT_TRUE(m_probe->streamInfo.isOffline());
    // Only kOffline counts as offline; prefetching switches the flag back off.
    EXPECT_EQ(m_processor.setup(48000.0, 512, kPrefetch), kResultOk);
    EXPECT_FALSE(m_probe->streamInfo.isOffline());

    ProcessSetup wide{kRealtime, kSample64, 512, 48000.0};
    EXPECT_EQ(m_processor.audio()->setupProcessing(wide), kResultFalse);
    EXPECT_EQ(m_processor.audio()->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(m_processor.audio()->canProcessSampleSize(kSample64), kResultFalse);
}

TEST_F(Process, BusArrangementsTwoInputsAndTheOutputBuses)
{
    SpeakerArrangement in[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement out[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    EXPECT_EQ(m_processor.audio()->setBusArrangements(in, 2, out, 1), kResultOk);
    // Capturing starts after the accepted call, so only the two refusals are compared. The text
    // has to match exactly, including the space before each line break.
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_processor.audio()->setBusArrangements(in, 1, out, 1), kResultFalse);
    EXPECT_EQ(m_processor.audio()->setBusArrangements(in, 2, out, 2), kResultFalse);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "numIns 1 1 \nnumOuts 1 1 \nnumIns 2 1 \nnumOuts 2 1 \n");
}

TEST_F(Process, LatencyComesFromTheDspAndTheContextRequirementsNameWhatIsRead)
{
    EXPECT_EQ(m_processor.audio()->getLatencySamples(), 0u);
    m_probe->dsp.latency = 96;
    // The second answer differs without a new setup, so the latency is asked of the DSP side on
    // each call and not stored.
    EXPECT_EQ(m_processor.audio()->getLatencySamples(), 96u);
    EXPECT_EQ(m_processor.audio()->getTailSamples(), 0u);

    const IPtr<IProcessContextRequirements> requirements = queryAs<IProcessContextRequirements>(m_processor.audio());
    ASSERT_TRUE(requirements);
    using R = IProcessContextRequirements;
    // A host may leave out context fields that are not requested here. These five are what the
    // transport tests depend on: tempo, metre, bar start, song position and playing state.
    EXPECT_EQ(requirements->getProcessContextRequirements(),
        R::kNeedTempo | R::kNeedTimeSignature | R::kNeedBarPositionMusic | R::kNeedProjectTimeMusic |
            R::kNeedTransportState);
}

} // namespace
