/*
 * Checks how a strata element turns stored 0..1 parameters into the settings its voices work with.
 * A Rig supplies the element, its parent and the part controls. The tests write through
 * setParameter, then compare values(), slot() or the stamps with results worked out by hand. Two
 * tables carry most of the cases: one for plain parameters, one for the five settings of a
 * modulation slot. The other tests cover what a single write cannot show: folded indices, bad
 * values, knobs, part offsets, type changes and mono mode. Part controls are read while a
 * parameter is applied, so tests set the control first and write the parameter afterwards.
 */
#include "ElementRig.h"

#include "engine/voice/KZStrataModSlot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using elementtest::choice;
using elementtest::destination;
using elementtest::kLn1024;
using elementtest::kLn2;
using elementtest::Rig;

// Cutoffs are held as the natural log of frequency over sample rate, so this is about -5.127. A
// cutoff parameter v becomes v * kLn1024 + kMiddleC: 0 sits at middle C and 1 lies ten octaves
// above it.
const float kMiddleC = std::log(261.62558f / 44100.0f);
// One control step is 32 samples, about 0.73 ms. Rates given per second are multiplied by this to
// become an advance per step.
const float kControlPeriod = 32.0f / 44100.0f;

using Getter = float (*)(const KZStrataElement&);

// (type, index, value) -> the derived value, on a fresh element of that
// type; pre is set first when its index is not -1.
struct Row {
    int type;
    // Type-specific indices are shared between types: 20 is an aux setting on an effect element
    // but forceMono on a sample element, so a row means nothing without its type.
    int index;
    // The normalised setting as a host would store it, not the derived unit.
    float value;
    Getter get;
    // Held as float even for integer settings, because the getter casts whatever it reads to
    // float.
    float expected;
    // Needed where the result depends on two parameters. Oscillator semitones at 1.0 give +24, and
    // the ratio is exactly 4 only if cents sit at 0, so that row first writes parameter 23 to 0.5.
    int preIndex = -1;
    float preValue = 0.0f;
};

// The lambda captures nothing, so it converts to the plain function pointer Getter. The argument
// may be a nested path or an array element, such as filtEnv.attack or fm.op[0].coarse, and the
// cast lets integer fields share the float comparison.
#define VALUE(field) [](const KZStrataElement& e) { return static_cast<float>(e.values().field); }

