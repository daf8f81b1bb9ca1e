// Grain Delay: grain pitch, grain length (with the key), the guard that keeps
// fast grains behind the write index, and the texts.
#include "DelayRig.h"

#include "fx/delay/FX_GrainDel.h"
#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace delaytest;
using ormel2test::dominantFrequency;

TEST(FxGrainDel, PitchSetsTheGrainSpeed)
{
    // Speed 4 v - 2 of the recording: 0.75 plays at pitch, 1 an octave up,
    // 0.625 an octave down. Every 20 ms grain starts at the same delay, so a
    // sine of f comes out as lines at f + k * 50 Hz around the shifted pitch:
    // at 400 Hz one of them is the octave.
    struct Case {
        float pitch;
        double hertz;
    };
    const Case cases[] = {{0.75f, 400.0}, {1.0f, 800.0}, {0.625f, 200.0}};
    for (const Case& c : cases) {
        Rig rig(kFxTypeGrainDel,
            {{FX_GrainDel::kMix, 1.0f}, {FX_GrainDel::kFeedback, 0.0f}, {FX_GrainDel::kPitch, c.pitch}});
        const std::vector<float> out = rig.render(sine(3 * 44100, 400.0));
        const std::vector<float> late = channelSlice(out, 0, 44100, 3 * 44100);
        EXPECT_NEAR(dominantFrequency(late.data(), late.size(), 1, 0, kRate), c.hertz, c.hertz * 0.005) << c.pitch;
    }
}

// The frequency at which the right channel's level rises and falls when
// grains alternate between hard right and hard left (Pan Mod 0): one cycle
// per two grains.
double panCycleHertz(Rig& rig)
{
    const std::vector<float> out = rig.render(sine(3 * 44100, 2000.0));
    std::vector<float> power;
    for (std::size_t i = 44100; i < 3 * 44100; ++i)
        power.push_back(at(out, i, 1) * at(out, i, 1));
    return dominantFrequency(power.data(), power.size(), 1, 0, kRate, 5.0, 1000.0);
}

TEST(FxGrainDel, GrainLengthFollowsGrainOrTheHeldKey)
{
    const std::initializer_list<std::pair<int, float>> alternatingPan = {
        {FX_GrainDel::kMix, 1.0f}, {FX_GrainDel::kFeedback, 0.0f}, {FX_GrainDel::kPanMod, 0.0f}};
    {
        // 2 * 100^0.5 = 20 ms grains.
        Rig rig(kFxTypeGrainDel, alternatingPan);
        EXPECT_NEAR(panCycleHertz(rig), 25.0, 0.25);
    }
    {
        // Grain 0 without a key input: 2 ms.
        Rig rig(kFxTypeGrainDel, alternatingPan);
        rig.fx->setParameter(FX_GrainDel::kGrain, 0.0f);
        EXPECT_EQ(rig.text(FX_GrainDel::kGrain), "2.0 ms");
        EXPECT_NEAR(panCycleHertz(rig), 250.0, 2.5);
    }
    {
        // With a key input and a key of 110 Hz held: one period per grain.
        Rig rig(kFxTypeGrainDel, alternatingPan, kRate, true);
        rig.key[0] = std::log(110.0f * 0.061156098f);
        rig.fx->setParameter(FX_GrainDel::kGrain, 0.0f);
        EXPECT_EQ(rig.text(FX_GrainDel::kGrain), "Keytrack");
        EXPECT_NEAR(panCycleHertz(rig), 55.0, 0.55);
    }
}

TEST(FxGrainDel, FastGrainsStayBehindTheWriteIndex)
{
    // An octave up at the shortest delay (1 ms): each grain closes in on the
    // write index by a frame per frame. Three seconds of 1000 Hz, then 440 Hz:
    // a grain that overtook the write index would read the line from three
    // seconds before, and the 1000 Hz octave (2000 Hz) would sound in the 880.
    Rig rig(kFxTypeGrainDel,
        {{FX_GrainDel::kMix, 1.0f}, {FX_GrainDel::kFeedback, 0.0f}, {FX_GrainDel::kDelay, 0.0f},
            {FX_GrainDel::kPitch, 1.0f}});
    const std::size_t first = 3 * 44100 + 4410;
    std::vector<float> input = sine(first, 1000.0);
    const std::vector<float> then = sine(44100, 440.0);
    input.insert(input.end(), then.begin(), then.end());
    const std::vector<float> out = rig.render(input);
    const std::vector<float> late = channelSlice(out, 0, first + 8820, first + 44100);
    const std::vector<double> spectrum = ormel2test::averagedSpectrum(late.data(), late.size(), 1, 0, 4096);
    const double octave = ormel2test::spectrumBandLevel(spectrum, kRate, 860.0, 900.0);
    const double stale = ormel2test::spectrumBandLevel(spectrum, kRate, 1950.0, 2050.0);
    EXPECT_LT(stale - octave, -40.0) << "octave " << octave << " dB, stale " << stale << " dB";
}

TEST(FxGrainDel, Texts)
{
    Rig rig(kFxTypeGrainDel);
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {FX_GrainDel::kPitch, 0.75f, "+100.0 %"},
        {FX_GrainDel::kPitch, 0.5f, "0.0 %"},
        {FX_GrainDel::kPitch, 0.0f, "-200.0 %"},
        {FX_GrainDel::kPitchMod1, 0.4f, "Alt 4.0%"},
        {FX_GrainDel::kPitchMod1, 1.0f, "Rnd 100.0%"},
        {FX_GrainDel::kPitchMod2, 0.0f, "Env 100.0%"},
        {FX_GrainDel::kPitchMod2, 0.5f, "LFO 0.0%"},
        {FX_GrainDel::kDelayMod, 1.0f, "Rnd 499.0ms"},
        {FX_GrainDel::kPanMod, 0.0f, "Alt 100.0%"},
        {FX_GrainDel::kGrain, 0.5f, "20.0 ms"},
        {FX_GrainDel::kGrain, 1.0f, "200.0 ms"},
        {FX_GrainDel::kDelay, 0.5f, "251 ms"},
        {FX_GrainDel::kModRate, 0.5f, "1.00 s"},
    };
    for (const Case& c : cases) {
        rig.fx->setParameter(c.index, c.value);
        EXPECT_EQ(rig.text(c.index), c.text) << c.index << " " << c.value;
    }
    rig.fx->setParameter(FX_GrainDel::kSync, 1.0f);
    EXPECT_EQ(rig.text(FX_GrainDel::kDelay), "1/4");
    const char* const names[] = {
        "Mix", "Sync", "Delay", "Feedback", "Grain", "Pitch", "Pit Mod1", "Pit Mod2", "PM2 Rate", "Del Mod", "Pan Mod"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(rig.name(i), names[i]);
}

} // namespace
