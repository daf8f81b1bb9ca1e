/*
 * Checks what starting a note on an element answers: 0 for silence, otherwise the product of a key
 * gain and a velocity gain, together with the zone and data it picked. noteOn takes key, velocity,
 * flags, a switch that ignores the velocity range, and whether the first zone or the next one is
 * wanted. Tests set parameters and part controls first, call settle() where an item has to be
 * loaded, then start notes. Notes leave state behind, such as the note counter and the current
 * zone, so the case tables build a fresh rig for each case.
 */
#include "ElementRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using elementtest::choice;
using elementtest::Rig;
using namespace elementtest;

// Key gain and velocity gain are 10000 each at full level; their product, 100,000,000, fits 32
// bits with room to spare.
constexpr std::uint32_t kUnity = 10000u * 10000u;

// Keys 0..127 that sound at velocity 100.
std::vector<int> soundingKeys(KZStrataElement& e)
{
    // Each probe is a real note start, so it also advances the element's note counter when the key
    // lies in range.
    std::vector<int> keys;
    for (int key = 0; key < 128; ++key)
        if (e.noteOn(key, 100, 0, 0, true) != 0)
            keys.push_back(key);
    return keys;
}

TEST(StrataElementNotes, KeyRangeOfOneKeySoundsOnlyThatKey)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementFm);
    e.setParameter(49, 0.5f);
    e.setParameter(50, 0.5f);
    e.setParameter(51, 0.0f);
    EXPECT_EQ(soundingKeys(e), std::vector<int>{63});
    EXPECT_EQ(e.noteOn(63, 100, 0, 0, true), kUnity);
    // Keys outside 0..127 read the table's ends.
    EXPECT_EQ(e.noteOn(-40, 100, 0, 0, true), 0u);
    EXPECT_EQ(e.noteOn(1000, 100, 0, 0, true), 0u);
    e.setParameter(50, 1.0f);
    EXPECT_EQ(e.noteOn(1000, 100, 0, 0, true), kUnity);
    // This is the smallest int, written as a difference because its magnitude does not fit an int.
    // It reads the entry of key 0, which lies below the low key 63.
    EXPECT_EQ(e.noteOn(-0x7FFFFFFF - 1, 100, 0, 0, true), 0u);

    // Low above high: the keys between are silent.
    e.setParameter(49, choice(70, 128));
    e.setParameter(50, choice(49, 128));
    const std::vector<int> keys = soundingKeys(e);
    EXPECT_EQ(keys.size(), 128u - 20u);
    for (int key = 50; key < 70; ++key)
        EXPECT_EQ(e.noteOn(key, 100, 0, 0, true), 0u) << key;

    // A fade lowers the gain beside the range.
    e.setParameter(49, 0.5f);
    e.setParameter(50, 0.5f);
    // One key outside the range gives 10000 - 5000 = 5000, two keys outside give 0. The velocity
    // factor stays at 10000.
    e.setParameter(51, 0.1f); // width 2, step 5000
    EXPECT_EQ(e.noteOn(62, 100, 0, 0, true), 5000u * 10000u);
    EXPECT_EQ(e.noteOn(64, 100, 0, 0, true), 5000u * 10000u);
    EXPECT_EQ(e.noteOn(61, 100, 0, 0, true), 0u);
}

TEST(StrataElementNotes, VelocityRangeAndIgnoredVelocityFade)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementFm);
    e.setParameter(52, choice(40, 128));
    e.setParameter(53, choice(80, 128));
    EXPECT_EQ(e.noteOn(60, 39, 0, 0, true), 0u);
    EXPECT_EQ(e.noteOn(60, 40, 0, 0, true), kUnity);
    EXPECT_EQ(e.noteOn(60, 80, 0, 0, true), kUnity);
    EXPECT_EQ(e.noteOn(60, 81, 0, 0, true), 0u);
    // The fourth argument at 1 takes the velocity range out of the gain, so 81 sounds at full
    // level although the range ends at 80.
    EXPECT_EQ(e.noteOn(60, 81, 0, 1, true), kUnity);
    // Velocities outside 0..127 read the table's ends.
    EXPECT_EQ(e.noteOn(60, 500, 0, 0, true), 0u);
    EXPECT_EQ(e.noteOn(60, -5, 0, 0, true), 0u);
}

