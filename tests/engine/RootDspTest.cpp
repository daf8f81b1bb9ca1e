/*
 * Checks the root DSP as a component and as a block renderer: its parameter table, reports to the
 * host, controller assignments, and the way process splits, filters and meters a block. Tests of
 * tables and engine setup use gdl_DSP itself, while most rendering tests use StandInDsp, whose
 * recorded calls show each part's frames, offset and beat position. A stream info has to be set
 * before anything is rendered. Requests and edits made between blocks wait for the next process or
 * idle call, which is why many tests look both before and after one.
 */
#include "RootDspRig.h"

#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrata.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/RootDsp.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "parameters/kzObserver.h"
#include "support/RecordingHostAdapter.h"
#include "tools/common/AllocationCounter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace roottest;
using ormel2test::HostCall;
using testing::ElementsAre;
using Table = gdl_ParameterTable;

TEST(RootDsp, IsTheInstancesDspComponentWithTheMasterTable)
{
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, nullptr));
    EXPECT_EQ(static_cast<kiv::CInterfaceComponent*>(dsp.get())->getId(), kivPlugin::kDspInterfaceId);
    EXPECT_NE(dynamic_cast<kivPlugin::IRootAssignments*>(dsp.get()), nullptr);
    // The argument decides whether the 33 further rows are counted. Row lookup covers the full
    // 181, so valid indexes run from 0 to 180 and both neighbours give null.
    EXPECT_EQ(dsp->getParameterCount(false), 148);
    EXPECT_EQ(dsp->getParameterCount(true), 181);
    EXPECT_EQ(dsp->getParameterInfo(-1), nullptr);
    EXPECT_EQ(dsp->getParameterInfo(181), nullptr);
    EXPECT_EQ(dsp->findParameter("P2_LEVEL", 0), 38);
    // 16383 is 127 * 128 + 127, the MIDI null number: no registered parameter is selected until a
    // controller picks one.
    EXPECT_EQ(dsp->rpn(), 16383);
    EXPECT_EQ(dsp->expression(), 127);
    EXPECT_EQ(dsp->volume(), 127);
    for (int i = 0; i < 181; ++i)
        EXPECT_TRUE(dsp->isParameterAutomatable(i)) << i; // hosts read the flags instead
    EXPECT_EQ(dsp->getMidiOutput(0, 64, nullptr, nullptr), nullptr);

    // The edit knobs start at the mirrors, part A's own and 0.5 elsewhere.
    const float mirrorsA[] = {0.6f, 0.5f, 0.35f, 0.32f, 0.5f, 0.3f};
    // Part A's six knobs are rows 7 to 12. Part D has no values of its own yet and starts at 0.5.
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(dsp->getParameterInfo(7 + j)->defaultValue, mirrorsA[j]) << j;
        EXPECT_EQ(dsp->getParameter(7 + j), mirrorsA[j]) << j;
        EXPECT_EQ(dsp->getParameter(Table::playRow(3, j)), 0.5f) << j;
    }
    // The parts' rows lie 25 apart: knob 2 is row 9 for part A and row 34 for part B.
    dsp->setEditKnobMirror(1, 2, 0.8f);
    EXPECT_EQ(dsp->getParameterInfo(34)->defaultValue, 0.8f);
    EXPECT_EQ(dsp->getParameter(34), 0.5f); // a default only
    EXPECT_EQ(dsp->getParameterInfo(6)->defaultValue, 0.707f);
}

TEST(RootDsp, IsWhatTheInstanceCreatesWithItsParentAndAutomation)
{
    ormel2test::RecordingHostAdapter host;
    // The host is passed both as parent and as automation, and the checks below tell the two apart
    // by their getters.
    DspPtr<kzDSP> dsp(kivPlugin::createRootDsp(&host, nullptr, &host));
    auto* const root = dynamic_cast<gdl_DSP*>(dsp.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->automation(), &host);
    EXPECT_EQ(root->getParentDsp(), &host);
}

