#include "RootDspRig.h"

#include "engine/content/KZStrataContent.h"
#include "engine/part/KZStrata.h"
#include "support/DebugCapture.h"
#include "support/HostileContent.h"
#include "support/RootDspContent.h"
#include "tools/common/AudioMeasures.h"
#include "tools/common/DemoContent.h"
#include "tools/common/MemoryStrataFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace roottest;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr float kPeakLimit = 4.0f;

// A root DSP with its own engines and the archive open, as a new instance
// opens it: part A gets its first patch.
struct Instance {
    explicit Instance(ormel2test::Bytes archive)
        : info(streamInfo(kRate, kBlock))
        , dsp(new gdl_DSP(nullptr, info.get()))
    {
        dsp->setStreamInfo(info.get());
        opened = dsp->content().open(new ormel2test::MemoryStrataFile(std::move(archive)));
        EXPECT_TRUE(opened);
        EXPECT_TRUE(dsp->buildContentLists());
        EXPECT_TRUE(ormel2test::settle(*dsp));
    }

    void send(int status, int d1, int d2)
    {
        const MidiMessage m{
            static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1), static_cast<std::uint8_t>(d2), 0};
        dsp->midiEvent(&m);
    }

    // Renders frames (whole blocks) through process; answers both channels
    // one after the other.
    std::vector<float> render(int frames)
    {
        std::vector<float> left, right;
        Output out(kBlock);
        for (int done = 0; done < frames; done += kBlock) {
            out.process(*dsp, kBlock);
            left.insert(left.end(), out.left.begin(), out.left.end());
            right.insert(right.end(), out.right.begin(), out.right.end());
        }
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    std::unique_ptr<kzStreamInfo> info;
    DspPtr<gdl_DSP> dsp;
    bool opened = false;
};

std::string patchName(const KZStrata& part)
{
    char name[32];
    part.getPatchText(0, name, sizeof name);
    return name;
}

// Every sample finite and below limit in magnitude.
::testing::AssertionResult finiteBelow(const std::vector<float>& samples, float limit)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!(std::fabs(samples[i]) < limit))
            return ::testing::AssertionFailure() << "sample " << i << " is " << samples[i];
    return ::testing::AssertionSuccess();
}

TEST(DamagedContent, APartAPatchWhoseUserBlockRunsPastItsEndIsRefusedAtInitialise)
{
    ormel2test::DebugCapture capture;
    Instance instance(ormel2test::cutUserBlockArchive());
    gdl_DSP& dsp = *instance.dsp;
    EXPECT_TRUE(capture.contains("Warning - patch data refused: user block past the end")) << capture.all();
    EXPECT_EQ(patchName(dsp.part(0)), "");
    // The instance plays on: the plain patch loads into part A.
    ASSERT_TRUE(ormel2test::loadDemoPatch(dsp, 0, 0));
    EXPECT_EQ(patchName(dsp.part(0)), "Plain");
}