TEST(StrataElementNotes, TriggerConditionsReadTheFlags)
{
    struct Case {
        int condition;
        int flags;
        bool sounds;
    };
    // Conditions 1 and 2 test the mod wheel flag for set and clear, 3 and 4 sustain for clear and
    // set, 5 and 6 the alternate flag for set and clear. The silent rows of 4 and 5 set a
    // different flag, which must not satisfy them.
    const Case cases[] = {
        {0, 0, true},
        {1, kNoteModWheelUp, true},
        {1, 0, false},
        {2, 0, true},
        {2, kNoteModWheelUp, false},
        {3, 0, true},
        {3, kNoteSustainDown, false},
        {4, kNoteSustainDown, true},
        {4, kNoteModWheelUp, false},
        {5, kNoteAlternate, true},
        {5, kNoteSustainDown, false},
        {6, kNoteModWheelUp, true},
        {6, kNoteAlternate, false},
        {9, 0, true}, // "No Arp": the part's concern
        {15, 0, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        KZStrataElement& e = rig.make(kStrataElementFm);
        e.setParameter(55, choice(c.condition, 16));
        EXPECT_EQ(e.noteOn(60, 100, c.flags, 0, true) != 0, c.sounds) << c.condition << " " << c.flags;
    }
}

TEST(StrataElementNotes, ElementNoteConditionsCountNotesThatPassTheKeyRange)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementFm);
    e.setParameter(55, choice(7, 16)); // "Odd Elem Note"
    // Notes are counted after the key range check and before the odd or even test: 40 and 41 do
    // not count, the silent 62 and 64 do. So 61 to 65 are notes 1 to 5, and the odd ones sound.
    e.setParameter(49, choice(60, 128));
    std::vector<bool> sounded;
    for (int key : {61, 40, 62, 63, 41, 64, 65}) // 40 and 41 lie below the range
        sounded.push_back(e.noteOn(key, 100, 0, 0, true) != 0);
    EXPECT_EQ(sounded, (std::vector<bool>{true, false, false, true, false, false, true}));
    EXPECT_EQ(e.noteCounter(), 5);

    // Changing the condition does not restart the counter. The next notes are 6 and 7, so the
    // first sounds and the second does not.
    e.setParameter(55, choice(8, 16)); // "Even Elem Note"
    EXPECT_TRUE(e.noteOn(60, 100, 0, 0, true) != 0);
    EXPECT_FALSE(e.noteOn(60, 100, 0, 0, true) != 0);
}

TEST(StrataElementNotes, SilentAndEffectElementsStartNothing)
{
    Rig rig;
    KZStrataElement& fx = rig.make(kStrataElementEffect);
    EXPECT_EQ(fx.noteOn(60, 100, 0, 0, true), 0u);
    KZStrataElement& muted = rig.make(kStrataElementFm);
    // Muting stops the note before it reaches the counter, so muted notes do not shift the odd and
    // even sequence.
    muted.setParameter(0, 1.0f);
    EXPECT_EQ(muted.noteOn(60, 100, 0, 0, true), 0u);
    EXPECT_EQ(muted.noteCounter(), 0);
    KZStrataElement& quiet = rig.make(kStrataElementModel);
    EXPECT_NE(quiet.noteOn(60, 100, 0, 0, true), 0u);
    quiet.setParameter(139, 0.0f);
    EXPECT_EQ(quiet.noteOn(60, 100, 0, 0, true), 0u);
}

// ---- Velocity layers ----

