/*
 * Measures the analog element's voice by its rendered sound and by the render mode it picks. The
 * first test reads the impulse table directly; the others build a fresh SynthRig, set parameters,
 * start a note and only then render. The spectral tests render 8192 frames more than they measure
 * and skip those, so that the onset does not count, then compare power on and off the harmonics of
 * the key. The last two tests look at levels and at the chosen mode instead.
 */
#include "support/SynthVoiceRig.h"

#include "engine/voice/AnalogImpulseTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>

namespace {

using namespace synthtest;

// Steps of parameter 19, which choice(step, 8) turns into the stored value. Step 7, the stored
// 1.0, has no name here but appears in the render mode cases, where it plays the wavetable just as
// step 6 does.
enum AnalogWaveChoice : int {
    kSawSync = 0,
    kSquareSync = 1,
    kSquarePwm = 2,
    kSawPitch = 3,
    kSawUnison = 5,
    kWavetable = 6,
};

// The output is interleaved stereo, so skip counts frames and is doubled for the pointer, while
// the size is halved. Channel 0 is measured. Skip must not exceed the frames rendered, or the
// unsigned subtraction wraps.
std::vector<double> spectrumOf(const std::vector<float>& out, std::size_t skip, std::size_t segment)
{
    return ormel2test::averagedSpectrum(out.data() + 2 * skip, out.size() / 2 - skip, 2, 0, segment);
}

// Power of the spectrum within +-width Hz of f.
double bandPower(const std::vector<double>& spectrum, double rate, double f, double width)
{
    // The bins run from 0 to half the rate inclusive, so size - 1 is half the segment: 8193 bins
    // at 48 kHz are 48000 / 16384 = 2.93 Hz apart, and a width of 10 Hz gathers six or seven of
    // them.
    const double binHz = rate / (2.0 * static_cast<double>(spectrum.size() - 1));
    double power = 0.0;
    for (std::size_t i = 0; i < spectrum.size(); ++i)
        if (std::fabs(static_cast<double>(i) * binHz - f) <= width)
            power += spectrum[i];
    return power;
}

TEST(AnalogVoice, TheImpulseTableIsABandLimitedUnitStepInEveryPhase)
{
    const float* t = kAnalogImpulseTable;
    for (int phase = 0; phase < kAnalogImpulsePhases; ++phase) {
        // One phase is every kAnalogImpulsePhases-th entry. Its taps must sum to 1, so that a step
        // reaches the same final height wherever it falls between two output samples.
        double sum = 0.0;
        for (int j = 0; j < kAnalogImpulseTaps; ++j)
            sum += t[kAnalogImpulsePhases * j + phase];
        EXPECT_NEAR(sum, 1.0, 1e-5) << "phase " << phase;
    }
    EXPECT_LT(std::fabs(t[0]), 1e-4) << "it starts at 0";
    EXPECT_EQ(t[kAnalogImpulseTableSize - 1], 0.0f) << "guard value";
    const auto [low, high] = std::minmax_element(t, t + kAnalogImpulseTableSize);
    // Neighbouring entries are one phase apart, so dividing the index by the phase count gives the
    // position in output samples.
    const double peakAt = static_cast<double>(high - t) / kAnalogImpulsePhases;
    EXPECT_NEAR(peakAt, 3.1, 0.3);
    EXPECT_NEAR(*high, 0.8, 0.07);
    EXPECT_NEAR(*low, -0.42, 0.05);
    // The tail has to have died away by tap 28; otherwise cutting the impulse off at the table's
    // end would itself leave a small step.
    for (int i = 28 * kAnalogImpulsePhases; i < kAnalogImpulseTableSize; ++i)
        ASSERT_LT(std::fabs(t[i]), 1e-4) << "tap " << i / kAnalogImpulsePhases;

    // Its response, from the 64-times oversampled impulse: flat through the
    // audio band, and far down where it would alias.
    auto response = [t](double fraction) { // of the output rate
        std::complex<double> sum = 0.0;
        for (int i = 0; i < kAnalogImpulseTableSize; ++i)
            sum += static_cast<double>(t[i]) *
                std::polar(1.0, -2.0 * 3.14159265358979 * fraction * i / kAnalogImpulsePhases);
        // Each phase sums to 1, so the whole table sums to the phase count. Dividing by it puts
        // the response at frequency 0 at 0 dB.
        return 20.0 * std::log10(std::abs(sum) / kAnalogImpulsePhases);
    };
    // At 48 kHz these two fractions are 4.8 and 16.8 kHz. The lowest stopband point, 0.56, is
    // 26.88 kHz and would fold back to 21.12 kHz.
    EXPECT_NEAR(response(0.1), 0.0, 0.05);
    EXPECT_NEAR(response(0.35), 0.0, 0.2);
    for (double f : {0.56, 0.6, 0.8, 1.0, 1.5})
        EXPECT_LT(response(f), -70.0) << f;
}

// A saw at key 100 has harmonics well past half the rate: everything the
// voice makes off its harmonics is aliasing.
TEST(AnalogVoice, TheSawOfAHighNoteKeepsItsAliasesFiftyDecibelsDown)
{
    // In standard tuning key 100 is about 2637 Hz, so at 44.1 kHz only eight harmonics fit below
    // 22050 Hz. The ninth, near 23.7 kHz, would fold to about 20.4 kHz, between the true
    // harmonics. Parameter 19 is not set, so the element's default wave has to be the saw.
    const float rate = 44100.0f;
    SynthRig rig(rate, kStrataElementAnalog);
    rig.noteOn(100);
    const std::vector<float> out = rig.render(8192 + 65536);
    const HarmonicSplit split = splitHarmonics(spectrumOf(out, 8192, 16384), rate, keyHz(100), 40.0);
    EXPECT_LT(split.otherDecibels(), -50.0);
}

TEST(AnalogVoice, ThePulseAtHalfWidthIsASquareWithoutEvenHarmonics)
{
    const float rate = 48000.0f;
    SynthRig rig(rate, kStrataElementAnalog);
    rig.set(19, choice(kSquarePwm, 8));
    rig.noteOn(60);
    const std::vector<float> out = rig.render(8192 + 65536);
    const std::vector<double> spectrum = spectrumOf(out, 8192, 16384);
    const double f = keyHz(60);
    const double first = bandPower(spectrum, rate, f, 10.0);
    // These are ratios of power, so 10 * log10 is compared with 20 * log10 of an amplitude ratio.
    // The third harmonic of a square has a third of the first one's amplitude, which is -9.54 dB.
    EXPECT_NEAR(10.0 * std::log10(bandPower(spectrum, rate, 3 * f, 10.0) / first), 20.0 * std::log10(1.0 / 3), 0.5);
    for (int h = 2; h <= 10; h += 2)
        EXPECT_LT(10.0 * std::log10(bandPower(spectrum, rate, h * f, 10.0) / first), -40.0) << "harmonic " << h;
}

TEST(AnalogVoice, SyncAndUnisonKeepTheMasterPitch)
{
    const float rate = 48000.0f;
    struct Case {
        const char* name;
        int wave;
        float shape;
        double limit; // dB off the master's harmonics
    };
    // An oscillator restarted once per master period repeats at the master's pitch whatever its
    // own ratio, so even at 10.6 its partials must lie on multiples of keyHz(57). The higher ratio
    // is allowed 10 dB more off the harmonics.
    const Case cases[] = {
        {"synced saw, ratio 1", kSawSync, 0.0f, -50.0},
        {"synced saw, ratio 10.6", kSawSync, 0.8f, -40.0},
        {"synced square, ratio 10.6", kSquareSync, 0.8f, -40.0},
        {"unison without detune", kSawUnison, 0.0f, -50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SynthRig rig(rate, kStrataElementAnalog);
        rig.set(19, choice(c.wave, 8));
        rig.set(kParamWave, c.shape);
        rig.noteOn(57);
        const std::vector<float> out = rig.render(8192 + 65536);
        const HarmonicSplit split = splitHarmonics(spectrumOf(out, 8192, 16384), rate, keyHz(57), 40.0);
        EXPECT_LT(split.otherDecibels(), c.limit);
    }
    // Detuned, the six copies sound between the harmonics.
    SynthRig rig(rate, kStrataElementAnalog);
    rig.set(19, choice(kSawUnison, 8));
    rig.set(kParamWave, 1.0f);
    rig.noteOn(57);
    const std::vector<float> out = rig.render(8192 + 65536);
    // The comparison turns round here: power off the harmonics is now required. The last argument
    // is 3.0 instead of 40.0.
    EXPECT_GT(splitHarmonics(spectrumOf(out, 8192, 16384), rate, keyHz(57), 3.0).otherDecibels(), -10.0);
}

TEST(AnalogVoice, TheSubOscillatorAddsTheOctaveBelow)
{
    const float rate = 48000.0f;
    // The run with parameter 30 at 0 is the control. It shows that the power found at half the
    // pitch comes from that setting and is not spread there by the spectrum's own leakage.
    for (const float sub : {0.0f, 1.0f}) {
        SynthRig rig(rate, kStrataElementAnalog);
        rig.set(21, 0.0f); // oscillator 1 silent
        rig.set(29, 1.0f); // oscillator 3's saw
        rig.set(30, sub);
        rig.noteOn(60);
        const std::vector<float> out = rig.render(8192 + 65536);
        const std::vector<double> spectrum = spectrumOf(out, 8192, 16384);
        const double f = keyHz(60);
        const double below =
            10.0 * std::log10(bandPower(spectrum, rate, f / 2, 8.0) / bandPower(spectrum, rate, f, 8.0));
        if (sub > 0.0f)
            EXPECT_GT(below, -10.0);
        else
            EXPECT_LT(below, -60.0) << "oscillator 3 alone sounds at oscillator 1's pitch";
    }
}

TEST(AnalogVoice, TheLadderAtFullResonanceStaysBoundedForTenSeconds)
{
    const float rate = 48000.0f;
    for (const float cutoff : {0.2f, 0.5f, 0.8f, 1.0f}) {
        SynthRig rig(rate, kStrataElementAnalog);
        rig.set(17, 1.0f); // analog model
        rig.set(kParamFilterMode, choice(kFilterLow24, 16));
        rig.set(kParamResonance, 1.0f);
        rig.set(kParamCutoff, cutoff);
        rig.noteOn(48);
        // Without this check the test could pass on the other filter and say nothing about the
        // ladder.
        ASSERT_EQ(rig.mode(), kRenderAnalogLadder13);
        double secondRms = 0.0;
        double peak = 0.0;
        for (int second = 0; second < 10; ++second) {
            const std::vector<float> out = rig.render(48000, 512);
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v)) << cutoff << " at " << second << " s";
            const ormel2test::ChannelLevels levels = ormel2test::measureChannel(out.data(), 48000, 2, 0);
            peak = std::max(peak, levels.peak);
            // The first second holds the onset, so the next one is the reference for the last. The
            // same rig renders all ten, which lets a slow growth in the filter's state add up. The
            // added 1e-3 keeps the limit usable if the reference is almost silent.
            if (second == 1)
                secondRms = levels.rms;
            if (second == 9) {
                EXPECT_LT(levels.rms, 2.0 * secondRms + 1e-3) << cutoff << ": it does not grow";
            }
        }
        EXPECT_LT(peak, 4.0) << cutoff;
        EXPECT_GT(peak, 0.01) << cutoff << ": it sings";
    }
}