TEST(RootDsp, TwoInstancesKeepTheirOwnRows)
{
    DspPtr<gdl_DSP> first(new gdl_DSP(nullptr, nullptr));
    DspPtr<gdl_DSP> second(new gdl_DSP(nullptr, nullptr));
    // Different descriptor addresses mean that each instance has its own table, so a changed
    // default or type stays within it.
    EXPECT_NE(first->getParameterInfo(7), second->getParameterInfo(7));
    first->setEditKnobMirror(0, 0, 0.9f);
    first->setParameter(Table::playRow(0, Table::kMwDest), 0.0f);
    second->setParameter(Table::playRow(0, Table::kMwDest), 1.0f);
    EXPECT_EQ(first->getParameterInfo(7)->defaultValue, 0.9f);
    EXPECT_EQ(second->getParameterInfo(7)->defaultValue, 0.6f);
    EXPECT_EQ(first->getParameterInfo(25)->type, &Table::semitoneDepthType());
    EXPECT_EQ(second->getParameterInfo(25)->type, &Table::depthType());
    // Asked again after the second instance, because a descriptor shared between them would now
    // hold the other's type.
    EXPECT_EQ(first->getParameterInfo(25)->type, &Table::semitoneDepthType());
}

TEST(RootDsp, DepthRowsShowSemitonesWhileTheirDestinationIsPitch)
{
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, nullptr));
    struct Case {
        int destinationRow;
        float destination;
        const char* atFull;
    };
    // The rows are destinations of parts A, D and B. A value of 0.1 still selects pitch, while
    // 0.25 is already another destination.
    for (const Case& c : {Case{24, 0.0f, "+12.00 semi"}, Case{24, 0.25f, "+100 %"}, Case{101, 0.0f, "+12.00 semi"},
             Case{101, 1.0f, "+100 %"}, Case{51, 0.1f, "+12.00 semi"}}) {
        // Setting a destination changes the type of the row right after it, so the descriptor is
        // fetched only afterwards.
        dsp->setParameter(c.destinationRow, c.destination);
        const kzParameterDescriptor* depth = dsp->getParameterInfo(c.destinationRow + 1);
        char text[32];
        depth->type->valueToTextWithUnit(text, sizeof text, 1.0f);
        EXPECT_STREQ(text, c.atFull) << c.destinationRow << " at " << c.destination;
    }
}

TEST(RootDsp, ReportsGoToTheParentWhichSetsThemBack)
{
    ormel2test::RecordingHostAdapter host;
    DspPtr<gdl_DSP> dsp(new gdl_DSP(&host, nullptr));
    // The parent needs the way back to the DSP: it receives the report and sets the row, which is
    // how row 40 gets its value.
    host.setDspInterface(dsp.get());
    dsp->parameterChanged(0.25f, 40);
    dsp->parameterChanged(0.25f, 40); // unchanged: set without a report
    EXPECT_THAT(host.calls, ElementsAre(HostCall{HostCall::ParameterChanged, 40, 0.25f, {}, dsp.get()}));
    EXPECT_EQ(dsp->getParameter(40), 0.25f);

    DspPtr<gdl_DSP> orphan(new gdl_DSP(nullptr, nullptr));
    // With no parent to set the row, the DSP must store the value itself or the change would be
    // lost.
    orphan->parameterChanged(0.75f, 150);
    EXPECT_EQ(orphan->getParameter(150), 0.75f);
}