const Row kRows[] = {
    // Common parameters (an FM element: no items, no type-specific side effects)
    {kStrataElementFm, 55, 1.0f, VALUE(triggerCondition), 15},
    {kStrataElementFm, 56, choice(3, 16), VALUE(muteCondition), 3},
    {kStrataElementFm, 58, 1.0f, VALUE(maxVoices), 64},
    {kStrataElementFm, 58, 0.0f, VALUE(maxVoices), 1},
    {kStrataElementFm, 59, 0.6f, VALUE(envelopeMode), 1},
    {kStrataElementFm, 60, 0.5f, VALUE(unisonCount), 3},
    {kStrataElementFm, 60, 0.5f, VALUE(unisonStep), 1.0f / 3.0f},
    {kStrataElementFm, 60, 0.0f, VALUE(unisonStep), 0.0f},
    {kStrataElementFm, 61, 1.0f, VALUE(unisonDetune), kLn2 / 12.0f},
    {kStrataElementFm, 62, 0.25f, VALUE(unisonPan), 0.5f},
    {kStrataElementFm, 63, 0.3f, VALUE(noteDelayMode), 2},
    {kStrataElementFm, 65, 1.0f, VALUE(velocityToDelay), 1.5f},
    {kStrataElementFm, 67, 0.3f, VALUE(startPoint), 0.3f},
    {kStrataElementFm, 68, 0.75f, VALUE(velocityToStart), 0.5f},
    {kStrataElementFm, 70, 1.0f, VALUE(octave), 48},
    {kStrataElementFm, 70, 0.0f, VALUE(octave), -48},
    {kStrataElementFm, 70, 1.0f, VALUE(pitch), 4.0f * kLn2},
    {kStrataElementFm, 71, 1.0f, VALUE(semitones), 12},
    {kStrataElementFm, 71, 0.0f, VALUE(semitones), -12},
    {kStrataElementFm, 72, 1.0f, VALUE(cents), 0.5f},
    {kStrataElementFm, 72, 0.0f, VALUE(pitch), -0.5f * kLn2 / 12.0f},
    {kStrataElementFm, 73, 0.0f, VALUE(pitchKeytrack), -1.0f},
    {kStrataElementFm, 74, 1.0f, VALUE(randomPitch), kLn2},
    {kStrataElementFm, 75, 0.0f, VALUE(patchPitchBend), 0},
    {kStrataElementFm, 76, 1.0f, VALUE(glideMode), 3},
    {kStrataElementFm, 78, 0.25f, VALUE(glideCoefficient), 1.0f - std::exp(-3.45f * kControlPeriod / 0.25f)},
    {kStrataElementFm, 78, 0.0f, VALUE(glideCoefficient), 1.0f},
    {kStrataElementFm, 79, 1.0f, VALUE(velocityToGlide), 0.5f * kLn1024},
    {kStrataElementFm, 80, 1.0f, VALUE(attackBend), 3.0f * kLn2},
    {kStrataElementFm, 82, 0.0f, VALUE(releaseBend), -3.0f * kLn2},
    {kStrataElementFm, 83, 1.0f, VALUE(legatoRetrigger), 4},
    {kStrataElementFm, 85, 0.16f, VALUE(lfo3Wave), 2},
    {kStrataElementFm, 86, 1.0f, VALUE(lfo3Sync), 4},
    {kStrataElementFm, 87, 0.75f, VALUE(lfo3Rate), std::exp(6.8024f * 0.75f - 2.70805f) * kControlPeriod},
    {kStrataElementFm, 87, 0.5f, VALUE(lfo3SyncedRate), kControlPeriod / 30.0f},
    {kStrataElementFm, 89, 0.0f, VALUE(modEnv.startLevel), -1.0f},
    {kStrataElementFm, 90, 0.5f, VALUE(modEnv.time1), 44100.0f / 32.0f + 1.0f},
    {kStrataElementFm, 96, 0.0f, VALUE(modEnv.releaseTime), 1.0f},
    {kStrataElementFm, 97, 1.0f, VALUE(modEnv.releaseLevel), 1.0f},
    {kStrataElementFm, 98, 0.7f, VALUE(wave), 0.7f},
    {kStrataElementFm, 100, 0.0f, VALUE(velocityToWave), -1.5f},
    {kStrataElementFm, 103, 0.16f, VALUE(filterMode), 2},
    {kStrataElementFm, 104, 0.12f, VALUE(resonance), 0.12f},
    {kStrataElementFm, 106, 0.5f, VALUE(cutoff), 0.5f * kLn1024 + kMiddleC},
    {kStrataElementFm, 106, 1.0f, VALUE(cutoff), kLn1024 + kMiddleC},
    {kStrataElementFm, 107, 1.0f, VALUE(keyToCutoff), 3.0f},
    {kStrataElementFm, 108, 0.0f, VALUE(velocityToCutoff), -0.5f},
    {kStrataElementFm, 109, 1.0f, VALUE(randomCutoff), 0.5f},
    {kStrataElementFm, 110, 1.0f, VALUE(filterEnvAmount), kLn1024},
    {kStrataElementFm, 110, 0.5f, VALUE(filterEnvAmount), 0.0f},
    {kStrataElementFm, 111, 0.25f, VALUE(filtEnv.attack), 0.25f},
    {kStrataElementFm, 113, 0.0f, VALUE(filtEnv.sustain), 0.00000001f},
    {kStrataElementFm, 113, 1.0f, VALUE(filtEnv.sustain), 0.99f},
    {kStrataElementFm, 114, 0.5f, VALUE(filtEnv.fade), 0.0f},
    {kStrataElementFm, 114, 0.6f, VALUE(filtEnv.fade), std::exp(3.0f)},
    {kStrataElementFm, 114, 0.4f, VALUE(filtEnv.fade), -std::exp(3.0f)},
    {kStrataElementFm, 115, 1.0f, VALUE(filtEnv.release), 32.0f},
    {kStrataElementFm, 116, 1.0f, VALUE(filtEnv.decayCurve), std::exp(2.0f)},
    {kStrataElementFm, 117, 1.0f, VALUE(filtEnv.velocityToLevel), 2.0f},
    {kStrataElementFm, 118, 1.0f, VALUE(filtEnv.velocityToAttack), -4.0f},
    {kStrataElementFm, 119, 1.0f, VALUE(filtEnv.velocityToDecay), -4.0f},
    {kStrataElementFm, 119, 1.0f, VALUE(filtEnv.velocityToRelease), 4.0f - 8.0f * 0.75f}, // 121 = 0.5 v + 0.25
    {kStrataElementFm, 120, 1.0f, VALUE(filtEnv.keyToDecay), -2.0f},
    {kStrataElementFm, 120, 1.0f, VALUE(filtEnv.keyToRelease), 2.0f - 4.0f * 0.65f}, // 122 = 0.3 v + 0.35
    {kStrataElementFm, 124, 0.5f, VALUE(muteFadeTime), 0.25f},
    {kStrataElementFm, 126, 1.0f, VALUE(ampEnv.attack), 32.0f},
    {kStrataElementFm, 127, 0.5f, VALUE(ampEnv.decay), 1.0f},
    {kStrataElementFm, 128, 1.0f, VALUE(ampEnv.sustain), 0.99f},
    {kStrataElementFm, 130, 0.1f, VALUE(ampEnv.release), 0.04f},
    {kStrataElementFm, 131, 0.0f, VALUE(ampEnv.decayCurve), std::exp(-7.0f)},
    {kStrataElementFm, 134, 1.0f, VALUE(ampEnv.velocityToDecay), -4.0f},
    {kStrataElementFm, 134, 1.0f, VALUE(ampEnv.velocityToRelease), -2.0f},
    {kStrataElementFm, 135, 0.0f, VALUE(ampEnv.keyToDecay), 2.0f},
    {kStrataElementFm, 137, 1.0f, VALUE(ampEnv.keyToRelease), -2.0f},
    {kStrataElementFm, 137, 0.0f, VALUE(ampEnv.keyToRelease), 0.6f, 135, 0.0f}, // 0.3 * key to decay
    {kStrataElementFm, 138, 0.0f, VALUE(receiveVelocity), 0},
    {kStrataElementFm, 139, 0.5f, VALUE(levelFactor), 0.5f},
    {kStrataElementFm, 139, 1.0f, VALUE(outputLevel), 2.0f},
    {kStrataElementFm, 140, 0.3f, VALUE(outputPan), 0.3f},
    {kStrataElementFm, 141, 0.0f, VALUE(panKeytrack), -1.0f},
    {kStrataElementFm, 142, 1.0f, VALUE(randomPan), 0.5f},
    {kStrataElementFm, 143, 1.0f, VALUE(alternatingPan), 1.0f},
    {kStrataElementFm, 144, 1.0f, VALUE(priority), 6},
    {kStrataElementFm, 144, 0.5f, VALUE(priority), 1},
    {kStrataElementFm, 144, 0.0f, VALUE(priority), 0},
    {kStrataElementFm, 147, 0.0f, VALUE(receiveAftertouch), 0},
    {kStrataElementFm, 148, 0.0f, VALUE(undampedKey), 128},
    {kStrataElementFm, 148, 1.0f, VALUE(undampedKey), 128},
    {kStrataElementFm, 148, 0.5f, VALUE(undampedKey), 64},
    {kStrataElementFm, 149, 0.0f, VALUE(receiveModWheel), 0},
    {kStrataElementFm, 150, 1.0f, VALUE(lfo3Depth), 0.0f},
    {kStrataElementFm, 151, 0.5f, VALUE(lfo3Delay), 1.0f},
    {kStrataElementFm, 152, 1.0f, VALUE(sampleBankType), 7},
    {kStrataElementFm, 152, 0.2f, VALUE(sampleBankType), 2},

    // Effect
    {kStrataElementEffect, 20, 1.0f, VALUE(effect.auxMode), 15},
    {kStrataElementEffect, 20, 1.0f, VALUE(effect.auxBus), 4}, // held to the output limit
    {kStrataElementEffect, 20, choice(2, 33), VALUE(effect.auxBus), 2},
    {kStrataElementEffect, 21, 0.5f, VALUE(effect.send[0]), 1.0f},
    {kStrataElementEffect, 24, 1.0f, VALUE(effect.send[3]), 4.0f},

    // Drawbar
    {kStrataElementDrawbar, 20, 1.0f, VALUE(drawbar.percussionTrigger), 3},
    {kStrataElementDrawbar, 22, 1.0f, VALUE(drawbar.percussionLevel), 12000.0f},
    {kStrataElementDrawbar, 22, 0.0f, VALUE(drawbar.percussionLevel), 4000.0f},
    {kStrataElementDrawbar, 23, 1.0f, VALUE(drawbar.percussionDecay), std::exp(-473.428f / 44100.0f)},
    {kStrataElementDrawbar, 23, 0.0f, VALUE(drawbar.percussionDecay), std::exp(-174.16443f / 44100.0f)},
    {kStrataElementDrawbar, 25, 1.0f, VALUE(drawbar.words[0]), 2248}, // 16'
    {kStrataElementDrawbar, 27, 1.0f, VALUE(drawbar.words[1]), 2248}, // 8'
    {kStrataElementDrawbar, 27, 0.1f, VALUE(drawbar.words[1]), 0}, // d = 0
    {kStrataElementDrawbar, 26, 0.5f, VALUE(drawbar.words[5]), 712}, // 5 1/3', d = 4
    {kStrataElementDrawbar, 31, choice(1, 9), VALUE(drawbar.words[8]), 232}, // 1 3/5'
    {kStrataElementDrawbar, 33, 1.0f, VALUE(drawbar.words[4]), 2248}, // 1'
    {kStrataElementDrawbar, 34, 0.5f, VALUE(drawbar.keyClick), 1.5f},
    {kStrataElementDrawbar, 35, 1.0f, VALUE(drawbar.clickLength), 7},

    // Sample
    {kStrataElementSample, 17, choice(5, 16), VALUE(sample.variantMode), 5},
    {kStrataElementSample, 20, 1.0f, VALUE(sample.forceMono), 1},
    {kStrataElementSample, 22, 1.0f, VALUE(sample.formantShift), 12},
    {kStrataElementSample, 22, 0.0f, VALUE(sample.formantShift), -12},
    {kStrataElementSample, 23, 1.0f, VALUE(sample.velocityToFormant), 0.1905f},
    {kStrataElementSample, 24, 0.5f, VALUE(sample.randomFormant), 6.0f},
    {kStrataElementSample, 28, 0.4f, VALUE(sample.legatoStart), 0.4f},
    {kStrataElementSample, 29, 1.0f, VALUE(sample.legatoAttack), 0.25f},
    {kStrataElementSample, 30, 0.5f, VALUE(sample.legatoFilterAttack), 0.0625f},
    {kStrataElementSample, 33, 0.5f, VALUE(sample.velocityOffset), 64},
    {kStrataElementSample, 33, 0.0f, VALUE(sample.velocityOffset), -64},
    {kStrataElementSample, 34, 0.5f, VALUE(sample.velocityScale), 1.0f},
    {kStrataElementSample, 35, 1.0f, VALUE(sample.velocityRandom), 64.0f},
    {kStrataElementSample, 98, 0.7f, VALUE(wave), 0.7f},

    // Wavetable
    {kStrataElementWavetable, 21, 1.0f, VALUE(osc.sync), 1},
    {kStrataElementWavetable, 22, 1.0f, VALUE(osc.semitones), 24},
    {kStrataElementWavetable, 22, 0.0f, VALUE(osc.semitones), -24},
    {kStrataElementWavetable, 22, 1.0f, VALUE(osc.ratio), 4.0f, 23, 0.5f},
    {kStrataElementWavetable, 23, 1.0f, VALUE(osc.cents), 0.5f},
    {kStrataElementWavetable, 24, 1.0f, VALUE(osc.aliasing), 16383},
    {kStrataElementWavetable, 28, 1.0f, VALUE(osc.wave2), 7},
    {kStrataElementWavetable, 29, 0.0f, VALUE(osc.mix2), 0.00000001f},

    // FM
    {kStrataElementFm, 17, 1.0f, VALUE(fm.op[0].coarse), 32.0f},
    {kStrataElementFm, 25, 0.25f, VALUE(fm.op[1].coarse), 3.0f},
    {kStrataElementFm, 18, 1.0f, VALUE(fm.op[0].fine), 0.5f},
    {kStrataElementFm, 19, 1.0f, VALUE(fm.thruMix), 3.0f},
    {kStrataElementFm, 27, 1.0f, VALUE(fm.keytrack), 0.0f},
    {kStrataElementFm, 28, 1.0f, VALUE(fm.op[1].depth), 3.0f},
    {kStrataElementFm, 21, 0.3f, VALUE(fm.op[0].velocitySensitivity), 0.3f},
    {kStrataElementFm, 30, 1.0f, VALUE(fm.op[1].lowScale), -1.0f},
    {kStrataElementFm, 23, 1.0f, VALUE(fm.op[0].breakpoint), 127.9f},
    {kStrataElementFm, 32, 1.0f, VALUE(fm.op[1].highScale), 2.0f},
    {kStrataElementFm, 33, 0.0f, VALUE(fm.envRate), 1.0f},
    {kStrataElementFm, 34, 0.5f, VALUE(fm.envLevel), 1.0f},
    {kStrataElementFm, 35, 0.05f, VALUE(fm.lfCarrier), -1.0f},
    {kStrataElementFm, 35, 1.0f, VALUE(fm.lfCarrier), 100.0f},

    // Analog
    {kStrataElementAnalog, 17, 1.0f, VALUE(osc.analogFilter), 1},
    {kStrataElementAnalog, 18, 1.0f, VALUE(osc.phaseSign), -1.0f},
    {kStrataElementAnalog, 19, 1.0f, VALUE(osc.analogWave), 7},
    {kStrataElementAnalog, 20, 0.0f, VALUE(osc.highpass), 1.0f - std::exp(3.0f) / 44100.0f},
    {kStrataElementAnalog, 21, 1.0f, VALUE(osc.osc1Mix), -(1.0f + 0.00000001f), 18, 1.0f},
    {kStrataElementAnalog, 22, 0.0f, VALUE(osc.semitones), -24},
    {kStrataElementAnalog, 24, 1.0f, VALUE(osc.minimumPulseWidth), 0.101f},
    {kStrataElementAnalog, 25, 0.0f, VALUE(osc.osc2Semitones), -24},
    {kStrataElementAnalog, 25, 1.0f, VALUE(osc.osc2Ratio), 4.0f, 26, 0.5f},
    {kStrataElementAnalog, 27, 0.5f, VALUE(osc.analogWave2), 3},
    {kStrataElementAnalog, 28, 0.5f, VALUE(osc.wave2), 3},
    {kStrataElementAnalog, 29, 1.0f, VALUE(osc.mix2), 1.0f + 0.00000001f},
    {kStrataElementAnalog, 30, 1.0f, VALUE(osc.subLevel), 0.7079458f + 0.00000001f},
    {kStrataElementAnalog, 31, 0.5f, VALUE(osc.noiseLevel), 0.25f},
    {kStrataElementAnalog, 32, 1.0f, VALUE(osc.osc3FilterMod), 0.68f},
    {kStrataElementAnalog, 33, 0.0f, VALUE(osc.osc2Mix), 0.00000001f},
    {kStrataElementAnalog, 35, 1.0f, VALUE(osc.filterDrive), 0.5f},
    {kStrataElementAnalog, 36, 1.0f, VALUE(osc.aliasing), 16383},
};