TEST(AnalogVoice, TheOscillatorSetAndTheFilterModelChooseTheRenderMode)
{
    struct Case {
        const char* name;
        bool analogModel;
        int filter;
        std::vector<std::pair<int, float>> settings;
        int mode;
    };
    // Two choices combine. The ladder needs the analog model together with low 24, low 12 or
    // damper. The modes ending in 13 need the basic oscillator set, and one setting such as 33 at
    // 0.5 or 37 at 1 is enough to leave them. The analog band 18 and peak EQ leave them too, even
    // with basic oscillators, while high 12 and the digital band 18 do not.
    const Case cases[] = {
        {"basic, voice filter", false, kFilterLow24, {}, kRenderAnalogFilter13},
        {"basic, ladder", true, kFilterLow24, {}, kRenderAnalogLadder13},
        {"basic, ladder low 12", true, kFilterLow12, {}, kRenderAnalogLadder13},
        {"basic, ladder damper", true, kFilterDamper, {}, kRenderAnalogLadder13},
        {"analog model, high 12: voice filter", true, kFilterHigh12, {}, kRenderAnalogFilter13},
        {"oscillator 2 heard", false, kFilterLow24, {{33, 0.5f}}, kRenderAnalogFilter},
        {"oscillator 2 heard, ladder", true, kFilterLow12, {{33, 0.5f}}, kRenderAnalogLadder},
        {"distortion", false, kFilterOff, {{35, 0.5f}}, kRenderAnalogFilter},
        {"oscillator 3 on the cutoff", false, kFilterOff, {{32, 0.5f}}, kRenderAnalogFilter},
        {"oscillator 1 plays the wavetable", false, kFilterOff, {{19, choice(kWavetable, 8)}}, kRenderAnalogFilter},
        {"a stored 7 plays the wavetable", false, kFilterOff, {{19, 1.0f}}, kRenderAnalogFilter},
        {"oscillator 3 muted", false, kFilterOff, {{37, 1.0f}}, kRenderAnalogFilter},
        {"oscillator 3 muted, ladder", true, kFilterDamper, {{37, 1.0f}}, kRenderAnalogLadder},
        {"analog band-pass", true, kFilterBand18, {}, kRenderAnalogFilter},
        {"analog peak EQ", true, kFilterPeakEq, {}, kRenderAnalogFilter},
        {"digital band 18", false, kFilterBand18, {}, kRenderAnalogFilter13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SynthRig rig(48000.0f, kStrataElementAnalog);
        rig.set(17, c.analogModel ? 1.0f : 0.0f);
        rig.set(kParamFilterMode, choice(c.filter, 16));
        for (const auto& [index, value] : c.settings)
            rig.set(index, value);
        rig.set(34, choice(0, ormel2test::kNumberChoices)); // the wavetable item
        rig.rig.settle();
        rig.noteOn(60);
        ASSERT_EQ(rig.rig.part->activeVoiceCount(), 1);
        EXPECT_EQ(rig.mode(), c.mode);
        // A tenth of a second must be audible, so a case cannot pass on the mode number alone.
        const std::vector<float> out = rig.render(4800);
        EXPECT_GT(ormel2test::measureChannel(out.data(), 4800, 2, 0).rms, 1e-3);
    }
}

} // namespace
