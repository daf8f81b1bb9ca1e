#include "PartRig.h"

#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace parttest;

// A sounding voice of element 1 on a looped sample; the voice's state is
// read after each render call.
struct VoiceRig {
    explicit VoiceRig(Bytes block, int rootKey = 60)
        : rig(48000.0f)
    {
        item = rig.add(std::move(block), zoneFor(1, rootKey, 4000));
        rig.open();
        rig.sampleElement(1, item);
    }
    static Bytes constant() { return ormel2test::sampleFloatItem(std::vector<float>(4000, 0.5f), 1, 48000); }
    int start(int key = 60)
    {
        rig.noteOn(key, 127);
        EXPECT_EQ(rig.part->activeVoiceCount(), 1);
        return 0;
    }
    KZStrataVoice& voice() { return rig.part->voice(rig.part->activeEntry(0).voice); }
    void ticks(int n) { rig.render(32 * n, 32); }
    // Modulation slot k: source, destination, depth (-1..1 as the slot shows it).
    void slot(int k, int source, int destination, float depthValue)
    {
        const int base = KZStrataElement::kFirstSlotParameter + 5 * k;
        rig.set(1, base, choice(source, 72));
        rig.set(1, base + 3, choice(destination, 16));
        rig.set(1, base + 4, depthValue);
    }

    PartRig rig;
    int item = 0;
};

TEST(StrataVoice, APitchSlotMovesTheNoteAndALaterSlotEditReachesTheVoice)
{
    // 480 Hz at 48 kHz: exactly 100 frames per cycle.
    VoiceRig v(ormel2test::sampleFloatItem(sine(480.0, 48000.0, 4000), 1, 48000));
    v.start();
    auto pitch = [&v] {
        const std::vector<float> out = v.rig.render(16384);
        return ormel2test::dominantFrequency(out.data() + 2 * 4096, 12288, 2, 0, 48000.0, 100.0, 5000.0);
    };
    EXPECT_NEAR(pitch(), 480.0, 0.05);
    // "Constant" to pitch at depth 1: one octave up.
    v.slot(0, kModSourceConstant, kModDestinationPitch, 1.0f);
    EXPECT_NEAR(pitch(), 960.0, 0.1);
    EXPECT_EQ(v.voice().slotsInUse, 1);
    v.slot(0, kModSourceNone, kModDestinationPitch, 1.0f);
    EXPECT_NEAR(pitch(), 480.0, 0.05);
}

TEST(StrataVoice, PartLfoReachesTheVoiceThroughTheControlStream)
{
    VoiceRig v(VoiceRig::constant());
    v.rig.set(0, 85, choice(kLfoWaveConstant, 16));
    v.rig.set(0, 89, choice(kLfoWaveOff, 16));
    v.slot(0, kModSourceLfo1, kModDestinationAmplitude, 0.0f); // the slot only reads it
    v.start();
    v.ticks(4);
    EXPECT_EQ(v.voice().lfo1, 1.0f);
    EXPECT_EQ(v.voice().lfo2, 0.0f);
}

// "LFO3 Delay" 0.25 is 0.25 s: 12000 samples, 375 control ticks at 48 kHz.
// The output is 0 for those ticks from note-on, then the sine runs from its
// start phase; an edit later in the note does not start the delay again.
TEST(StrataVoice, LfoThreeWaitsItsDelayOnceFromNoteOn)
{
    VoiceRig v(VoiceRig::constant());
    v.rig.set(1, 85, choice(kLfoWaveSine, 16));
    v.rig.set(1, 86, choice(1, 5)); // sync on the first note: phase from "Phase"
    v.rig.set(1, 88, 0.0f);
    v.rig.set(1, 150, 0.0f); // depth 1
    v.rig.set(1, 151, 0.25f);
    v.slot(0, kModSourceLfo3, kModDestinationAmplitude, 0.0f); // the slot only reads it
    v.start();
    int firstMoving = -1;
    for (int tick = 0; tick < 400 && firstMoving < 0; ++tick) {
        v.ticks(1);
        if (v.voice().lfo3 != 0.0f)
            firstMoving = tick;
    }
    EXPECT_EQ(firstMoving, 375);
    // At about 11 Hz ("Rate" 0.75) the sine keeps rising.
    float last = v.voice().lfo3;
    for (int tick = 0; tick < 10; ++tick) {
        v.ticks(1);
        EXPECT_GT(v.voice().lfo3, last) << tick;
        last = v.voice().lfo3;
    }
    v.rig.set(1, 140, 0.3f);
    for (int tick = 0; tick < 10; ++tick) {
        v.ticks(1);
        EXPECT_NE(v.voice().lfo3, 0.0f) << "after the edit, tick " << tick;
    }
}

TEST(StrataVoice, AnElementEditGlidesTheCutoffOverAHundredTicks)
{
    VoiceRig v(VoiceRig::constant());
    v.rig.set(1, 106, 0.5f);
    v.start();
    v.ticks(2);
    const float from = v.voice().cutoffBase;
    v.rig.set(1, 106, 0.8f);
    const float to = v.rig.part->element(1).values().cutoff;
    v.ticks(1);
    EXPECT_NEAR(v.voice().cutoffBase, from + (to - from) * 0.03f, 1e-4f);
    v.ticks(99);
    EXPECT_NEAR((v.voice().cutoffBase - from) / (to - from), 1.0 - std::pow(0.97, 100), 1e-3);
    EXPECT_EQ(v.voice().smoothing, 0);
    const float stopped = v.voice().cutoffBase;
    v.ticks(10);
    EXPECT_EQ(v.voice().cutoffBase, stopped);
}