#undef VALUE

// Runs the table row by row. A failure names the type, index and value, since the line number
// would be the same for all rows.
TEST(StrataElementParameters, EachLawGivesItsDerivedValue)
{
    Rig rig;
    for (const Row& row : kRows) {
        // Starting again for each row matters because some writes move other settings: 135 feeds
        // keyToRelease, so a value left from an earlier row would change the result for 137.
        KZStrataElement& e = rig.make(row.type);
        // The guard is on the index, not the value, because 0.0 is a real preset: the last
        // keyToRelease row writes 135 to 0.0.
        if (row.preIndex >= 0)
            e.setParameter(row.preIndex, row.preValue);
        e.setParameter(row.index, row.value);
        const float got = row.get(e);
        // The tolerance is absolute up to 1 and relative above it. A percussion level of 12000 may
        // differ by 0.12, while a sustain near 0.99 must agree within 0.00001.
        EXPECT_NEAR(got, row.expected, 1e-5f * std::max(1.0f, std::fabs(row.expected)))
            << "type " << row.type << " parameter " << row.index << " at " << row.value;
        // Deriving must not write the rounded result back. Envelope mode 0.6 selects 1, but the
        // stored parameter has to stay 0.6 so that it can be applied again later.
        EXPECT_FLOAT_EQ(e.getParameter(row.index), row.value) << "stored " << row.index;
    }
}

// Uses the element as the rig holds it, without make(), so these are the construction defaults
// rather than those left by choosing a type.
TEST(StrataElementParameters, NewElementIsAMutedEffectWithoutEffect)
{
    Rig rig;
    KZStrataElement& e = rig.element();
    EXPECT_EQ(e.type(), kStrataElementEffect);
    EXPECT_TRUE(e.muted());
    EXPECT_TRUE(e.silent());
    EXPECT_EQ(e.effect(), nullptr);
    EXPECT_EQ(e.effectType(), KZStrataElement::kNoEffect);
    EXPECT_EQ(e.sampleItemId(), KZStrataElement::kNoItem);
    EXPECT_EQ(e.sourceItemId(), KZStrataElement::kNoItem);
    // A muted element without an effect must refuse the note and return 0.
    EXPECT_EQ(e.noteOn(60, 100, 0, 0, true), 0u);
    // Construction must have no outside effect: the parent has seen no unload, and no sample bank
    // item is counted as in use.
    EXPECT_TRUE(rig.parent.unloads.empty());
    EXPECT_EQ(rig.totalUseCount(kStrataSampleBank), 0u);

    // The defaults as applied.
    EXPECT_FLOAT_EQ(e.getParameter(106), 1.0f);
    // Compares the derived cutoff, not just the stored 1.0, which shows that the defaults went
    // through the same law as a later write.
    EXPECT_FLOAT_EQ(e.values().cutoff, kLn1024 + kMiddleC);
    EXPECT_EQ(e.values().maxVoices, 64);
    EXPECT_EQ(e.values().filterMode, 2);
    EXPECT_EQ(e.values().lfo3Wave, 2);
    EXPECT_FLOAT_EQ(e.values().levelFactor, 0.5f);
    EXPECT_EQ(e.values().sampleBankType, kStrataSampleBank);
    EXPECT_TRUE(e.receivesOffsets());
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(e.knobDestination(j), KZStrataElement::kNoneDestination);
    // With no source or operator set in any slot, the count is 0.
    EXPECT_EQ(e.slotsInUse(), 0);
}

