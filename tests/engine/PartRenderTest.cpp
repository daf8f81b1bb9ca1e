#include "ElementRig.h"
#include "PartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace parttest;
using elementtest::RecordingEffect;
using elementtest::ScopedEffectClass;

// A part playing a constant (0.5) sample through element 2 with the filter
// off; element 1 stays free for effects.
struct DcPart {
    explicit DcPart(int maximumBlock = 1024)
        : rig(48000.0f, maximumBlock)
    {
        const std::vector<float> frames(4000, 0.5f);
        item = rig.add(ormel2test::sampleFloatItem(frames, 1, 48000), zoneFor(1, 60, 4000));
        rig.open();
        rig.sampleElement(2, item);
        rig.set(1, 0, 1.0f); // element 1 silent until a test makes it an effect
        rig.part->setElementCount(2);
    }
    // A sounding voice, settled so that its gains stand still.
    void start()
    {
        rig.noteOn(60, 127);
        ASSERT_EQ(rig.part->activeVoiceCount(), 1);
        rig.render(512);
    }
    // Left and right output divided by the work buffer, for one block.
    std::pair<float, float> outputGain(int frames = 64)
    {
        const std::vector<float> out = rig.render(frames, frames);
        const float* work = rig.work();
        return {out[2 * static_cast<std::size_t>(frames) - 2] / work[2 * frames - 2],
            out[2 * static_cast<std::size_t>(frames) - 1] / work[2 * frames - 1]};
    }
    // The effect of element n as a recording effect (type 10, "Delay").
    RecordingEffect* effectElement(KZStrata& engine, int n, int auxMode = 0)
    {
        engine.setParameter(n, 1, choice(kStrataElementEffect, 16));
        engine.setParameter(n, 0, 0.0f);
        engine.setParameter(n, 20, choice(auxMode, 16));
        engine.setParameter(n, 19, choice(kFxTypeDelay, 129));
        return dynamic_cast<RecordingEffect*>(engine.element(n).effect());
    }

    ScopedEffectClass effects{kFxTypeDelay};
    PartRig rig;
    int item = 0;
};

TEST(StrataPartRender, PanLawGivesEachSideItsShareOfThePartGain)
{
    struct Case {
        float pan;
        float left;
        float right;
    };
    for (const Case& c : {Case{0.5f, 0.7075f, 0.7075f}, Case{0.0f, 1.0f, 0.0f}, Case{1.0f, 0.0f, 1.0f},
             Case{0.25f, 0.75f + 0.83f * 0.1875f, 0.25f + 0.83f * 0.1875f}}) {
        SCOPED_TRACE(c.pan);
        DcPart dc;
        dc.rig.set(0, 60, c.pan);
        dc.rig.set(0, 59, 0.5f);
        dc.rig.set(0, 67, 1.0f);
        dc.rig.content.masterGain().store(0.8f);
        dc.start();
        // g = master gain * 8 P59^2 P67^2
        const float g = 0.8f * 8.0f * 0.25f;
        const auto [left, right] = dc.outputGain();
        EXPECT_NEAR(left, c.left * g, 1e-5f);
        EXPECT_NEAR(right, c.right * g, 1e-5f);
    }
}

TEST(StrataPartRender, AnIdlePartWritesNothingAndThenSkipsItsCalls)
{
    DcPart dc;
    std::vector<float> left(64, 0.25f);
    std::vector<float> right(64, 0.25f);
    float* outputs[2] = {left.data(), right.data()};
    const std::uint8_t* used = dc.rig.content.mixScratch();
    EXPECT_TRUE(dc.rig.part->render(outputs, 64, 0.0, 0));
    EXPECT_TRUE(dc.rig.part->idle());
    EXPECT_TRUE(dc.rig.part->render(outputs, 64, 0.0, 0));
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return x == 0.25f; }));
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float x) { return x == 0.25f; }));
    EXPECT_EQ(used[0] + used[1], 0);

    // A voice wakes it; once the voice has ended it goes idle again.
    dc.rig.set(2, 130, 0.0f); // release 0
    dc.rig.noteOn(60, 127);
    ASSERT_EQ(dc.rig.part->activeVoiceCount(), 1);
    EXPECT_FALSE(dc.rig.part->render(outputs, 64, 0.0, 0));
    EXPECT_EQ(used[0] + used[1], 2);
    dc.rig.noteOff(60);
    dc.rig.render(256);
    EXPECT_EQ(dc.rig.part->activeVoiceCount(), 0);
    dc.rig.render(64);
    EXPECT_TRUE(dc.rig.part->idle());
}