TEST(StrataElementNotes, VelocityLayersFollowTheLayerControl)
{
    struct Case {
        float layer; // part control 40
        bool second; // item named "?????2..."
        int velocity;
        int expected;
    };
    // x is 256 - 1024 * layer, not below 0: 0.25 gives 0, 0.125 gives 128, -0.5 gives 768. Rows
    // lie 256 apart and thresholds between them are interpolated. The result is the row 1 value
    // (46, 69, 92, 116) in the column of the last threshold reached, or 1 below the first. At x =
    // 128, velocity 98 has reached 49 and 71 but not 99, so it answers 69. In row 3 two thresholds
    // are 0, so even velocity 0 gets 69.
    const Case cases[] = {
        // x = 0: row 0 (52, 73, 106, 128) against the results of row 1
        {0.25f, false, 50, 1},
        {0.25f, false, 52, 46},
        {0.25f, false, 80, 69},
        {0.25f, false, 110, 92},
        {0.25f, false, 127, 92},
        // x = 256: row 1 itself
        {0.0f, false, 45, 1},
        {0.0f, false, 120, 116},
        // x = 128: halfway between rows 0 and 1 (49, 71, 99, 122)
        {0.125f, false, 48, 1},
        {0.125f, false, 49, 46},
        {0.125f, false, 98, 69},
        {0.125f, false, 99, 92},
        {0.125f, false, 122, 116},
        // x = 768 and beyond: row 3 (0, 0, 37, 91)
        {-0.5f, false, 0, 69},
        {-0.5f, false, 37, 92},
        {-0.5f, false, 91, 116},
        // x below 0 is held at row 0
        {1.0f, false, 51, 1},
        // the second set: rows 4..7, results of row 5
        {0.25f, true, 79, 1},
        {0.25f, true, 80, 72},
        {0.25f, true, 125, 102},
        {0.0f, true, 121, 121},
        {-0.5f, true, 64, 115},
        {-0.5f, true, 103, 121},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.controls.set(kControlLayer, c.layer);
        KZStrataElement& e = rig.make(kStrataElementSample);
        e.setParameter(18, choice(kSampleBank, 129));
        // No settle() follows, so the layer, and the set that the item's name selects, must be
        // known while the item is merely requested.
        e.setParameter(19, choice(c.second ? kLayerTwo : kSplit, 129));
        EXPECT_EQ(e.velocityLayer(c.velocity), c.expected) << c.layer << " " << c.velocity;
    }
}

// ---- Zone choice of Sample elements ----

struct SampleRig : Rig {
    // A Sample element playing keymap item of bank 12 with plain velocity
    // laws: offset 64, scale 1, no random, no formant.
    KZStrataElement& sample(int item, bool load = true)
    {
        KZStrataElement& e = make(kStrataElementSample);
        e.setParameter(18, choice(kSampleBank, 129));
        e.setParameter(19, choice(item, 129));
        e.setParameter(22, 0.5f); // formant 0
        e.setParameter(23, 0.5f); // no velocity to formant
        e.setParameter(33, 0.5f); // velocity offset 64
        e.setParameter(34, 0.5f); // velocity scale 1
        e.setParameter(35, 0.0f); // no velocity random
        if (load)
            settle();
        return e;
    }

    const std::uint8_t* sampleData(int index) const { return content.getSample(kStrataSampleBank, kSampleBank, index); }
};

TEST(StrataElementNotes, SampleZoneAndSampleByKey)
{
    SampleRig rig;
    KZStrataElement& e = rig.sample(kSplit, false);
    // Requested but not loaded yet: no note.
    EXPECT_EQ(e.noteOn(50, 100, 0, 0, true), 0u);
    rig.settle();

    // Without this check a missing sample could let the comparison below pass as null against
    // null.
    ASSERT_NE(rig.sampleData(1), nullptr);
    EXPECT_EQ(e.noteOn(50, 100, 0, 0, true), kUnity);
    EXPECT_EQ(e.playingData(), rig.sampleData(1));
    ASSERT_NE(e.zone(), nullptr);
    EXPECT_EQ(e.zone()->highKey(), 59);
    EXPECT_EQ(e.noteOn(70, 100, 0, 0, true), kUnity);
    EXPECT_EQ(e.playingData(), rig.sampleData(2));
    // A sorted keymap has no further layers.
    EXPECT_EQ(e.noteOn(70, 100, 0, 0, false), 0u);
    EXPECT_EQ(e.playingItemId(), makeStrataItemId(kStrataSampleBank, kSampleBank, kSplit));
}