// Parameter indices may come from outside, so this pins down what happens at 256 and above, below
// 0, and at the one index inside the table that derives nothing here.
TEST(StrataElementParameters, IndicesOutsideTheTableAreFoldedOrRefused)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementFm);
    // Above 255: (index + 15) mod 32.
    e.setParameter(256, 0.7f); // -> 15
    // 256 + 15 = 271, and 271 mod 32 = 15.
    EXPECT_FLOAT_EQ(e.getParameter(15), 0.7f);
    e.setParameter(256 + 49 + 32 * 3, 0.25f); // -> (401 + 15) mod 32 = 0
    EXPECT_FLOAT_EQ(e.getParameter(0), 0.25f);
    // Reading folds as writing does: 256 returns what was stored at 15, still 0.7 after the write
    // to 0.
    EXPECT_FLOAT_EQ(e.getParameter(256), 0.7f);
    // The largest int has remainder 31, and 31 + 15 = 46 folds to 14. Adding 15 in signed
    // arithmetic first would overflow, which is undefined in C++.
    e.setParameter(0x7FFFFFFF, 0.5f); // -> 14 without overflow
    EXPECT_FLOAT_EQ(e.getParameter(14), 0.5f);

    // Negative indices change nothing and read 0.
    const int stamp = e.parameterStamp();
    // The last index is the smallest int. It is spelled as a subtraction because the literal
    // 0x80000000 would be unsigned.
    for (int index : {-1, -172, -0x7FFFFFFF - 1}) {
        e.setParameter(index, 0.9f);
        EXPECT_EQ(e.getParameter(index), 0.0f);
    }
    // The stamp was taken after the folded writes, so this covers just the refused negative ones.
    EXPECT_EQ(e.parameterStamp(), stamp);

    // Parameter 16 means nothing but its stored value.
    e.setParameter(16, 0.8f);
    EXPECT_FLOAT_EQ(e.getParameter(16), 0.8f);
    // No voice has to reload anything for a value that is merely stored.
    EXPECT_EQ(e.parameterStamp(), stamp);
}

// Writes bad values to the whole table and checks that each setting used as an index or a count
// stays inside its range.
TEST(StrataElementParameters, ValuesOutsideZeroToOneGiveSettingsWithinTheirRanges)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementSample);
    // The same element takes all five values in turn, so each pass starts from the state the
    // previous one left. NAN needs its own case because comparisons with it are false, and a clamp
    // may let it through depending on how it is written.
    for (float v : {-3.0f, 7.0f, NAN, INFINITY, -INFINITY}) {
        // The ascending sweep includes parameter 1, which sets the type, so later indices land on
        // whatever type the bad value selected.
        for (int index = 0; index < KZStrataElement::kParameterCount; ++index)
            e.setParameter(index, v);
        for (int j = 0; j < 4; ++j) {
            // kNoneDestination is itself legal and means that the knob drives nothing;
            // kSlotParameterEnd is one past the last allowed index.
            EXPECT_GE(e.knobDestination(j), KZStrataElement::kNoneDestination);
            EXPECT_LT(e.knobDestination(j), KZStrataElement::kSlotParameterEnd);
        }
        EXPECT_GE(e.type(), 0);
        EXPECT_LE(e.type(), 15);
        EXPECT_GE(e.values().maxVoices, 1);
        EXPECT_LE(e.values().maxVoices, 64);
        // The id packs two numbers into its low two bytes, and each may be at most 128.
        EXPECT_LE(e.sampleItemId() & 0xFF, 128);
        EXPECT_LE((e.sampleItemId() >> 8) & 0xFF, 128);
        for (int k = 0; k < KZStrataElement::kSlotCount; ++k) {
            // A slot's source is one of 72 choices and its destination one of 16, hence the upper
            // limits 71 and 15.
            EXPECT_GE(e.slot(k).source, 0);
            EXPECT_LE(e.slot(k).source, 71);
            EXPECT_GE(e.slot(k).destination, 0);
            EXPECT_LE(e.slot(k).destination, 15);
        }
        EXPECT_EQ(e.noteOn(60, 100, 0, 0, true), 0u); // nothing loaded, nothing read
    }
}

// A voice can compare the stamp with the one it last saw to learn that its copied values are
// stale. The test fixes which writes must move it and which must not.
TEST(StrataElementParameters, ChangedValuesThatVoicesCopyAdvanceTheStamp)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementAnalog);
    struct Case {
        int index;
        // True when the write must change parameterStamp(). A wrong false would leave running
        // voices on old values.
        bool stamps;
    };
    // Indices 20, 21, 25 and 35 carry their Analog meaning here. Deriving a value is not enough to
    // move the stamp: 20 sets the highpass and still leaves it alone.
    const Case cases[] = {{106, true}, {104, true}, {139, true}, {140, true}, {70, true}, {72, true}, {150, true},
        {87, true}, {78, true}, {21, true}, {25, true}, {35, true}, {64, false}, {111, false}, {144, false},
        {20, false}};
    for (const Case& c : cases) {
        // Taken anew for each case, because all cases share one element and the stamp keeps the
        // changes of earlier ones.
        const int before = e.parameterStamp();
        e.setParameter(c.index, 0.3f);
        // Tests for a difference and not for a step of one, so a single write may advance the
        // stamp more than once.
        EXPECT_EQ(e.parameterStamp() != before, c.stamps) << c.index;
    }
}

// ---- Knob controls and part offsets ----

TEST(StrataElementParameters, KnobRaisesTheAppliedValueAndLeavesTheStoredOne)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementFm);
    // Repeats the cutoff law so that the checks below can be written as positions from 0 to 1.
    auto cutoffAt = [](float v) { return v * kLn1024 + kMiddleC; };
    e.setParameter(106, 0.3f);
    e.setParameter(4, 0.0f); // knob A positive
    e.setParameter(7, 1.0f); // depth 1 full
    // A destination is stored as a normalised value too; destination() gives the one that selects
    // the wanted parameter index.
    e.setParameter(6, destination(106));
    EXPECT_EQ(e.knobDestination(0), 106);
    e.setParameter(14, 0.5f); // input
    // The stored 0.3 plus the input 0.5 at full depth gives 0.8. Writing the input alone must
    // apply 106 again.
    EXPECT_NEAR(e.values().cutoff, cutoffAt(0.8f), 1e-5f);
    // If the sum were stored, the next knob movement would add to it and the value would creep
    // upwards.
    EXPECT_FLOAT_EQ(e.getParameter(106), 0.3f);

    // Clamped at 1.
    e.setParameter(14, 0.9f);
    EXPECT_NEAR(e.values().cutoff, cutoffAt(1.0f), 1e-5f);
    // A plain edit of the destination still gets the knob's control.
    e.setParameter(106, 0.0f);
    // The input is still 0.9, so the new stored 0.0 is applied as 0.9.
    EXPECT_NEAR(e.values().cutoff, cutoffAt(0.9f), 1e-5f);

    // Moving the destination elsewhere restores the plain value.
    e.setParameter(6, destination(104));
    // The old destination must be applied again without the knob, or it would keep the last raised
    // value. Its stored value is 0.0 by now.
    EXPECT_NEAR(e.values().cutoff, cutoffAt(0.0f), 1e-5f);
    // The new destination takes up the current input at once, with no further write to 14. The cap
    // covers a default resonance above 0.1.
    EXPECT_NEAR(e.values().resonance, std::min(1.0f, e.getParameter(104) + 0.9f), 1e-6f);
}