TEST(StrataPartRender, BeforeTheSampleRateNothingRenders)
{
    KZStrataContent content;
    KZStrata part(&content, nullptr);
    float left[16] = {};
    float right[16] = {};
    float* outputs[2] = {left, right};
    EXPECT_FALSE(part.prepared());
    EXPECT_TRUE(part.render(outputs, 16, 0.0, 0));
    EXPECT_FALSE(part.mixMaster(outputs, 16, 0.0, 0));
    const MidiMessage note{MidiMessage::NoteOn, 60, 100, 0};
    part.midiInput(&note);
    EXPECT_EQ(part.activeVoiceCount(), 0);
    // A rate without mix buffers leaves it silent as well.
    part.setSampleRate(48000.0f, 256);
    EXPECT_FALSE(part.prepared());
    EXPECT_TRUE(part.render(outputs, 16, 0.0, 0));
}

TEST(StrataPartRender, TheMasterSoundsNoNoteYetKeepsEveryElementNumber)
{
    KZStrataContent content;
    content.allocMixBuffers(256);
    KZStrata master(&content, nullptr, KZStrata::kMasterRole);
    master.setSampleRate(48000.0f, 256);
    ASSERT_TRUE(master.prepared());
    float left[64] = {};
    float right[64] = {};
    float* outputs[2] = {left, right};
    for (int key : {36, 60, 96}) {
        const MidiMessage note{MidiMessage::NoteOn, static_cast<std::uint8_t>(key), 127, 0};
        master.midiInput(&note);
    }
    EXPECT_EQ(master.activeVoiceCount(), 0);
    master.render(outputs, 64, 0.0, 0);
    master.mixMaster(outputs, 64, 0.0, 0);
    EXPECT_TRUE(std::all_of(left, left + 64, [](float x) { return x == 0.0f; }));
    // Every element number answers; the four effect slots stay apart.
    for (int n = 1; n <= KZStrata::kElementCount; ++n)
        EXPECT_EQ(
            master.getParameter(n, KZStrataElement::kMute), master.element(n).getParameter(KZStrataElement::kMute));
    for (int a = KZStrata::kFirstEffectSlot; a <= KZStrata::kElementCount; ++a)
        for (int b = a + 1; b <= KZStrata::kElementCount; ++b)
            EXPECT_NE(&master.element(a), &master.element(b));
}

TEST(StrataPartRender, DirectGainsRampOverAThousandFramesOrTheWholeLongerBlock)
{
    DcPart dc(2048);
    dc.start();
    const float before = dc.outputGain().first;
    const float level = dc.rig.part->levelGain();
    dc.rig.set(0, 67, 0.5f);
    const float after = before * dc.rig.part->levelGain() / level;
    // 64 frames: 1/1000 of the way per frame, going on in the next block.
    const std::vector<float> out = dc.rig.render(64, 64);
    const float* work = dc.rig.work();
    for (int i : {0, 31, 63})
        EXPECT_NEAR(
            out[2 * static_cast<std::size_t>(i)] / work[2 * i], before + (after - before) * 0.001f * (i + 1), 1e-5f);
    const std::vector<float> next = dc.rig.render(64, 64);
    EXPECT_NEAR(next[0] / dc.rig.work()[0], before + (after - before) * 0.001f * 65, 1e-4f);

    // 2048 frames: the ramp completes within the block.
    dc.rig.set(0, 67, 1.0f);
    const float target = before * dc.rig.part->levelGain() / level;
    const std::vector<float> whole = dc.rig.render(2048, 2048);
    EXPECT_NEAR(whole[2 * 2047] / dc.rig.work()[2 * 2047], target, 1e-4f * target);
    EXPECT_NEAR(dc.outputGain().first, target, 1e-5f);
}

TEST(StrataPartRender, OutputPairZeroReachesOnlyTheSendBuses)
{
    DcPart dc;
    dc.rig.set(0, 61, 0.0f); // no direct output
    dc.rig.set(0, 64, 1.0f); // send 2, level 1
    dc.start();
    std::vector<float> left(64, 0.0f);
    std::vector<float> right(64, 0.0f);
    float* outputs[2] = {left.data(), right.data()};
    EXPECT_FALSE(dc.rig.part->render(outputs, 64, 0.0, 0));
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return x == 0.0f; }));
    const float* bus = dc.rig.content.mixBuffer(2);
    EXPECT_GT(bus[2 * 10], 0.0f);
    EXPECT_NEAR(bus[2 * 10], dc.rig.work()[2 * 10] * 0.7075f * dc.rig.part->levelGain(), 1e-6f);
    EXPECT_EQ(dc.rig.content.mixBufferMarks()[2], 1);
}

TEST(StrataPartRender, EffectElementsProcessWhatIsAboveThemButTheFirstNever)
{
    DcPart dc;
    RecordingEffect* first = dc.effectElement(*dc.rig.part, 1);
    RecordingEffect* chain = dc.effectElement(*dc.rig.part, 3);
    ASSERT_TRUE(first && chain);
    dc.rig.part->setElementCount(3);
    dc.start();
    EXPECT_EQ(first->blocks, 0);
    EXPECT_GT(chain->blocks, 0);
    // The recording effect halves what reaches it.
    const float processed = dc.rig.render(64).back();
    dc.rig.set(3, 0, 1.0f);
    const int blocks = chain->blocks;
    const float plain = dc.rig.render(64).back();
    EXPECT_EQ(chain->blocks, blocks);
    EXPECT_NEAR(processed, 0.5f * plain, 1e-6f);
}