TEST(StrataElementNotes, RangeModeKeymapsGiveOneLayeredZoneAfterAnother)
{
    SampleRig rig;
    KZStrataElement& e = rig.sample(kLayers);
    // True searches the keymap from its start, false goes on from the zone found last. A caller
    // repeats with false until it gets 0; further calls keep answering 0 and do not start over.
    EXPECT_NE(e.noteOn(60, 100, 0, 0, true), 0u);
    EXPECT_EQ(e.playingData(), rig.sampleData(1));
    EXPECT_NE(e.noteOn(60, 100, 0, 0, false), 0u);
    EXPECT_EQ(e.playingData(), rig.sampleData(3));
    // The final zone names no sample, and nothing follows it.
    EXPECT_EQ(e.noteOn(60, 100, 0, 0, false), 0u);
    EXPECT_EQ(e.noteOn(60, 100, 0, 0, false), 0u);
    EXPECT_EQ(e.noteOn(60, 100, 0, 0, false), 0u);
    // A next-zone call before any zone was found plays nothing.
    KZStrataElement& fresh = rig.sample(kLayers);
    EXPECT_EQ(fresh.noteOn(60, 100, 0, 0, false), 0u);
}

TEST(StrataElementNotes, ZoneKeyFollowsPitchSettingsAndFormant)
{
    struct Case {
        int key;
        float keytrack; // parameter 73: 4 v - 1
        float octave; // parameter 70
        float formant; // parameter 22
        int zoneKey;
    };
    // The zone key is 60.5 + tracking * (key - 60) + 12 * octaves - formant, with the fraction
    // dropped. In row two that is 60.5 + 0.5 * 12 = 66.5, so 66. choice(5, 9) lies one above the
    // middle choice 4, so one octave; choice(14, 25) lies two above 12. The last two rows move by
    // four octaves and run into the ends.
    const Case cases[] = {
        {72, 0.5f, 0.5f, 0.5f, 72},
        {72, 0.375f, 0.5f, 0.5f, 66}, // key tracking 0.5: 60.5 + 6
        {72, 0.25f, 0.5f, 0.5f, 60}, // no key tracking
        {60, 0.5f, choice(5, 9), 0.5f, 72}, // one octave up
        {60, 0.5f, 0.5f, choice(14, 25), 58}, // formant +2 plays a zone two keys lower
        {120, 0.5f, 1.0f, 0.5f, 127}, // held to 0..127
        {10, 0.5f, 0.0f, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SampleRig rig;
        KZStrataElement& e = rig.sample(kChromatic);
        e.setParameter(73, c.keytrack);
        e.setParameter(70, c.octave);
        e.setParameter(22, c.formant);
        ASSERT_NE(e.noteOn(c.key, 64, 0, 0, true), 0u);
        EXPECT_EQ(e.zone()->lowKey(), c.zoneKey) << c.key << " " << c.keytrack << " " << c.octave;
    }
}

TEST(StrataElementNotes, FixedPitchKeymapsChooseByFormant)
{
    SampleRig rig;
    KZStrataElement& e = rig.sample(kFixed);
    ASSERT_NE(e.noteOn(72, 64, 0, 0, true), 0u);
    EXPECT_TRUE(e.fixedPitch());
    // Key 72 does not choose the zone here: formant 0 gives 48 and +2 gives 50. By that rule +12
    // would give 60, so the 72 expected further down shows that the top setting goes by the played
    // key instead.
    EXPECT_EQ(e.zone()->lowKey(), 48);
    e.setParameter(22, choice(14, 25)); // formant +2
    ASSERT_NE(e.noteOn(72, 64, 0, 0, true), 0u);
    EXPECT_EQ(e.zone()->lowKey(), 50);
    e.setParameter(22, 1.0f); // formant +12: the key itself
    ASSERT_NE(e.noteOn(72, 64, 0, 0, true), 0u);
    EXPECT_EQ(e.zone()->lowKey(), 72);

    // A bank number below 10 marks fixed pitch until a keymap says otherwise.
    KZStrataElement& other = rig.sample(kChromatic);
    other.setParameter(18, choice(3, 129));
    EXPECT_TRUE(other.fixedPitch());
}

TEST(StrataElementNotes, ZoneVelocityLaws)
{
    struct Case {
        int velocity;
        float receive; // parameter 138
        float offset; // parameter 33
        float scale; // parameter 34
        int zoneVelocity;
    };
    // The zone velocity is offset + scale * (velocity - 64), held to 1..127. Scale 1.5 turns 100
    // into 64 + 54 = 118, scale -0.5 turns 40 into 64 + 12 = 76, and offset 74 moves 40 up to 50.
    // With parameter 138 at 0 a fixed difference of 8 replaces velocity - 64, giving 72.
    const Case cases[] = {
        {40, 1.0f, 0.5f, 0.5f, 40}, {127, 1.0f, 0.5f, 0.5f, 127}, {40, 0.0f, 0.5f, 0.5f, 72}, // velocity ignored: d = 8
        {40, 1.0f, 137.5f / 256.0f, 0.5f, 50}, // offset 74
        {100, 1.0f, 0.5f, 0.625f, 118}, // scale 1.5
        {127, 1.0f, 0.5f, 0.625f, 127}, // held to 127
        {40, 1.0f, 0.5f, 0.125f, 76}, // scale -0.5 turns velocities round
        {1, 1.0f, 0.0f, 0.5f, 1}, // held to 1
    };
    for (const Case& c : cases) {
        SampleRig rig;
        KZStrataElement& e = rig.sample(kVelocityLadder);
        e.setParameter(138, c.receive);
        e.setParameter(33, c.offset);
        e.setParameter(34, c.scale);
        ASSERT_NE(e.noteOn(60, c.velocity, 0, 0, true), 0u);
        EXPECT_EQ(e.zone()->lowVelocity(), c.zoneVelocity) << c.velocity;
    }
}

TEST(StrataElementNotes, VelocityReplacementTakesThePartsValue)
{
    SampleRig rig;
    // The fraction of 15.7 is dropped. The difference 60 takes the place of velocity - 64, so the
    // result is 64 + 60 = 124 and the played 10 has no part in it.
    rig.controls.set(kControlVelocity, 15.7f); // d = 8 * 15 - 60 = 60
    KZStrataElement& e = rig.sample(kReplaced);
    ASSERT_NE(e.noteOn(60, 10, 0, 0, true), 0u);
    EXPECT_EQ(e.zone()->lowVelocity(), 124);
}

TEST(StrataElementNotes, VariantModesChooseFixedItems)
{
    struct Case {
        int mode;
        float variant; // part control 41
        float wave; // item of parameter 19
        int item;
    };
    // The variant control splits into g = variant / 6 and r = variant % 6: 7 gives 1 and 1, 14
    // gives 2 and 2, 17 gives 2 and 5. The mode decides which r it answers to; when r does not
    // fit, the item is 128, none. A letter's item can depend on g: B is 11 in group 1 and 2 in
    // group 2.
    const Case cases[] = {
        {2, 7.0f, choice(3, 129), 11}, // g = 1, r = 1: B
        {2, 8.0f, choice(3, 129), 128}, // r = 2: none
        {1, 0.0f, choice(3, 129), 8}, // g = 0: A
        {1, 3.0f, choice(3, 129), 128},
        {3, 2.0f, choice(3, 129), 3}, // the wave while r <= 2
        {4, 14.0f, choice(3, 129), 2}, // g = 2: B
        {5, 3.0f, choice(3, 129), 10}, // D
        {6, 10.0f, choice(3, 129), 13}, // C of group 1
        {7, 5.0f, choice(3, 129), 3},
        {8, 17.0f, choice(3, 129), 3}, // g = 2: C
        {9, 1.0f, choice(5, 129), 5}, // other modes: the wave
        {0, 7.0f, choice(5, 129), 5},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.controls.set(kControlVariant, c.variant);
        KZStrataElement& e = rig.make(kStrataElementSample);
        e.setParameter(17, choice(c.mode, 16));
        e.setParameter(18, choice(kSampleBank, 129));
        // Earlier writes may have raised the flag. Clearing it here ties the check below to
        // parameter 19, which raises it even when the choice is no item.
        rig.controls.set(kControlChanged, 0.0f);
        e.setParameter(19, c.wave);
        EXPECT_EQ(e.sampleItemId() & 0xFF, c.item) << c.mode << " " << c.variant;
        EXPECT_EQ(rig.controls.get(kControlChanged), 1.0f);
        if (c.item < 128) {
            EXPECT_EQ(rig.useCount(kStrataSampleBank, kSampleBank, c.item), 1u);
        }
    }
}

TEST(StrataElementNotes, LayeredVariantModesNeedTheLayerControl)
{
    for (int mode : {3, 7}) {
        SampleRig rig;
        // Mode 3 plays the wave for a low remainder, mode 7 for a high one. 0 and 3 therefore make
        // sure that an item is chosen, and only the layer control can silence the note.
        rig.controls.set(kControlVariant, mode == 3 ? 0.0f : 3.0f);
        KZStrataElement& e = rig.sample(kSplit);
        e.setParameter(17, choice(mode, 16));
        // The mode changed after the helper had chosen the item, so the wave is written again to
        // choose under the new mode before settle() loads it.
        e.setParameter(19, choice(kSplit, 129));
        rig.settle();
        // The control is read when the note starts: the element is not touched between the two
        // notes, yet 0.28 silences it and 0.3 does not.
        rig.controls.set(kControlLayer, 0.28f);
        EXPECT_EQ(e.noteOn(60, 100, 0, 0, true), 0u) << mode;
        rig.controls.set(kControlLayer, 0.3f);
        EXPECT_NE(e.noteOn(60, 100, 0, 0, true), 0u) << mode;
    }
}

TEST(StrataElementNotes, SourceItemsPlayOneVoicePerNote)
{
    Rig rig;
    KZStrataElement& organ = rig.make(kStrataElementDrawbar);
    organ.setParameter(18, 0.0f);
    organ.setParameter(19, choice(0, 129));
    EXPECT_EQ(organ.noteOn(60, 100, 0, 0, true), 0u); // not loaded yet
    rig.settle();
    EXPECT_EQ(organ.noteOn(60, 100, 0, 0, true), kUnity);
    ASSERT_NE(organ.playingData(), nullptr);
    EXPECT_EQ(organ.noteOn(60, 100, 0, 0, false), 0u);
    EXPECT_EQ(organ.playingItemId(), makeStrataItemId(kStrataDrawbarBank, 0, 0));

    // Wavetable and Analog elements sound without their data.
    KZStrataElement& analog = rig.make(kStrataElementAnalog);
    // Unlike the organ, an Analog element starts at full gain before a wavetable is there, so a
    // sounding note may have null playingData().
    EXPECT_EQ(analog.noteOn(60, 100, 0, 0, true), kUnity);
    EXPECT_EQ(analog.playingData(), nullptr);
    analog.setParameter(34, choice(0, 129));
    rig.settle();
    EXPECT_EQ(analog.noteOn(60, 100, 0, 0, true), kUnity);
    EXPECT_NE(analog.playingData(), nullptr);
    EXPECT_EQ(analog.playingItemId(), makeStrataItemId(kStrataWavetableBank, 0, 0));
}

TEST(StrataElementNotes, UserSamplesAreAddressedBySlot)
{
    SampleRig rig;
    KZStrataElement& e = rig.make(kStrataElementSample);
    // The switch goes first, so that the bank and item written next are looked up under the user
    // bank type. Parameter 18 then carries the slot, with item 0.
    e.setParameter(152, 1.0f);
    e.setParameter(18, choice(kUserSampleSlot, 129));
    e.setParameter(19, choice(0, 129));
    EXPECT_EQ(rig.useCount(kStrataUserSampleBank, kUserSampleSlot, 0), 1u);
    rig.settle();
    EXPECT_NE(e.noteOn(60, 100, 0, 0, true), 0u);
    EXPECT_EQ(e.playingData(), rig.content.getSample(kStrataUserSampleBank, kUserSampleSlot, 1));
}

} // namespace