// Parameters 4 and 5 are the modes of knobs A and B, 14 and 15 their inputs. Destination and depth
// come in pairs: 6 and 7 for A, 10 to 13 for B.
TEST(StrataElementParameters, KnobModesDepthsAndBothKnobsAddUp)
{
    struct Case {
        float mode;
        float input;
        // Acts as the factor 2 * depth - 1, so 1 gives +1, 0.75 gives +0.5, 0.5 gives 0 and 0
        // gives -1.
        float depth;
        float applied; // stored 0.5
    };
    // The applied value is 0.5 plus the mode's output times the depth factor. Negative mode at 0.8
    // gives 0.8 - 1 = -0.2, hence 0.3. Bipolar at 0.8 gives +0.3, which depth 0 turns into -0.3,
    // hence 0.2.
    const Case cases[] = {
        {choice(0, 4), 0.2f, 1.0f, 0.7f}, // positive: +v
        {choice(1, 4), 0.8f, 1.0f, 0.3f}, // negative: v - 1
        {choice(2, 4), 0.8f, 1.0f, 0.8f}, // bipolar: v - 0.5
        {choice(2, 4), 0.8f, 0.0f, 0.2f}, // depth 0 inverts
        {choice(2, 4), 0.8f, 0.5f, 0.5f}, // depth 0.5: no effect
        {choice(3, 4), 0.6f, 0.75f, 1.0f}, // switch on: +1 * 0.5
        {choice(3, 4), 0.4f, 0.75f, 0.5f}, // switch off
    };
    for (const Case& c : cases) {
        Rig rig;
        KZStrataElement& e = rig.make(kStrataElementFm);
        e.setParameter(98, 0.5f);
        e.setParameter(5, c.mode);
        e.setParameter(13, c.depth);
        e.setParameter(12, destination(98)); // knob B, destination 2
        // Written last, so the result depends on the input change reaching a destination that is
        // already routed.
        e.setParameter(15, c.input);
        EXPECT_NEAR(e.values().wave, c.applied, 1e-6f) << c.mode << " " << c.input;
    }

    // Knob A and knob B on one destination add up.
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementFm);
    e.setParameter(98, 0.2f);
    e.setParameter(4, 0.0f);
    e.setParameter(5, 0.0f);
    e.setParameter(7, 1.0f);
    // Depth 0.75 halves knob B's share, while knob A keeps its full share.
    e.setParameter(11, 0.75f);
    e.setParameter(6, destination(98));
    e.setParameter(10, destination(98));
    e.setParameter(14, 0.2f);
    e.setParameter(15, 0.4f);
    // Knob A adds 0.2 and knob B adds 0.5 * 0.4 = 0.2, so the stored 0.2 is applied as 0.6. The
    // later knob must not replace the share of the earlier one.
    EXPECT_NEAR(e.values().wave, 0.2f + 0.2f + 0.5f * 0.4f, 1e-6f);
}

// A part offset has a value, which is added, and an amount, which scales. Both act on the
// normalised position before the parameter's law is applied.
TEST(StrataElementParameters, PartOffsetsShiftOrPullOnlyWhileReceived)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementFm);
    // Undoes the cutoff law, so the checks compare positions from 0 to 1 instead of log
    // frequencies.
    auto cutoff = [&] { return (e.values().cutoff - kMiddleC) / kLn1024; };
    e.setParameter(106, 0.5f);

    rig.controls.set(kControlOffsetValue + kOffsetCutoff, 0.2f);
    // Writes the value it already has, so that it is derived again with the new control. Skipping
    // writes of equal values would break this test.
    e.setParameter(106, 0.5f);
    EXPECT_NEAR(cutoff(), 0.7f, 1e-5f);
    rig.controls.set(kControlOffsetValue + kOffsetCutoff, 0.8f);
    e.setParameter(106, 0.5f);
    // 0.5 + 0.8 = 1.3 is held at 1 before the law is applied.
    EXPECT_NEAR(cutoff(), 1.0f, 1e-5f);

    // a > 0 pulls towards 1, a < 0 scales towards 0.
    rig.controls.set(kControlOffsetValue + kOffsetCutoff, 0.0f);
    rig.controls.set(kControlOffsetAmount + kOffsetCutoff, 0.5f);
    e.setParameter(106, 0.5f);
    // Amount 0.5 moves the position a quarter of the way towards 1: 0.375 + 0.25 = 0.625.
    EXPECT_NEAR(cutoff(), 0.75f * 0.5f + 0.25f, 1e-5f);
    rig.controls.set(kControlOffsetAmount + kOffsetCutoff, -0.5f);
    e.setParameter(106, 0.5f);
    // Amount -0.5 keeps the same 0.75 factor but adds nothing, giving 0.375.
    EXPECT_NEAR(cutoff(), 0.75f * 0.5f, 1e-5f);

    // "Receive CC/EE" off: the plain value; turning it off re-applies 106.
    e.setParameter(2, 0.0f);
    EXPECT_FALSE(e.receivesOffsets());
    // No write to 106 comes between, so the switch itself must have caused the new value.
    EXPECT_NEAR(cutoff(), 0.5f, 1e-5f);
    e.setParameter(2, 1.0f);
    // The amount control is still -0.5, so the earlier 0.375 comes back.
    EXPECT_NEAR(cutoff(), 0.375f, 1e-5f);

    // A Sample element's "Wave" takes no offset; its "Formant" does.
    rig.controls.set(kControlOffsetAmount + kOffsetCutoff, 0.0f);
    // The wave offset is shared: on a sample element it moves the formant, on a wavetable element
    // the wave itself.
    rig.controls.set(kControlOffsetValue + kOffsetWave, 0.25f);
    KZStrataElement& s = rig.make(kStrataElementSample);
    s.setParameter(98, 0.5f);
    EXPECT_FLOAT_EQ(s.values().wave, 0.5f);
    s.setParameter(22, 0.5f);
    EXPECT_EQ(s.values().sample.formantShift, 6); // n(24 * 0.75 + 0.5) - 12
    KZStrataElement& w = rig.make(kStrataElementWavetable);
    w.setParameter(98, 0.5f);
    // 0.5 + 0.25 = 0.75, from the same control that left the sample element's wave at 0.5.
    EXPECT_FLOAT_EQ(w.values().wave, 0.75f);

    // The LFO 3 rate reads its offset only with the part's rate switch.
    rig.controls.set(kControlOffsetValue + kOffsetLfoRate, 0.25f);
    w.setParameter(87, 0.5f);
    // At 0.5 the exponent is about 0.693, so the rate is close to 2 per second, or 0.00145 per
    // control step. That small size is why the tolerance is 1e-9.
    EXPECT_NEAR(w.values().lfo3Rate, std::exp(6.8024f * 0.5f - 2.70805f) * kControlPeriod, 1e-9f);
    rig.controls.set(kControlLfoRateSwitch, 1.0f);
    w.setParameter(87, 0.5f);
    // With the switch on, the position is 0.75 and the rate is about 10.95 per second.
    EXPECT_NEAR(w.values().lfo3Rate, std::exp(6.8024f * 0.75f - 2.70805f) * kControlPeriod, 1e-8f);
}

// Defined again for the local table below, since the first definition ended with the parameter
// table.
#define VALUE(field) [](const KZStrataElement& e) { return static_cast<float>(e.values().field); }

