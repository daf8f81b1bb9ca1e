/*
 * Plays the demo content's sine keys patch through the root DSP's own part engines and checks what
 * comes out: level, active voices and heap allocations. DemoDsp prepares the DSP and loads the
 * patch, the tests send raw MIDI bytes or set rows, and Output renders the blocks to be measured.
 * Notes count as voices as soon as they are sent, while silencing is checked after the next
 * process call.
 */
#include "RootDspRig.h"

#include "engine/part/KZStrata.h"
#include "support/RootDspContent.h"
#include "tools/common/AllocationCounter.h"
#include "tools/common/AudioMeasures.h"
#include "tools/common/DemoContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace roottest;

constexpr int kBlock = 512;

// A channel of zeros gives minus infinity, which the silence check before the first note compares
// against exactly.
double rmsDecibels(const std::vector<float>& channel)
{
    return ormel2test::toDecibels(ormel2test::measureChannel(channel.data(), channel.size(), 1, 0).rms);
}

struct DemoDsp {
    DemoDsp()
        : info(streamInfo(48000.0f, kBlock))
        , dsp(new gdl_DSP(nullptr, info.get()))
    {
        dsp->setStreamInfo(info.get());
        EXPECT_TRUE(ormel2test::openDemoContent(*dsp));
        EXPECT_TRUE(ormel2test::loadDemoPatch(*dsp, 0, ormel2test::kDemoSineKeys));
    }

    void send(int status, int d1, int d2)
    {
        const MidiMessage m{
            static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1), static_cast<std::uint8_t>(d2), 0};
        dsp->midiEvent(&m);
    }

    // Declared before dsp, so it is built first and destroyed last: the DSP keeps this raw
    // pointer.
    std::unique_ptr<kzStreamInfo> info;
    DspPtr<gdl_DSP> dsp;
};

TEST(RootDspRender, ANoteOfPartARendersAndAllSoundOffSilencesIt)
{
    for (const bool byMask : {false, true}) {
        SCOPED_TRACE(byMask ? "all-sound-off requested" : "controller 120");
        DemoDsp demo;
        gdl_DSP& dsp = *demo.dsp;
        Output out(kBlock);
        out.process(dsp, kBlock);
        EXPECT_EQ(rmsDecibels(out.left), -INFINITY);

        demo.send(0x90, 60, 100);
        EXPECT_GT(dsp.part(0).activeVoiceCount(), 0);
        std::vector<float> left, right;
        // Eight blocks are 4096 frames, about 85 ms at 48 kHz, so the level is not taken from the
        // attack alone.
        for (int block = 0; block < 8; ++block) {
            out.process(dsp, kBlock);
            left.insert(left.end(), out.left.begin(), out.left.end());
            right.insert(right.end(), out.right.begin(), out.right.end());
        }
        EXPECT_GT(rmsDecibels(left), -40.0);
        EXPECT_GT(rmsDecibels(right), -40.0);
        EXPECT_GT(dsp.takeOutputPeak(0), 0.0f);

        if (byMask)
            dsp.requestAllSoundOff(0);
        else
            demo.send(0xB0, 120, 0);
        out.process(dsp, kBlock);
        EXPECT_EQ(dsp.part(0).activeVoiceCount(), 0);
        // What follows is the DC blocker's state running out.
        out.process(dsp, kBlock);
        EXPECT_LT(rmsDecibels(out.left), -50.0);
        EXPECT_LT(std::fabs(dsp.dcState(0)), 1e-3f);
    }
}

TEST(RootDspRender, NotesOnAnotherChannelOrOutsideTheRangeStaySilent)
{
    DemoDsp demo;
    gdl_DSP& dsp = *demo.dsp;
    demo.send(0x91, 60, 100);
    // Moves key 60 just below part A's range while 61 is its lowest key, so the two notes below
    // test both sides of the limit.
    dsp.setKeyRange(0, 61, 127);
    demo.send(0x90, 60, 100);
    EXPECT_EQ(dsp.part(0).activeVoiceCount(), 0);
    demo.send(0x90, 61, 100);
    EXPECT_GT(dsp.part(0).activeVoiceCount(), 0);
}

TEST(RootDspRender, ProcessAllocatesNothing)
{
    if (!ormel2test::allocationCountingInstalled())
        GTEST_SKIP() << "no counting operator new in this build";
    DemoDsp demo;
    gdl_DSP& dsp = *demo.dsp;
    // Allocated before counting starts, with 2048 frames of room for the 1553 rendered in one call
    // below.
    Output out(4 * kBlock);
    out.process(dsp, kBlock); // first use of every buffer
    ormel2test::AllocationScope scope;
    for (int key = 48; key < 64; ++key)
        demo.send(0x90, key, 100);
    demo.send(0xB0, 64, 127);
    dsp.requestAllSoundOff(1);
    // Rows the host sets on the audio thread: their effects, and a load it queues.
    using Table = gdl_ParameterTable;
    dsp.setParameter(Table::playRow(0, Table::kMwDest), 0.5f);
    dsp.setParameter(Table::playRow(0, Table::kKnob1), 0.25f);
    dsp.setParameter(Table::kMasterLevel, 0.6f);
    dsp.setParameter(Table::kPatch + 1, 0.5f);
    dsp.setParameter(Table::playRow(1, Table::kArpMode), 0.5f); // loads a phrase: queued too
    // Controllers 101 and 100 at zero select registered parameter 0, pitch bend range, and the
    // data entry after them sets 24 semitones.
    for (const int d1 : {101, 100})
        demo.send(0xB0, d1, 0);
    demo.send(0xB0, 6, 24);
    // 1553 frames exceed the prepared 512, giving three full pieces and one of 17.
    out.process(dsp, 3 * kBlock + 17); // in pieces
    dsp.updateTimeInfo(kivPlugin::IDSPInterface::kTempoChanged, 0.0);
    demo.send(0xB0, 123, 0);
    out.process(dsp, kBlock);
    EXPECT_EQ(scope.count(), 0);
}

} // namespace