TEST(StrataPartRender, AuxModesTapTheChainAndStartItAfresh)
{
    // Element 3 at level 0.5 and centre pan taps half of the direct gain;
    // mode 2 then clears the chain, so only the tap remains.
    struct Case {
        int mode;
        float share; // of the untapped output
    };
    float untapped = 0.0f;
    for (const Case& c : {Case{0, 1.0f}, Case{1, 1.5f}, Case{2, 0.5f}}) {
        SCOPED_TRACE(c.mode);
        DcPart dc;
        dc.effectElement(*dc.rig.part, 3, c.mode);
        dc.rig.part->setElementCount(3);
        dc.start();
        const float out = dc.rig.render(64).back();
        if (c.mode == 0)
            untapped = out;
        EXPECT_NEAR(out, c.share * untapped, 1e-6f);
    }
}

TEST(StrataPartRender, MasterDropsABusWithoutEffectAndFeedsFx2IntoFx1)
{
    {
        DcPart dc;
        dc.rig.set(0, 63, 1.0f); // send 1 at full level
        dc.start();
        const float direct = dc.rig.render(64).back();
        EXPECT_EQ(dc.rig.content.mixBuffer(1)[2 * 10], 0.0f);
        dc.rig.set(0, 63, 0.0f);
        EXPECT_EQ(dc.rig.render(64).back(), direct);
    }
    DcPart dc;
    KZStrata& master = *dc.rig.master;
    for (int slot : {65, 67}) {
        ASSERT_TRUE(dc.effectElement(master, slot));
        master.setParameter(slot, 20, choice(1, 33)); // to output pair 1
        master.setParameter(slot, 139, 0.25f); // gain 4 * 0.25
        master.setParameter(slot, 140, 0.5f);
    }
    master.setParameter(67, 21, 0.25f); // FX2 into FX1: 4 * 0.25^2
    dc.rig.set(0, 61, 0.0f); // the part only through its sends
    dc.rig.set(0, 65, 1.0f); // send 3 (FX2) at full level
    dc.start();
    const std::vector<float> out = dc.rig.render(64, 64);
    // FX2 halves bus 3 and plays at (1 - 2 t) with centre pan; a quarter of
    // it goes through FX1, which halves it again.
    const float bus3 = 0.5f * dc.rig.work()[2 * 10] * 0.7075f * dc.rig.part->levelGain();
    const float expected = bus3 * 0.5f * 0.5f + 0.25f * bus3 * 0.5f * 0.5f;
    EXPECT_NEAR(out[2 * 10], expected, 1e-6f);
    EXPECT_NEAR(out[2 * 10 + 1], expected, 1e-6f);
    EXPECT_EQ(dc.rig.content.mixBufferMarks()[1] + dc.rig.content.mixBufferMarks()[3], 0);
}

TEST(StrataPartRender, LfoStreamStepsOncePer32FramesAndNotForShortBlocks)
{
    DcPart dc;
    dc.rig.set(0, 85, choice(kLfoWaveSawtooth, 16));
    dc.rig.set(0, 87, 1.0f); // 30 Hz
    dc.start();
    const float phase = dc.rig.part->partLfo(0).phase;
    dc.rig.render(15, 15);
    EXPECT_EQ(dc.rig.part->partLfo(0).phase, phase);
    dc.rig.render(64, 64);
    EXPECT_NEAR(dc.rig.part->partLfo(0).phase, std::fmod(phase + 2.0f * dc.rig.part->lfoStep(0), 1.0f), 1e-5f);
    // One pair per 32 frames, then the last pair once more.
    const float* stream = dc.rig.part->controlStream();
    EXPECT_EQ(stream[4], stream[2]);
    EXPECT_EQ(stream[5], stream[3]);
}

} // namespace

namespace {

TEST(StrataPartRender, KindsWithoutARendererPlaySilenceAndStillEnd)
{
    // A "Model" element: its voices have no renderer.
    PartRig rig;
    rig.open();
    rig.set(1, 1, choice(kStrataElementModel, 16));
    rig.set(1, 130, 0.0f); // release at once
    rig.noteOn(60, 100);
    ASSERT_EQ(rig.part->activeVoiceCount(), 1);
    EXPECT_EQ(rig.part->voice(rig.part->activeEntry(0).voice).renderMode(), kStrataElementModel + kVoiceKindOffset);
    const std::vector<float> out = rig.render(1024);
    // Nothing but the tiny offset that keeps the work buffer off denormals.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::fabs(x) < 1e-5f; }));
    EXPECT_EQ(rig.part->activeVoiceCount(), 1);
    rig.noteOff(60);
    rig.render(256);
    EXPECT_EQ(rig.part->activeVoiceCount(), 0);
}

} // namespace