// Every value that reads a part offset follows "Receive CC/EE" both ways, not
// only those the switch used to re-apply.
TEST(StrataElementParameters, ReceiveCcEeSwitchesEveryOffsetOffAndOn)
{
    Rig rig;
    KZStrataElement& element = rig.make(kStrataElementSample);
    // Without this the LFO rate would ignore its offset and its two columns would be equal.
    rig.controls.set(kControlLfoRateSwitch, 1.0f);
    // Each offset gets the same 0.25, so the offset column can be worked out as the parameter's
    // law at the value plus 0.25.
    for (int code : {kOffsetWave, kOffsetLfoRate, kOffsetFilterDecay, kOffsetStart, kOffsetGlide, kOffsetSustain,
             kOffsetFilterSustain})
        rig.controls.set(kControlOffsetValue + code, 0.25f);
    const float second = 1.0f; // timeCurve(0.5) = 4 * 0.5^2
    struct Case {
        const char* name;
        int index;
        float value;
        Getter get;
        float plain; // the parameter's law at 0.5 (0.3 for the start point)
        float offset; // the law of the value plus 0.25
    };
    // The start point goes from 0.3 to 0.55. The times go from 1 second at 0.5 to 32 * 0.75^5,
    // about 7.59 seconds, at 0.75. The formant goes from 0 to 6 semitones, because 24 * 0.75 + 0.5
    // rounds down to 18 and 12 is taken off.
    const Case cases[] = {
        {"start point", 67, 0.3f, VALUE(startPoint), 0.3f, 0.55f},
        {"glide time", 78, 0.5f, VALUE(glideCoefficient), 1.0f - std::exp(-3.45f * kControlPeriod / second),
            1.0f - std::exp(-3.45f * kControlPeriod / (32.0f * std::pow(0.75f, 5.0f)))},
        {"LFO 3 rate", 87, 0.5f, VALUE(lfo3Rate), std::exp(6.8024f * 0.5f - 2.70805f) * kControlPeriod,
            std::exp(6.8024f * 0.75f - 2.70805f) * kControlPeriod},
        {"F. Sustain", 113, 0.5f, VALUE(filtEnv.sustain), 0.5f, 0.75f},
        {"F. Release", 115, 0.5f, VALUE(filtEnv.release), second, 32.0f * std::pow(0.75f, 5.0f)},
        {"Sustain", 128, 0.5f, VALUE(ampEnv.sustain), 0.5f, 0.75f},
        {"Formant", 22, 0.5f, VALUE(sample.formantShift), 0.0f, 6.0f},
    };
    // All values are written before the switch is touched, so whatever changes afterwards is due
    // to the switch alone.
    for (const Case& c : cases)
        element.setParameter(c.index, c.value);
    element.setParameter(2, 0.0f);
    // The fixed 1e-9 is needed for the formant, whose plain value is 0 and would otherwise have no
    // tolerance at all.
    for (const Case& c : cases)
        EXPECT_NEAR(c.get(element), c.plain, 1e-6f * std::fabs(c.plain) + 1e-9f) << "off: " << c.name;
    // Nothing is written again in between, so the offsets must return from the stored values and
    // the controls.
    element.setParameter(2, 1.0f);
    for (const Case& c : cases)
        EXPECT_NEAR(c.get(element), c.offset, 1e-6f * std::fabs(c.offset) + 1e-9f) << "on: " << c.name;
}

#undef VALUE

// A Sample element's variant mode (type parameter 17) and legato attacks
// belong to its type: writing the type it has keeps them.
TEST(StrataElementParameters, WritingTheCurrentTypeKeepsTheTypeSettings)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementSample);
    e.setParameter(17, choice(5, 16));
    e.setParameter(29, 1.0f);
    // Stops the test at once, because keeping the mode proves nothing if it was never set.
    ASSERT_EQ(e.values().sample.variantMode, 5);
    // Writes back the stored number itself, which is bound to select the same type.
    e.setParameter(1, e.getParameter(1));
    EXPECT_EQ(e.type(), kStrataElementSample);
    EXPECT_EQ(e.values().sample.variantMode, 5);
    EXPECT_FLOAT_EQ(e.values().sample.legatoAttack, 0.25f); // v^2 / 4
    // Another type and back: the stored settings are applied again.
    e.setParameter(1, choice(kStrataElementFm, 16));
    // Index 17 has another meaning on an FM element, so the sample setting falls back to 0 while
    // the stored parameter stays.
    EXPECT_EQ(e.values().sample.variantMode, 0);
    e.setParameter(1, choice(kStrataElementSample, 16));
    // Parameter 17 was not written again; choosing the type applied its stored value.
    EXPECT_EQ(e.values().sample.variantMode, 5);
}

TEST(StrataElementParameters, MonoModeFollowsVoiceModeAndOverride)
{
    struct Case {
        // The cases use 0.0 for poly, 0.5 for no forcing and 1.0 for mono.
        float voiceMode; // part control 30
        float mono; // parameter 57
        bool receive;
        bool knob; // a knob destination points at 57
        // The word override is special to C++ only in certain places in a declaration, so it is a
        // valid field name. 0 means that the part sets no override.
        int override;
        int expected;
    };
    // The last two rows separate the rules: override 3 turns mode 1 into 3 but leaves mode 0 as it
    // is, so an override can change the kind of mono but cannot switch mono on.
    const Case cases[] = {
        {0.0f, choice(2, 5), true, false, 0, 0}, // poly voice mode forces poly
        {0.0f, choice(2, 5), false, false, 0, 2}, // unless offsets are not received
        {0.0f, choice(2, 5), true, true, 0, 2}, // or a knob drives it
        {0.5f, choice(2, 5), true, false, 0, 2},
        {1.0f, choice(0, 5), true, false, 0, 4}, // mono voice mode turns poly into last note
        {1.0f, choice(1, 5), true, false, 0, 1},
        {0.5f, choice(1, 5), true, false, 3, 3}, // the part's override replaces a mono mode
        {0.5f, choice(0, 5), true, false, 3, 0}, // but not poly
    };
    for (const Case& c : cases) {
        Rig rig;
        // Set before the element is made and before 57 is written, so it is in place when the mode
        // is derived.
        rig.controls.set(kControlVoiceMode, c.voiceMode);
        KZStrataElement& e = rig.make(kStrataElementFm);
        e.setParameter(2, c.receive ? 1.0f : 0.0f);
        e.setMonoOverride(c.override);
        if (c.knob) {
            // The depth factor is 0, so the knob adds nothing. What this case tests is that
            // routing a knob to 57 is enough to lift the forced poly mode.
            e.setParameter(7, 0.5f); // depth 0.5: no change to the value
            e.setParameter(6, destination(57));
        }
        // Comes last, so the mode is derived with the receive switch, the override and the knob
        // already in place.
        e.setParameter(57, c.mono);
        EXPECT_EQ(e.values().monoMode, c.expected) << c.voiceMode << " " << c.mono;
    }
}

TEST(StrataElementParameters, SilentWhenMutedOrWithoutLevel)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementFm);
    EXPECT_FALSE(e.silent());
    // 2 * 0.007^2 = 0.000098, just below the limit, so the level need not be exactly 0 to count as
    // silent.
    e.setParameter(139, 0.007f); // 2 v^2 < 0.0001
    EXPECT_TRUE(e.silent());
    e.setParameter(139, 0.5f);
    EXPECT_FALSE(e.silent());
    // The level is back at 0.5 here, so the mute alone makes the element silent.
    e.setParameter(0, 1.0f);
    EXPECT_TRUE(e.silent());

    // An effect element without level still runs.
    KZStrataElement& fx = rig.make(kStrataElementEffect);
    fx.setParameter(139, 0.0f);
    // Had level 0 made it silent, an effect element would stop processing whenever its own output
    // was turned down.
    EXPECT_FALSE(fx.silent());
}

// ---- Modulation slots ----