TEST(StrataVoice, SustainAndFadeDecideWhenTheVoiceCountsAsReleased)
{
    struct Case {
        const char* name;
        float sustain;
        float fade;
        int releaseState; // after the decay has begun
        bool ends; // within a second, key held
    };
    const Case cases[] = {
        {"sustain held", 0.5f, 0.5f, kVoicePlaying, false},
        {"no sustain, no fade", 0.0f, 0.5f, kVoiceReleased, true},
        {"fading down", 0.5f, 0.1f, kVoiceReleased, true}, // 50 ms
        {"fading up", 0.0f, 0.7f, kVoicePlaying, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceRig v(VoiceRig::constant());
        v.rig.set(1, 127, 0.1f); // decay 40 ms
        v.rig.set(1, 128, c.sustain);
        v.rig.set(1, 129, c.fade);
        v.start();
        v.ticks(200);
        if (v.rig.part->activeVoiceCount() == 1)
            EXPECT_EQ(v.voice().releaseState, c.releaseState);
        else
            EXPECT_TRUE(c.ends);
        v.rig.render(48000);
        EXPECT_EQ(v.rig.part->activeVoiceCount(), c.ends ? 0 : 1);
    }
}

TEST(StrataVoice, ANoteOffAboveTheUndampedKeyLetsTheDecayRingOn)
{
    for (const bool damped : {true, false}) {
        SCOPED_TRACE(damped ? "damped" : "undamped");
        VoiceRig v(VoiceRig::constant());
        v.rig.set(1, 127, 1.0f); // decay 32 s
        v.rig.set(1, 128, 0.0f); // no sustain
        v.rig.set(1, 130, 0.0f); // release at once
        v.rig.set(1, 148, damped ? 1.0f : choice(50, 129)); // keys from 50 up ring on
        v.start(60);
        v.ticks(10);
        const float before = v.voice().ampEnv.coefficient;
        v.rig.noteOff(60);
        v.ticks(10);
        if (damped) {
            EXPECT_EQ(v.rig.part->activeVoiceCount(), 0);
        } else {
            ASSERT_EQ(v.rig.part->activeVoiceCount(), 1);
            EXPECT_EQ(v.voice().ampEnv.coefficient, before);
        }
    }
}

TEST(StrataVoice, NoteOnClickStartsAtThePeak)
{
    VoiceRig v(VoiceRig::constant());
    v.rig.set(1, 125, 1.0f); // click amount 1, attack 0
    v.start();
    const KZStrataVoice& voice = v.voice();
    // Straight past the decay (sustain 0.99) to the sustain.
    EXPECT_FLOAT_EQ(voice.ampEnv.value, 0.99f * voice.ampEnv.peak);
    EXPECT_EQ(voice.ampEnv.nextStage, 3);
    // q = level * peak * 8000 * 0.0005, centred
    const float q = voice.level * voice.ampEnv.peak * 8000.0f * 0.0005f;
    EXPECT_NEAR(voice.gainLeft + voice.gainRight, q, 1e-4f * q);
}

} // namespace

namespace {

// A voice that turns out not finite after its data was loaded (the load
// repairs stored floats, so the test damages them where they lie) is ended
// at its next control update with its filter cleared; the part plays the
// next note normally.
TEST(StrataVoice, AVoiceWhoseOutputIsNotFiniteEndsWithItsFilterCleared)
{
    const std::vector<float> wave = sine(480.0, 48000.0, 4000);
    VoiceRig v(ormel2test::sampleFloatItem(wave, 1, 48000));
    v.rig.set(1, 103, choice(kFilterLow12, 16));
    std::uint8_t* data = v.rig.content.getSample(kStrataSampleBank, kSampleBank, 1);
    ASSERT_NE(data, nullptr);
    const float nan = std::nanf("");
    for (std::size_t i = 0; i < wave.size(); ++i)
        std::memcpy(data + 16 + 4 * i, &nan, sizeof nan);

    v.start();
    const int index = v.rig.part->activeEntry(0).voice;
    const std::vector<float> first = v.rig.render(64, 64);
    EXPECT_EQ(v.rig.part->activeVoiceCount(), 0);
    const KZStrataVoice& ended = v.rig.part->voice(index);
    EXPECT_LT(ended.filterLevel(), 1e-6f); // cleared; the denormal offset comes back
    EXPECT_EQ(ended.releaseState, kVoiceMuted);
    for (std::size_t i = 2 * KZStrataVoice::kControlPeriod; i < first.size(); ++i)
        EXPECT_EQ(first[i], 0.0f) << i;

    for (std::size_t i = 0; i < wave.size(); ++i)
        std::memcpy(data + 16 + 4 * i, &wave[i], sizeof(float));
    v.start();
    const std::vector<float> out = v.rig.render(8192);
    for (float x : out)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_GT(ormel2test::measureChannel(out.data() + 4096, 4096, 2, 0).rms, 0.01);
}

} // namespace