// NaN, 1e30 and random 8-bit delta samples in three parts at once: what
// reaches the host is finite and stays far from the damaged levels, and the
// next note of the good patch sounds as it does in an instance that never
// saw them.
TEST(DamagedContent, CorruptSamplesStayOutOfTheOutputAndTheNextGoodNoteSounds)
{
    using namespace ormel2test;
    auto goodNote = [](Instance& instance) {
        EXPECT_TRUE(loadDemoPatch(*instance.dsp, 0, kGoodSinePatch));
        instance.send(0x90, 69, 100);
        const std::vector<float> out = instance.render(24576);
        instance.send(0x80, 69, 0);
        return out;
    };
    Instance clean(damagedSampleArchive());
    const std::vector<float> reference = goodNote(clean);
    const double referenceRms = measureChannel(reference.data() + 4096, 16384, 1, 0).rms;
    ASSERT_GT(toDecibels(referenceRms), -30.0);

    DebugCapture capture;
    Instance damaged(damagedSampleArchive());
    gdl_DSP& dsp = *damaged.dsp;
    for (int p = 0; p < 3; ++p) {
        dsp.setMidiChannel(p, p);
        ASSERT_TRUE(loadDemoPatch(dsp, p, kNanFloatsPatch + p));
    }
    for (int p = 0; p < 3; ++p)
        for (int key : {45, 69, 93})
            damaged.send(0x90 | p, key, 127);
    EXPECT_EQ(dsp.part(0).activeVoiceCount() + dsp.part(1).activeVoiceCount(), 6);
    EXPECT_EQ(dsp.part(2).activeVoiceCount(), 0) << "the random deltas are refused, so that keymap plays nothing";
    EXPECT_TRUE(finiteBelow(damaged.render(48000), kPeakLimit));
    for (int p = 0; p < 3; ++p)
        damaged.send(0xB0 | p, 123, 0);
    EXPECT_TRUE(finiteBelow(damaged.render(24576), kPeakLimit));
    EXPECT_TRUE(capture.contains("float values not numbers or beyond full scale repaired")) << capture.all();
    EXPECT_TRUE(capture.contains("its 8-bit deltas decode beyond twice full scale")) << capture.all();

    const std::vector<float> next = goodNote(damaged);
    const double rms = measureChannel(next.data() + 4096, 16384, 1, 0).rms;
    EXPECT_NEAR(toDecibels(rms), toDecibels(referenceRms), 0.5);
    const double f = dominantFrequency(next.data() + 4096, 16384, 1, 0, kRate, 100.0, 2000.0);
    EXPECT_NEAR(1200.0 * std::log2(f / 441.0), 0.0, 5.0) << f;
}

// A flipped bit in the stored offset of the sine "Sine Keys" plays moves
// its data onto other bytes of the bank (or out of it): whatever they read
// as, the output stays finite and near the levels samples can have.
TEST(DamagedContent, ABitFlippedInASampleOffsetPlaysSafely)
{
    for (int bit = 0; bit < 32; ++bit) {
        SCOPED_TRACE(bit);
        Instance instance(ormel2test::demoWithFlippedSampleOffset(bit));
        gdl_DSP& dsp = *instance.dsp;
        ASSERT_TRUE(ormel2test::loadDemoPatch(dsp, 0, ormel2test::kDemoSineKeys));
        for (int key : {33, 69, 105})
            instance.send(0x90, key, 127);
        EXPECT_TRUE(finiteBelow(instance.render(12288), kPeakLimit));
    }
}

// The last guard: samples that are not finite go out as 0, counted, and the
// DC blocker does not keep them. The count is logged at idle.
TEST(DamagedContent, OutputThatIsNotFiniteGoesOutAsSilenceAndIsCounted)
{
    auto info = streamInfo(kRate, kBlock);
    DspPtr<> dsp(new StandInDsp(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    dsp->signal = [](int frame) {
        if (frame == 100)
            return std::numeric_limits<float>::quiet_NaN();
        if (frame == 300)
            return std::numeric_limits<float>::infinity();
        return 0.25f;
    };
    Output out(kBlock);
    out.process(*dsp, kBlock);
    for (const std::vector<float>* channel : {&out.left, &out.right}) {
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_TRUE(std::isfinite((*channel)[static_cast<std::size_t>(i)])) << i;
            if (i >= 100) { // the blocker's state was NaN from here on
                ASSERT_EQ((*channel)[static_cast<std::size_t>(i)], 0.0f) << i;
            }
        }
    }
    EXPECT_NE(out.left[50], 0.0f);
    EXPECT_EQ(dsp->silencedOutputSamples(), 2u * (kBlock - 100));
    {
        ormel2test::DebugCapture capture;
        dsp->idle();
        EXPECT_TRUE(capture.contains("Warning - 824 output samples that were not numbers went out as silence"))
            << capture.all();
        capture.clear();
        dsp->idle();
        EXPECT_FALSE(capture.contains("output samples")) << "logged once";
    }

    dsp->signal = [](int) { return 0.25f; };
    out.process(*dsp, kBlock);
    EXPECT_EQ(dsp->silencedOutputSamples(), 2u * (kBlock - 100));
    // A fresh blocker: the step of 0.25 comes through at once.
    EXPECT_NEAR(out.left[0], 0.25f, 0.01f);
    EXPECT_TRUE(std::isfinite(dsp->dcState(0)));
}

} // namespace