// Slot settings as values: x is the parameter (-1..1), d the depth (-1..1).
float parameterValue(float x)
{
    // Undoes the slot's spread from 0..1 to -1..1, so x = -0.5 is stored as 0.25.
    return (x + 1.0f) / 2.0f;
}

// Inverts the signed square law. For d = 0.25 the root of 0.0625 is 0.25, so the result is 0.75,
// and 4 * 0.25 * 0.25 gives 0.25 back. d must lie within -1..1, or the result leaves 0..1.
float depthValue(float d)
{
    // d = 4 (v - 0.5) |v - 0.5|
    return 0.5f + std::copysign(std::sqrt(std::fabs(d) / 4.0f), d);
}

struct SlotRow {
    int source;
    // Holds either a second source or an operator number. In the table, 24 is a source while 29 to
    // 58 are operators.
    int second;
    float x;
    int destination;
    float d;
    float p; // derived parameter
    float dd; // derived depth
    // The state the operator begins with; it is 0 except for the quantisers and the log ramp.
    float s0;
    int op;
    // The sources the voice reads. They can differ from the settings: sample and hold with source
    // 0 reads the filter input.
    int sourceA;
    int sourceB;
};

// The step of a ramp that lasts one second. Shorter times give proportionally larger steps.
constexpr float kDt = 32.0f / 44100.0f;

// In standard slots, x shares the depth between the plain source and its product with the second:
// x = 0.5 at full depth gives 0.5 and 0.5, x = -0.5 gives 1 and -0.5. The destination scales both,
// by ln 2 for pitch. Operator slots keep the whole depth and use x for their own setting. Sample
// and hold places its time at (x + 1) / 2, so x = 0 means one second; the linear ramp places it at
// |x| and takes its direction from the sign.
const SlotRow kSlotRows[] = {
    // Standard slots
    {kModSourceVelocity, 0, 0.0f, kModDestinationPitch, 1.0f, kLn2, 0.0f, 0, kModOpStandard, 3, 0},
    {kModSourceLfo1, kModSourceModWheel, 0.5f, kModDestinationWave, 1.0f, 0.5f, 0.5f, 0, kModOpStandard, 23, 6},
    {kModSourceLfo1, kModSourceModWheel, -0.5f, kModDestinationWave, 1.0f, 1.0f, -0.5f, 0, kModOpStandard, 23, 6},
    {kModSourceLfo1, kModSourceNoteBend, 1.0f, kModDestinationPan, 0.25f, 0.0f, 0.25f, 0, kModOpStandard, 23, 59},
    {kModSourceModWheel, 0, 0.0f, kModDestinationAmplitude, 0.25f, 0.25f, 0.0f, 0, kModOpAmplitudeUnipolar, 6, 0},
    {kModSourceKnob6, 0, 0.0f, kModDestinationAmplitude, 0.25f, 0.25f, 0.0f, 0, kModOpAmplitudeUnipolar, 19, 0},
    {kModSourcePitchBend, 0, 0.0f, kModDestinationAmplitude, 0.25f, 0.25f, 0.0f, 0, kModOpAmplitude, 8, 0},
    {kModSourceVelocity, 0, 0.0f, kModDestinationAmplitude, 0.25f, 0.25f, 0.0f, 0, kModOpAmplitude, 3, 0},
    {kModSourceModWheel, kModSourceLfo2, 0.0f, kModDestinationAmplitude, 0.25f, 0.25f, 0.0f, 0, kModOpAmplitude, 6, 24},
    {kModSourceKey, 0, 0.0f, kModDestinationCutoff, 1.0f, 1.0f, 0.0f, 0, kModOpStandard, 4, 0},
    {kModSourceLfo1, 0, 0.0f, kModDestinationCutoff, 1.0f, 20.0f * kLn2, 0.0f, 0, kModOpStandard, 23, 0},
    {kModSourceLfo1, kModSourceLfo2, 0.5f, kModDestinationLfo3Rate, 1.0f, 0.5f * kLn2, 0.5f * kLn2, 0, 0, 23, 24},
    {kModSourceLfo1, 0, 0.0f, kModDestinationModEnvRate, 0.25f, 0.25f * kLn2, 0.0f, 0, 0, 23, 0},
    // Operator slots: D stays, only D is scaled
    {kModSourceLfo1, 29, 0.5f, kModDestinationPitch, 1.0f, 1.25f, kLn2, 0, kModOpAdd, 23, 0},
    {kModSourceLfo1, 30, -0.5f, 0, 0.25f, -1.25f, 0.25f, 0, kModOpMultiply, 23, 0},
    {kModSourceLfo1, 32, -0.5f, 0, 1.0f, -0.5f, 1.0f, 0, kModOpClipPlusNegative, 23, 0},
    {kModSourceLfo1, 32, 0.5f, 0, 1.0f, 0.5f, 1.0f, 0, kModOpClipPlus, 23, 0},
    {kModSourceLfo1, 33, 0.5f, 0, 1.0f, 0.5f, 1.0f, 0, kModOpClipMinusPositive, 23, 0},
    {kModSourceLfo1, 34, 0.5f, 0, 1.0f, 0.5f, 1.0f, 0, kModOpRectPlus, 23, 0},
    {kModSourceLfo1, 36, -0.5f, 0, 1.0f, -0.5f * 0.5847f, 1.0f, 0, kModOpCurve, 23, 0},
    {kModSourceLfo1, 36, 0.5f, 0, 1.0f, 0.5f, 1.0f, 0, kModOpCurve, 23, 0},
    {kModSourceLfo1, 37, 0.5f, 0, 1.0f, 4.0f * 3.14159265f, 1.0f, 0, kModOpSine, 23, 0},
    {kModSourceLfo1, 38, -0.5f, 0, 1.0f, -2.5f, 1.0f, 0, kModOpExp, 23, 0},
    {kModSourceLfo1, 41, 0.0f, 0, 1.0f, 4.499f, 1.0f, 0.25f, kModOpQuant1, 23, 0},
    {kModSourceLfo1, 42, 0.0f, 0, 1.0f, 3.999f, 1.0f, 0.25f, kModOpQuant1, 23, 0},
    {kModSourceLfo1, 41, -1.0f, 0, 1.0f, 0.499f, 1.0f, 2.0f, kModOpQuant2, 23, 0}, // m = 1
    {kModSourceLfo1, 41, 1.0f, 0, 1.0f, 15.999f, 1.0f, 2.0f / 31.0f, kModOpQuant2, 23, 0}, // m = 31
    {0, 43, 0.0f, 0, 1.0f, kDt, 1.0f, 0, kModOpSampleHold, kModSourceFilterInput, 0},
    {kModSourceLfo1, 43, 0.0f, 0, 1.0f, kDt, 1.0f, 0, kModOpSampleHold, 23, 0},
    {kModSourceLfo1, 44, 0.0f, 0, 1.0f, 0.1f * (1.0f - std::exp(-3.45f * kDt)), 1.0f, 0, kModOpDrift, 23, 0},
    {kModSourceLfo1, 45, 0.0f, 0, 1.0f, 6.28318531f * kDt, 1.0f, 0, kModOpSineAmp, 23, 0},
    {kModSourceLfo1, 47, 0.5f, 0, 1.0f, kDt, 1.0f, 0, kModOpLinRamp, 23, 0},
    {kModSourceLfo1, 47, -0.5f, 0, 1.0f, kDt, 1.0f, 0, kModOpLinRampReversed, 23, 0},
    {kModSourceLfo1, 48, 0.5f, 0, 1.0f, 0.5f * kDt, 1.0f, 0, kModOpDelayRamp, 23, 0},
    {kModSourceLfo1, 51, -0.5f, 0, 1.0f, 0.5f * kDt, 1.0f, 0, kModOpTriEnvReversed, 23, 0},
    {kModSourceLfo1, 52, 0.0f, 0, 1.0f, 1.0f, 1.0f, 0, kModOpGateEnv, 23, 0}, // zero time: at once
    {kModSourceLfo1, 49, 0.5f, 0, 1.0f, 1.0f - std::exp(-3.45f * kDt), 1.0f, 0, kModOpExpRamp, 23, 0},
    {kModSourceLfo1, 50, 0.5f, 0, 1.0f, std::exp(6.9077553f * kDt), 1.0f, 0.001f, kModOpLogRamp, 23, 0},
    {kModSourceLfo1, 53, 0.0f, 0, 1.0f, 1.0f - std::exp(-3.45f * kDt), 1.0f, 0, kModOpLogLag, 23, 0},
    {kModSourceLfo1, 54, 0.0f, 0, 1.0f, kDt, 1.0f, 0, kModOpLinLag, 23, 0},
    {kModSourceLfo1, 55, 1.0f, 0, 1.0f, 0.0f, 1.0f, 0, kModOpPeakHold, 23, 0},
    {kModSourceLfo1, 56, 0.0f, 0, 1.0f, kDt, 1.0f, 0, kModOpDiffHold, 23, 0},
    {kModSourceLfo1, 57, 0.5f, 0, 1.0f, 0.5f, 1.0f, 0, kModOpCrossfade, 23, 0},
    {kModSourceLfo1, 58, 0.5f, kModDestinationPitch, 1.0f, 0.5f, kLn2, 0, kModOpStandard, 23, 0},
};