TEST(RootDsp, AssignmentsApplyOnlyOnTheChannelOfTheirPart)
{
    ormel2test::RecordingHostAdapter host;
    DspPtr<gdl_DSP> dsp(new gdl_DSP(&host, nullptr));
    InstanceAssignments table(nullptr, nullptr, dsp.get(), nullptr);
    // A null table is accepted and adds nothing; the next call fills the real one.
    dsp->addDefaultAssignments(nullptr);
    dsp->addDefaultAssignments(&table);
    dsp->setAssignments(&table);
    EXPECT_EQ(dsp->assignments(), &table);
    EXPECT_EQ(table.assignmentCount(), 61);
    // The list must hold one entry before its first element is read. Controller 82 drives row 5 by
    // default.
    ASSERT_EQ(table.assignments(82).size(), 1u);
    EXPECT_EQ(table.assignments(82)[0]->parameterIndex, 5);

    // Part B moves to channel 1 while part A stays on channel 0, so each part's rows can be tried
    // on the other's channel.
    dsp->setMidiChannel(1, 1);
    CSolvaneAssignment cutoffB(dsp.get(), Table::editRow(1, Table::kCutoff));
    CSolvaneAssignment levelA(dsp.get(), Table::playRow(0, Table::kLevel));
    CSolvaneAssignment master(dsp.get(), Table::kMasterLevel);
    CSolvaneAssignment fx(dsp.get(), Table::kFx2Knob1);
    struct Case {
        CSolvaneAssignment* assignment;
        int channel;
        bool applies;
    };
    // The answer only decides: the table sets and reports the row itself.
    for (const Case& c : {Case{&cutoffB, 0, false}, Case{&cutoffB, 1, true}, Case{&levelA, 1, false},
             Case{&levelA, 0, true}, Case{&master, 9, true}, Case{&fx, 15, true}}) {
        host.calls.clear();
        EXPECT_EQ(dsp->applyAssignment(c.channel, c.assignment, 0.4f), c.applies)
            << c.assignment->parameterIndex << " on " << c.channel;
        EXPECT_TRUE(host.calls.empty());
    }
    EXPECT_FALSE(dsp->applyAssignment(0, nullptr, 0.4f));
    // A part on the same channel follows an edit row: its own row is reported.
    dsp->setMidiChannel(2, 1);
    host.calls.clear();
    // The assignment names part B's cutoff, which the table will set. Part C shares the channel,
    // so the DSP reports the same value for part C's row only.
    EXPECT_TRUE(dsp->applyAssignment(1, &cutoffB, 0.4f));
    EXPECT_THAT(host.calls,
        ElementsAre(HostCall{HostCall::ParameterChanged, Table::editRow(2, Table::kCutoff), 0.4f, {}, dsp.get()}));
}

// A controller that a part maps to an edit that builds an effect or reads the
// content (element type, effect type, phrase item) stores the value where
// the audio thread hands it on; the idle path applies it.
TEST(RootDsp, ControllerEditsThatAllocateAreAppliedOnTheIdlePath)
{
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, nullptr));
    KZStrata& part = dsp->part(0);
    using E = KZStrataElementParameters;
    part.setParameter(2, E::kType, 5.0f / 15.9f); // Analog
    // The target packs the element into the high byte and the parameter into the low one, here
    // element 2. The phrase item belongs to the whole part and is passed without an element.
    ASSERT_TRUE(part.assignController(20, (2 << 8) | E::kType));
    ASSERT_TRUE(part.assignController(21, (2 << 8) | E::kFxType));
    ASSERT_TRUE(part.assignController(22, KZStrata::kPhraseItem));
    auto controller = [&](int c, int value) {
        const MidiMessage m{MidiMessage::Controller, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(value), 0};
        part.midiInput(&m);
    };
    // Kept outside the scope, so that the count is taken before any test macro can allocate.
    long allocations = 0;
    {
        ormel2test::AllocationScope scope;
        controller(20, 0); // type 0: Effect
        controller(21, 2); // trunc(128.9 * 2 / 127) = 2: "Plate Reverb"
        controller(22, 5);
        allocations = scope.count();
    }
    if (ormel2test::allocationCountingInstalled()) {
        EXPECT_EQ(allocations, 0);
    }
    // The element is still Analog after the controllers, and the pending flag is the only sign
    // that work waits for idle.
    EXPECT_EQ(part.element(2).type(), kStrataElementAnalog);
    EXPECT_TRUE(dsp->loadWorkPending());

    dsp->idle();
    EXPECT_EQ(part.element(2).type(), kStrataElementEffect);
    EXPECT_EQ(part.element(2).effectType(), 2);
    EXPECT_NE(part.element(2).effect(), nullptr);
    // Controller value 5 is stored as 5 / 127, about 0.0394, plus a tiny offset.
    EXPECT_FLOAT_EQ(part.getParameter(0, KZStrata::kPhraseItem), 5.0f / 127.0f + 1e-8f);
    EXPECT_FALSE(dsp->loadWorkPending());
}

TEST(RootDsp, BeforeAStreamInfoItRendersSilence)
{
    DspPtr<> dsp(new StandInDsp(nullptr, nullptr));
    dsp->signal = [](int) { return 1.0f; };
    // Filled with 0.5 and processed with flags 0, so the zeros below show that an unprepared DSP
    // clears the output even when no clearing is asked for.
    Output out(64, 0.5f);
    out.process(*dsp, 64, 0, 0);
    EXPECT_THAT(out.left, testing::Each(0.0f));
    EXPECT_THAT(out.right, testing::Each(0.0f));
    EXPECT_TRUE(dsp->renders.empty());
    EXPECT_EQ(dsp->preparedBlock(), 0);
}