TEST(StrataElementParameters, SlotSettingsDeriveWhatTheVoiceLoads)
{
    Rig rig;
    for (const SlotRow& row : kSlotRows) {
        KZStrataElement& e = rig.make(kStrataElementFm);
        // Any slot would do; one past the first also checks that the five-parameter stride is
        // right.
        const int k = 5;
        // A slot takes five parameters in a row: source, second, x, destination and depth.
        const int base = KZStrataElement::kFirstSlotParameter + 5 * k;
        e.setParameter(base + 0, choice(row.source, 72));
        e.setParameter(base + 1, choice(row.second, 72));
        e.setParameter(base + 2, parameterValue(row.x));
        e.setParameter(base + 3, choice(row.destination, 16));
        // The derived values depend on all five settings, so they are read only after the last one
        // is written.
        e.setParameter(base + 4, depthValue(row.d));
        const KZStrataSlotSettings& slot = e.slot(k);
        const auto where = ::testing::Message() << "source " << row.source << " second " << row.second << " x " << row.x
                                                << " destination " << row.destination;
        // The plain settings are checked before the derived ones, which tells a decoding error
        // from an error in the law.
        EXPECT_EQ(slot.source, row.source) << where;
        EXPECT_EQ(slot.second, row.second) << where;
        EXPECT_NEAR(slot.parameter, row.x, 1e-6f) << where;
        EXPECT_NEAR(slot.depth, row.d, 1e-5f) << where;
        // Relative above 1, since the sine and cutoff rows reach 12 and more, where float rounding
        // alone is larger.
        EXPECT_NEAR(slot.derivedParameter, row.p, 2e-5f * std::max(1.0f, std::fabs(row.p))) << where;
        EXPECT_NEAR(slot.derivedDepth, row.dd, 2e-5f) << where;
        EXPECT_FLOAT_EQ(slot.startState, row.s0) << where;
        EXPECT_EQ(slot.op, row.op) << where;
        EXPECT_EQ(slot.sourceA, row.sourceA) << where;
        EXPECT_EQ(slot.sourceB, row.sourceB) << where;
    }
}

// Checks one operator that follows the tempo and one that does not, on the same slot and with the
// same one-second setting.
TEST(StrataElementParameters, SlotTimesFollowTheTempoFactor)
{
    Rig rig;
    // The ratio scales times: half of one second is 0.5 s, so the step per control period doubles.
    rig.controls.set(kControlTempoRatio, 0.5f); // 240 bpm
    KZStrataElement& e = rig.make(kStrataElementFm);
    e.setParameter(123, 1.0f); // "Tempo to Env Rates"
    const int base = KZStrataElement::kFirstSlotParameter;
    e.setParameter(base, choice(kModSourceLfo1, 72));
    // x = 0 sets the time position to 0.5, which is one second before the tempo is applied.
    e.setParameter(base + 2, parameterValue(0.0f));
    e.setParameter(base + 1, choice(43, 72)); // S+H over half a second
    EXPECT_NEAR(e.slot(0).derivedParameter, 2.0f * kDt, 1e-9f);
    e.setParameter(base + 1, choice(53, 72)); // "Log Lag" does not follow the tempo
    EXPECT_NEAR(e.slot(0).derivedParameter, 1.0f - std::exp(-3.45f * kDt), 1e-7f);
}

TEST(StrataElementParameters, SecondWaveDestinationScalesOnlyForWavetables)
{
    Rig rig;
    for (int type : {kStrataElementWavetable, kStrataElementAnalog}) {
        KZStrataElement& e = rig.make(type);
        const int base = KZStrataElement::kFirstSlotParameter;
        e.setParameter(base, choice(kModSourceLfo1, 72));
        e.setParameter(base + 3, choice(kModDestinationWave2, 16));
        // The stored 1.0 gives depth 4 * 0.5 * 0.5 = 1, so the derived parameter shows the
        // destination's scale by itself.
        e.setParameter(base + 4, 1.0f);
        EXPECT_NEAR(e.slot(0).derivedParameter, type == kStrataElementWavetable ? kLn2 : 1.0f, 1e-6f);
    }
}

// slotsInUse() limits how many slots need to be run, and the slot stamp tells which slot changed
// last.
TEST(StrataElementParameters, SlotsInUseAndTheSlotStamp)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementFm);
    auto base = [](int k) { return KZStrataElement::kFirstSlotParameter + 5 * k; };
    const int stamp = e.slotStamp();
    e.setParameter(base(2), choice(kModSourceLfo1, 72));
    // This is the highest used slot plus one, not a number of filled slots: slots 0 and 1 are
    // empty here.
    EXPECT_EQ(e.slotsInUse(), 3);
    // The low byte holds the slot last changed; the bits above it count the changes.
    EXPECT_EQ(e.slotStamp() & 0xFF, 2);
    // Shifting both stamps first leaves out the slot byte, so just the change counter is compared.
    EXPECT_EQ((e.slotStamp() >> 8) - (stamp >> 8), 1);
    // Sets an operator while the slot's source is still 0, which must be enough for the slot to
    // count as used.
    e.setParameter(base(9) + 1, choice(30, 72));
    EXPECT_EQ(e.slotsInUse(), 10);
    EXPECT_EQ(e.slotStamp() & 0xFF, 9);

    // Cleared by hand so that the check below can only see a flag raised by the next write.
    rig.controls.set(kControlChanged, 0.0f);
    e.setParameter(base(9) + 1, 0.0f);
    // With slot 9 empty again, the search must go back past the gap to slot 2, not just one slot
    // down.
    EXPECT_EQ(e.slotsInUse(), 3);
    EXPECT_EQ(rig.controls.get(kControlChanged), 1.0f);
    e.setParameter(base(2), 0.0f);
    EXPECT_EQ(e.slotsInUse(), 0);

    // Indices 252..255 are only stored.
    const int before = e.slotStamp();
    // The index lies past the last slot but below 256, so it is neither folded nor taken for part
    // of a slot.
    e.setParameter(253, 0.7f);
    EXPECT_FLOAT_EQ(e.getParameter(253), 0.7f);
    EXPECT_EQ(e.slotStamp(), before);
}

} // namespace