TEST(RootDsp, StreamInfoPreparesTheEnginesAndTheDcBlocker)
{
    auto info = streamInfo(48000.0f, 333);
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, info.get()));
    // Null does not remove the info given at construction; the engines are prepared from that one.
    dsp->setStreamInfo(nullptr); // the kept info counts
    EXPECT_EQ(dsp->preparedBlock(), 333);
    EXPECT_FLOAT_EQ(dsp->dcCoefficient(), 250.0f / 48000.0f);
    // The mix buffer is twice the block: 2 * 333 = 666.
    EXPECT_EQ(dsp->content().mixBufferLength(), 666);
    EXPECT_EQ(dsp->part(2).sampleRate(), 48000.0f);
    EXPECT_EQ(dsp->master().sampleRate(), 48000.0f);

    auto other = streamInfo(96000.0f, 64);
    // A new info replaces the old one and everything derived from it. At twice the rate the
    // coefficient halves, from about 0.0052 to 0.0026.
    dsp->setStreamInfo(other.get());
    EXPECT_EQ(dsp->streamInfo(), other.get());
    EXPECT_EQ(dsp->preparedBlock(), 64);
    EXPECT_FLOAT_EQ(dsp->dcCoefficient(), 250.0f / 96000.0f);
}

TEST(RootDsp, AConstantSignalDecaysThroughTheDcBlocker)
{
    auto info = streamInfo(44100.0f, 256);
    DspPtr<> dsp(new StandInDsp(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    dsp->signal = [](int) { return 1.0f; };
    // Blocks of several sizes, one longer than the prepared maximum.
    const double factor = 1.0 - 250.0 / 44100.0;
    int n = 0;
    bool belowHalf = false;
    // The frame count n runs on through all four calls, so the blocker's state must carry over
    // between blocks and between the pieces of the 700-frame one.
    for (const int frames : {100, 700, 1, 300}) {
        Output out(frames);
        out.process(*dsp, frames);
        for (int i = 0; i < frames; ++i, ++n) {
            const double expected = std::pow(factor, n);
            ASSERT_NEAR(out.left[static_cast<std::size_t>(i)], expected, 1e-6) << "frame " << n;
            ASSERT_NEAR(out.right[static_cast<std::size_t>(i)], expected, 1e-6) << "frame " << n;
            // The factor is about 0.99433. Its 121st power is about 0.5026 and its 122nd about
            // 0.4998, so this is the first frame below half.
            if (n == 122)
                belowHalf = out.left[static_cast<std::size_t>(i)] < 0.5f;
        }
    }
    EXPECT_TRUE(belowHalf);
    // The state is what the blocker subtracts, so it approaches the constant input of 1 as the
    // output falls towards 0.
    EXPECT_NEAR(dsp->dcState(0), 1.0 - std::pow(factor, n), 1e-5);
}

TEST(RootDsp, ProcessClearsOnlyWithFlagFourAndWritesFromTheOffset)
{
    auto info = streamInfo(44100.0f, 256);
    DspPtr<> dsp(new StandInDsp(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    dsp->signal = [](int) { return 0.25f; };

    Output kept(20, 0.5f);
    // Ten frames from offset 5 cover indexes 5 to 14, so 4 and 15 must keep their fill.
    kept.process(*dsp, 10, 5, 0);
    EXPECT_EQ(kept.left[4], 0.5f);
    EXPECT_FLOAT_EQ(kept.left[5], 0.75f); // added on top, first frame through the blocker
    EXPECT_EQ(kept.left[15], 0.5f);

    // A new DSP is needed because the first one's blocker has moved off zero, and its next frame
    // would come out below 0.25.
    DspPtr<> fresh(new StandInDsp(nullptr, info.get()));
    fresh->setStreamInfo(info.get());
    fresh->signal = [](int) { return 0.25f; };
    Output cleared(20, 0.5f);
    cleared.process(*fresh, 10, 5, 4);
    EXPECT_EQ(cleared.left[4], 0.5f);
    EXPECT_FLOAT_EQ(cleared.left[5], 0.25f);
    EXPECT_EQ(cleared.right[15], 0.5f);

    // Zero frames render nothing.
    fresh->renders.clear();
    // The clear flag is set here too, yet with no frames even index 0 keeps its 0.5.
    cleared.process(*fresh, 0, 0, 4);
    EXPECT_TRUE(fresh->renders.empty());
    EXPECT_EQ(cleared.left[0], 0.5f);
}

TEST(RootDsp, LongBlocksAreRenderedInPiecesOfThePreparedBlock)
{
    auto info = streamInfo(44100.0f, 256);
    info->setSongPosition(8.0);
    DspPtr<> dsp(new StandInDsp(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    dsp->signal = [](int frame) { return frame < 256 ? 0.0f : 1.0f; }; // past a piece would show
    Output out(700);
    // 600 frames split into 256, 256 and 88. The beat position moves on by the frames already
    // done, while the offset seen by a part starts at 0 in each piece.
    out.process(*dsp, 600, 100);
    const double bps = info->getBeatsPerSample();
    std::vector<RenderCall> partA;
    for (const RenderCall& c : dsp->renders)
        if (c.part == 0)
            partA.push_back(c);
    EXPECT_THAT(partA,
        ElementsAre(
            RenderCall{0, 256, 0, 8.0}, RenderCall{0, 256, 0, 8.0 + 256 * bps}, RenderCall{0, 88, 0, 8.0 + 512 * bps}));
    // Three pieces for each of the four parts.
    EXPECT_EQ(dsp->renders.size(), 12u);
    EXPECT_THAT(out.left, testing::Each(0.0f));
}

TEST(RootDsp, PartsAreCutAtTheirArpeggiatorEvents)
{
    auto info = streamInfo(44100.0f, 512);
    info->setSongPosition(2.0);
    DspPtr<> dsp(new StandInDsp(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    const double bps = dsp->part(1).beatsPerSample();
    // Each number counts from the event before it, so part A's events fall at frames 0, 100, 100
    // and 150.
    dsp->arpeggiator[0] = {0, 100, 0, 50};
    dsp->arpeggiator[1] = {300};
    Output out(256);
    out.process(*dsp, 256);

    std::vector<RenderCall> partA, partB;
    // The second list collects parts B, C and D together, so part B's call is looked for among the
    // others.
    for (const RenderCall& c : dsp->renders)
        (c.part == 0 ? partA : partB).push_back(c);
    // The event at frame 0 comes before any frame; two events at frame 100.
    EXPECT_THAT(partA,
        ElementsAre(RenderCall{0, 100, 0, 2.0}, RenderCall{0, 50, 100, 2.0 + 100 * bps},
            RenderCall{0, 106, 150, 2.0 + 150 * bps}));
    // Four events but three render calls: neither the event at frame 0 nor the second one at frame
    // 100 has frames before it to render.
    EXPECT_EQ(dsp->arpeggiatorEvents[0], 4);
    EXPECT_EQ(dsp->messages.front(), (PartMessage{0, 0x90, 60, 100, true}));
    // An event past the block: one piece.
    EXPECT_THAT(partB, testing::Contains(RenderCall{1, 256, 0, 2.0}));
    EXPECT_EQ(dsp->arpeggiatorEvents[1], 0);
    // The event at 300 lies beyond the 256 frames, so it is not taken from the script.
    EXPECT_EQ(dsp->arpeggiator[1].size(), 1u);
}

TEST(RootDsp, AnArpeggiatorThatNeverMovesOnCannotHoldTheBlock)
{
    auto info = streamInfo(44100.0f, 512);
    DspPtr<> dsp(new StandInDsp(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    dsp->arpeggiatorRunsAway = true;
    Output out(128);
    out.process(*dsp, 128);
    // The number of events per part is capped. Once the cap is reached the part still renders its
    // 128 frames, in one call.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(dsp->arpeggiatorEvents[p], gdl_DSP::kMaxArpeggiatorEvents) << p;
    EXPECT_EQ(dsp->renders.size(), 4u);
    EXPECT_EQ(dsp->renders[0], (RenderCall{0, 128, 0, 0.0}));
}

TEST(RootDsp, AllSoundOffReachesTheMarkedPartsAtTheStartOfTheNextBlockOnly)
{
    auto info = streamInfo(44100.0f, 512);
    DspPtr<> dsp(new StandInDsp(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    dsp->requestAllSoundOff(1);
    dsp->requestAllSoundOff(3);
    Output out(64);
    out.process(*dsp, 64);
    // Only the two marked parts are told, in part order. The second block shows that the marks are
    // cleared once used.
    EXPECT_THAT(dsp->messages, ElementsAre(PartMessage{1, 0xB0, 120, 0, false}, PartMessage{3, 0xB0, 120, 0, false}));
    dsp->messages.clear();
    out.process(*dsp, 64);
    EXPECT_TRUE(dsp->messages.empty());
}

TEST(RootDsp, PeaksScanEveryFrameUntilTheMetersGoUnread)
{
    auto info = streamInfo(44100.0f, 512);
    DspPtr<> dsp(new StandInDsp(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    int spike = 3;
    // Captures spike by reference, so moving it later changes what the next block renders.
    dsp->signal = [&spike](int frame) { return frame == spike ? 0.8f : 0.0f; };
    Output out(64);
    out.process(*dsp, 64);
    EXPECT_FLOAT_EQ(dsp->takeOutputPeak(0), 0.8f);
    EXPECT_FLOAT_EQ(dsp->takeOutputPeak(1), 0.8f);
    // Taking a peak also resets it, so a second read without a new block gives zero.
    EXPECT_EQ(dsp->takeOutputPeak(0), 0.0f);

    // Each idle call counts up and nothing here resets the counter. At 101 the meters are taken as
    // unread, and the scan then leaves out frame 3 but still looks at frame 4.
    for (int i = 0; i < 101; ++i)
        dsp->idle();
    EXPECT_EQ(dsp->meterIdleCounter(), 101);
    out.process(*dsp, 64); // frame 3 is not looked at
    // Not exactly zero: each spike leaves about 0.8 * 0.0057 = 0.0045 in the blocker, which the
    // frames after it let out.
    EXPECT_LT(dsp->takeOutputPeak(0), 0.01f);
    spike = 4;
    out.process(*dsp, 64);
    EXPECT_NEAR(dsp->takeOutputPeak(0), 0.8f, 0.01f);
    // Marks the meters as read again, which brings back the full scan, so the spike on frame 3 is
    // found once more.
    dsp->resetMeterIdleCounter();
    spike = 3;
    out.process(*dsp, 64);
    EXPECT_NEAR(dsp->takeOutputPeak(0), 0.8f, 0.01f);
}

TEST(RootDsp, TimeInfoReachesEveryEngine)
{
    auto info = streamInfo(48000.0f, 512);
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    // The info is changed in place, and the engines take the values over when updateTimeInfo is
    // called. At 90 beats per minute that is 1.5 beats per second, spread over 48000 samples.
    info->setTempo(90.0);
    info->setSongPosition(4.0);
    info->setPlaying(true);
    dsp->updateTimeInfo(kivPlugin::IDSPInterface::kTransportStarted, 0.0);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(dsp->part(p).tempo(), 90.0) << p;
        EXPECT_DOUBLE_EQ(dsp->part(p).beatsPerSample(), 90.0 / 60.0 / 48000.0) << p;
    }
    EXPECT_EQ(dsp->master().tempo(), 90.0);
}

class CountingObserver : public kzObserver {
public:
    void notify(kzDSP*, int, int, float, void*, int) override { }
    // Counts the calls so the test can match one flush to each idle.
    void flushPending() override { ++flushes; }
    int flushes = 0;
};

TEST(RootDsp, IdleCountsMeterTicksAndFlushesTheObserver)
{
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, nullptr));
    auto* observer = new CountingObserver;
    ASSERT_TRUE(dsp->installObserver(observer));
    // Read before the idle calls and compared with at-least below, since the tick may stand still
    // but must not go back.
    const std::uint32_t ticks = dsp->content().tick();
    dsp->idle();
    dsp->idle();
    EXPECT_EQ(dsp->meterIdleCounter(), 2);
    EXPECT_EQ(observer->flushes, 2);
    EXPECT_GE(dsp->content().tick(), ticks);
}

} // namespace
