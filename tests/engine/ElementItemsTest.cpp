/*
 * Checks how an element requests and releases the content items that its type and parameters name,
 * and how an Effect element creates, feeds and replaces its effect. Tests write parameters through
 * a Rig, then read the content's use counts, the unload ids gathered in rig.parent.unloads and the
 * part controls. With a parent, releases go to its queue, so a use count stays up after the
 * element has let go of an item. The effect tests follow stored values into RecordingEffect
 * objects, and old effects into the content's dispose queue, which manageMemory empties over
 * repeated calls.
 */
#include "ElementRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace elementtest;

// The type goes into the top byte, so a test can read it back with id >> 24. The element's own
// sampleItemId() and sourceItemId() lack that byte and are compared with plain bank and item
// values.
std::uint32_t id(int type, int bank, int item, bool variant = false)
{
    return makeStrataItemId(type, bank, item, variant);
}

// ---- Items ----

TEST(StrataElementItems, SampleToDrawbarQueuesOneUnloadAndOneRequest)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementSample);
    e.setParameter(18, choice(kSampleBank, 129));
    e.setParameter(19, choice(kSplit, 129));
    ASSERT_EQ(rig.useCount(kStrataSampleBank, kSampleBank, kSplit), 1u);
    rig.parent.unloads.clear();

    e.setParameter(1, choice(kStrataElementDrawbar, 16));
    EXPECT_EQ(e.type(), kStrataElementDrawbar);
    // The sample item waits on the part's queue; the organ named by the
    // stored bank and item is requested.
    EXPECT_EQ(rig.parent.unloads, (std::vector<std::uint32_t>{id(kStrataSampleBank, kSampleBank, kSplit)}));
    EXPECT_EQ(rig.totalUseCount(kStrataDrawbarBank), 1u);
    EXPECT_EQ(rig.useCount(kStrataDrawbarBank, kSampleBank, 0), 1u);
    EXPECT_EQ(e.sourceItemId(), kSampleBank << 8);
    EXPECT_EQ(e.sourceItemType(), kStrataDrawbarBank);
    EXPECT_EQ(e.sampleItemId() & 0xFF, KZStrataElement::kNoItem);
    EXPECT_FLOAT_EQ(e.getParameter(19), choice(kSplit, 129));
    EXPECT_EQ(rig.totalUseCount(kStrataSampleBank), 1u); // released by the queue, not here
}

TEST(StrataElementItems, SourceItemsGoBackUnderTheTypeTheyWereRequestedAs)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementDrawbar);
    e.setParameter(18, choice(kSampleBank, 129));
    e.setParameter(19, choice(0, 129));
    ASSERT_EQ(rig.useCount(kStrataDrawbarBank, kSampleBank, 0), 1u);

    // A Drawbar keeps its item through a change to Sample...
    rig.parent.unloads.clear();
    // The element holds a sample item and a source item side by side. Sample uses only the first,
    // so the organ stays in the second until a type that needs a source asks for something else.
    e.setParameter(1, choice(kStrataElementSample, 16));
    EXPECT_EQ(e.sourceItemType(), kStrataDrawbarBank);
    EXPECT_TRUE(rig.parent.unloads.empty());

    // ...and releases it as a drawbar item when the next type asks for a
    // wavetable.
    e.setParameter(1, choice(kStrataElementWavetable, 16));
    EXPECT_EQ(e.sourceItemType(), kStrataWavetableBank);
    EXPECT_NE(std::find(rig.parent.unloads.begin(), rig.parent.unloads.end(), id(kStrataDrawbarBank, kSampleBank, 0)),
        rig.parent.unloads.end());
    // Releasing the organ under the new type would give a wavetable id with the same bank and
    // item, and lower the wrong use count.
    for (std::uint32_t unload : rig.parent.unloads)
        EXPECT_NE(unload >> 24, static_cast<std::uint32_t>(kStrataWavetableBank)) << std::hex << unload;

    // An Analog element asks for wavetable bank 0 by parameter 34.
    rig.parent.unloads.clear();
    e.setParameter(1, choice(kStrataElementAnalog, 16));
    // The meaning of parameter 34 depends on the element type: here it names a wavetable bank, for
    // a Sample element it scales velocity.
    e.setParameter(34, choice(0, 129));
    EXPECT_EQ(rig.useCount(kStrataWavetableBank, 0, 0), 1u);
    EXPECT_NE(e.noteOn(60, 100, 0, 0, true), 0u);
    EXPECT_EQ(e.playingItemId(), id(kStrataWavetableBank, 0, 0));
}

TEST(StrataElementItems, SameBankAndItemUnderAnotherTypeIsRequestedAnew)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementDrawbar);
    e.setParameter(18, 0.0f);
    e.setParameter(19, choice(0, 129));
    ASSERT_EQ(rig.useCount(kStrataDrawbarBank, 0, 0), 1u);
    // Wavetable bank 0 item 0 has the same id but is another item.
    e.setParameter(1, choice(kStrataElementWavetable, 16));
    // Comparing bank and item alone would find 0 and 0 on both sides and keep the organ's data for
    // the wavetable, so the type has to be part of the comparison.
    EXPECT_EQ(rig.useCount(kStrataWavetableBank, 0, 0), 1u);
    EXPECT_EQ(rig.parent.unloads.back(), id(kStrataDrawbarBank, 0, 0));
}

TEST(StrataElementItems, EcoModeRequestsTheReducedVariant)
{
    Rig rig;
    rig.controls.set(kControlQuality, 0.5f); // quality code 1: the switch decides
    KZStrataElement& e = rig.make(kStrataElementSample);
    e.setParameter(18, choice(kSampleBank, 129));
    e.setParameter(19, choice(kSplit, 129));
    ASSERT_EQ(rig.useCount(kStrataSampleBank, kSampleBank, kSplit), 1u);
    EXPECT_FALSE(e.variantInUse());

    rig.parent.unloads.clear();
    // 0 selects the reduced variant. Bank and item stay the same and only bit 16 of the id
    // changes, yet it is a different item: the full one is released and the reduced one requested.
    e.setParameter(3, 0.0f);
    EXPECT_TRUE(e.variantInUse());
    EXPECT_EQ(e.sampleItemId(), 0x10000 | (kSampleBank << 8) | kSplit);
    EXPECT_EQ(rig.useCount(kStrataSampleBank, kSampleBank, kSplit, true), 1u);
    EXPECT_EQ(rig.parent.unloads, (std::vector<std::uint32_t>{id(kStrataSampleBank, kSampleBank, kSplit)}));

    // The reduced variant plays its own zones.
    rig.settle();
    e.setParameter(22, 0.5f);
    ASSERT_NE(e.noteOn(30, 100, 0, 0, true), 0u);
    EXPECT_EQ(e.playingData(), rig.content.getSample(kStrataSampleBank, kSampleBank, 3));

    // The part's quality overrides the switch: code 2 never, code 0 always.
    rig.controls.set(kControlQuality, 1.0f);
    // In both cases the switch is set against the expected result: 0 asks for the reduced variant
    // but code 2 refuses it, 1 asks for the full one but code 0 still takes the reduced one.
    e.setParameter(3, 0.0f);
    EXPECT_FALSE(e.variantInUse());
    rig.controls.set(kControlQuality, 0.0f);
    e.setParameter(3, 1.0f);
    EXPECT_TRUE(e.variantInUse());
}

TEST(StrataElementItems, UserSampleSwitchMovesTheRequestToTheOtherBankType)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementSample);
    e.setParameter(18, choice(kUserSampleSlot, 129));
    e.setParameter(19, choice(0, 129));
    rig.parent.unloads.clear();
    // Bank and item numbers stay as they are and only the type they are looked up under changes,
    // so the old request goes back as a sample bank item and the new one counts for the user bank.
    e.setParameter(152, 1.0f);
    EXPECT_EQ(rig.useCount(kStrataUserSampleBank, kUserSampleSlot, 0), 1u);
    EXPECT_EQ(rig.parent.unloads, (std::vector<std::uint32_t>{id(kStrataSampleBank, kUserSampleSlot, 0)}));
    e.setParameter(152, 0.9f); // no change
    EXPECT_EQ(rig.parent.unloads.size(), 1u);
    e.setParameter(152, 0.0f);
    EXPECT_EQ(rig.parent.unloads.back(), id(kStrataUserSampleBank, kUserSampleSlot, 0));
}

TEST(StrataElementItems, RequestItemNamesNoneWithBytesOf128AndAbove)
{
    Rig rig;
    KZStrataElement& e = rig.element();
    // The arguments are the type, the item to request and the item to release. -1 has 0xFF in both
    // low bytes, 0xFF00 has bank 255 with item 0: one byte of 128 or more is enough to name
    // nothing, on either side.
    EXPECT_EQ(e.requestItem(kStrataSampleBank, -1, -1), nullptr);
    EXPECT_EQ(e.requestItem(kStrataSampleBank, (kSampleBank << 8) | 128, (kSampleBank << 8) | 200), nullptr);
    EXPECT_EQ(e.requestItem(kStrataSampleBank, 128 << 8, 0xFF00), nullptr);
    EXPECT_TRUE(rig.parent.unloads.empty());
    EXPECT_EQ(rig.totalUseCount(kStrataSampleBank), 0u);

    KZStrataDataSlot* slot = e.requestItem(kStrataSampleBank, (kSampleBank << 8) | kChromatic, -1);
    EXPECT_NE(slot, nullptr);
    // With the id on the release side, one unload is queued and nothing is requested, hence the
    // null slot.
    EXPECT_EQ(e.requestItem(kStrataSampleBank, -1, (kSampleBank << 8) | kChromatic), nullptr);
    EXPECT_EQ(rig.parent.unloads, (std::vector<std::uint32_t>{id(kStrataSampleBank, kSampleBank, kChromatic)}));
    // A missing bank answers no slot.
    EXPECT_EQ(e.requestItem(kStrataSampleBank, (99 << 8) | 1, -1), nullptr);
}

TEST(StrataElementItems, DestructionReleasesEveryItem)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementDrawbar);
    e.setParameter(18, 0.0f);
    e.setParameter(19, choice(0, 129));
    e.setParameter(1, choice(kStrataElementSample, 16)); // keeps the organ
    e.setParameter(18, choice(kSampleBank, 129));
    e.setParameter(19, choice(kSplit, 129));
    rig.parent.unloads.clear();
    // The organ from the Drawbar time is still held beside the sample item. Both must reach the
    // queue; the searches below leave their order open.
    rig.destroyElement();
    EXPECT_EQ(rig.parent.unloads.size(), 2u);
    EXPECT_NE(std::find(rig.parent.unloads.begin(), rig.parent.unloads.end(), id(kStrataDrawbarBank, 0, 0)),
        rig.parent.unloads.end());
    EXPECT_NE(
        std::find(rig.parent.unloads.begin(), rig.parent.unloads.end(), id(kStrataSampleBank, kSampleBank, kSplit)),
        rig.parent.unloads.end());
}

TEST(StrataElementItems, WithoutAParentItemsAreReleasedAtOnce)
{
    Rig rig;
    {
        KZStrataElement e(&rig.content, nullptr, rig.controls, 1);
        e.setParameter(1, choice(kStrataElementDrawbar, 16));
        e.setParameter(18, 0.0f);
        e.setParameter(19, choice(0, 129));
        EXPECT_EQ(rig.useCount(kStrataDrawbarBank, 0, 0), 1u);
        // 1.0 picks the last of the 129 choices, 128, which names no item. With no parent queue in
        // between, the use count drops within this call.
        e.setParameter(19, 1.0f);
        EXPECT_EQ(rig.useCount(kStrataDrawbarBank, 0, 0), 0u);
        e.setParameter(19, choice(0, 129));
    }
    EXPECT_EQ(rig.useCount(kStrataDrawbarBank, 0, 0), 0u);

    // Without content there is nothing to ask for.
    KZStrataPartControls controls;
    KZStrataElement alone(nullptr, nullptr, controls, 1);
    alone.setParameter(1, choice(kStrataElementSample, 16));
    // Parameter 0 at 1 mutes an element. It is set to 0 so that the silent note below comes from
    // the missing item and not from muting.
    alone.setParameter(0, 0.0f);
    alone.setParameter(18, choice(kSampleBank, 129));
    alone.setParameter(19, choice(kSplit, 129));
    EXPECT_EQ(alone.noteOn(60, 100, 0, 0, true), 0u);
    EXPECT_EQ(alone.velocityLayer(100), 69);
}

TEST(StrataElementItems, ItemChangesRaiseThePartsChangeFlag)
{
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementWavetable);
    for (int index : {19, 103}) {
        // The flag is cleared by hand before each write, so that a 1 left by an earlier write
        // cannot pass for a new one.
        rig.controls.set(kControlChanged, 0.0f);
        e.setParameter(index, 0.3f);
        EXPECT_EQ(rig.controls.get(kControlChanged), 1.0f) << index;
    }
    rig.controls.set(kControlChanged, 0.0f);
    e.setParameter(106, 0.3f);
    EXPECT_EQ(rig.controls.get(kControlChanged), 0.0f);
}

// ---- The effect ----

struct EffectRig : Rig {
    EffectRig()
        : first(kFxTypeDelay)
        , second(kFxTypeChorus)
    { }

    KZStrataElement& effectElement(const float* values = nullptr)
    {
        // Effect parameter i is element parameter 25 + i, so parameter 36 holds effect parameter
        // 11. A null pointer skips the loop and leaves the element's values as make() set them.
        KZStrataElement& e = make(kStrataElementEffect);
        for (int i = 0; values && i < FX::kParameterCount; ++i)
            e.setParameter(25 + i, values[i]);
        return e;
    }

    static RecordingEffect* recording(FX* fx) { return dynamic_cast<RecordingEffect*>(fx); }

    ScopedEffectClass first;
    ScopedEffectClass second;
};

const float kValues[FX::kParameterCount] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.15f, 0.25f, 0.35f};

TEST(StrataElementEffect, ChoosingAnEffectPreparesItWithTheStoredValues)
{
    EffectRig rig;
    rig.controls.set(kControlTempo, 90.0f);
    rig.controls.set(kControlBeatsPerSample, 1.5f / 44100.0f);
    KZStrataElement& e = rig.effectElement(kValues);
    e.setParameter(19, choice(kFxTypeDelay, 129));
    RecordingEffect* fx = EffectRig::recording(e.effect());
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(e.effectType(), kFxTypeDelay);
    // The record has one letter per call: tempo, key input, prepare. With the key input switch on,
    // the middle call is left out and the record starts with "tp".
    EXPECT_EQ(std::string(fx->calls, 3), "tkp");
    EXPECT_FLOAT_EQ(fx->tempo, 90.0f);
    EXPECT_FLOAT_EQ(fx->beatsPerSample, 1.5f / 44100.0f);
    EXPECT_EQ(fx->keyInput, rig.controls.keyInput());
    EXPECT_FLOAT_EQ(fx->preparedRate, 44100.0f);
    for (int i = 0; i < FX::kParameterCount; ++i)
        EXPECT_FLOAT_EQ(fx->getParameter(i), kValues[i]) << i;
    // The same type again changes nothing.
    e.setParameter(19, choice(kFxTypeDelay, 129) + 0.001f);
    EXPECT_EQ(e.effect(), fx);
    EXPECT_EQ(rig.content.disposePending(), 0u);

    // The key input switch keeps the key away from new effects.
    rig.controls.set(kControlKeyInputSwitch, 1.0f);
    KZStrataElement& other = rig.effectElement();
    other.setParameter(19, choice(kFxTypeChorus, 129));
    ASSERT_NE(EffectRig::recording(other.effect()), nullptr);
    EXPECT_EQ(EffectRig::recording(other.effect())->keyInput, nullptr);
    EXPECT_EQ(std::string(EffectRig::recording(other.effect())->calls, 2), "tp");
}

TEST(StrataElementEffect, ChangingTheTypeReplaysTheValuesAndDisposesTheOldEffect)
{
    EffectRig rig;
    KZStrataElement& e = rig.effectElement(kValues);
    e.setParameter(19, choice(kFxTypeDelay, 129));
    FX* old = e.effect();
    ASSERT_NE(old, nullptr);
    // The count covers all RecordingEffect objects of the process, so these exact numbers hold
    // only if earlier tests left none behind.
    EXPECT_EQ(RecordingEffect::alive, 1);

    e.setParameter(19, choice(kFxTypeChorus, 129));
    FX* replacement = e.effect();
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, old);
    EXPECT_EQ(e.effectType(), kFxTypeChorus);
    for (int i = 0; i < FX::kParameterCount; ++i)
        EXPECT_FLOAT_EQ(replacement->getParameter(i), kValues[i]) << i;
    EXPECT_EQ(rig.content.disposePending(), 1u);
    // The old effect lives on until the dispose queue has waited.
    EXPECT_EQ(RecordingEffect::alive, 2);

    // Removing the effect queues one more dispose.
    e.setParameter(19, 1.0f);
    EXPECT_EQ(e.effect(), nullptr);
    EXPECT_EQ(e.effectType(), KZStrataElement::kNoEffect);
    EXPECT_EQ(rig.content.disposePending(), 2u);
    EXPECT_EQ(e.audioEffect(), nullptr);

    // A disposed effect stays in the queue for some passes of manageMemory before it is destroyed;
    // twenty are enough for both entries here.
    for (int tick = 0; tick < 20; ++tick)
        rig.content.manageMemory();
    EXPECT_EQ(rig.content.disposePending(), 0u);
    EXPECT_EQ(RecordingEffect::alive, 0);
}

TEST(StrataElementEffect, EditsReachTheEffectAtItsNextBlock)
{
    EffectRig rig;
    KZStrataElement& e = rig.effectElement(kValues);
    e.setParameter(19, choice(kFxTypeDelay, 129));
    FX* fx = e.effect();
    ASSERT_NE(fx, nullptr);
    e.setParameter(27, 0.95f);
    e.setParameter(36, 0.05f);
    // setParameter alone leaves the effect untouched; audioEffect() hands the edits over.
    // Parameter 27 is effect parameter 27 - 25 = 2, and 36 is 11.
    EXPECT_FLOAT_EQ(fx->getParameter(2), kValues[2]);
    EXPECT_EQ(e.audioEffect(), fx);
    EXPECT_FLOAT_EQ(fx->getParameter(2), 0.95f);
    EXPECT_FLOAT_EQ(fx->getParameter(11), 0.05f);

    // A knob routed to an effect parameter drives it; the stored value stays.
    e.setParameter(4, 0.0f);
    e.setParameter(7, 1.0f);
    e.setParameter(6, destination(25));
    // The routed 0.3 is added to the stored 0.1: the effect gets 0.4 while parameter 25 still
    // reads 0.1.
    e.setParameter(14, 0.3f);
    e.audioEffect();
    EXPECT_FLOAT_EQ(fx->getParameter(0), kValues[0] + 0.3f);
    EXPECT_FLOAT_EQ(e.getParameter(25), kValues[0]);

    // A new effect starts from what the knob applies.
    e.setParameter(19, choice(kFxTypeChorus, 129));
    EXPECT_FLOAT_EQ(e.effect()->getParameter(0), kValues[0] + 0.3f);
}

TEST(StrataElementEffect, TypesWithoutAClassLeaveNoEffect)
{
    EffectRig rig;
    KZStrataElement& e = rig.effectElement(kValues);
    // effectType() follows parameter 19 even when there is no class to create, so a type number
    // does not prove that effect() is non-null.
    for (int type : {17, 18, 127}) {
        e.setParameter(19, choice(type, 129));
        EXPECT_EQ(e.effect(), nullptr) << type;
        EXPECT_EQ(e.effectType(), type);
    }
    e.setParameter(30, 0.77f);
    EXPECT_FLOAT_EQ(e.getParameter(30), 0.77f);
    EXPECT_EQ(e.audioEffect(), nullptr);
    EXPECT_EQ(rig.content.disposePending(), 0u);
}

TEST(StrataElementEffect, LeavingTheEffectTypeRemovesTheEffect)
{
    EffectRig rig;
    KZStrataElement& e = rig.effectElement(kValues);
    e.setParameter(19, choice(kFxTypeDelay, 129));
    ASSERT_NE(e.effect(), nullptr);
    // The effect object goes, but parameter 19 and those from 25 on keep their values, and the
    // return to Effect rebuilds from them.
    e.setParameter(1, choice(kStrataElementFm, 16));
    EXPECT_EQ(e.effect(), nullptr);
    EXPECT_EQ(rig.content.disposePending(), 1u);
    // Back to Effect: the stored type creates a new one.
    e.setParameter(1, choice(kStrataElementEffect, 16));
    ASSERT_NE(e.effect(), nullptr);
    EXPECT_EQ(e.effectType(), kFxTypeDelay);
    EXPECT_FLOAT_EQ(e.effect()->getParameter(5), kValues[5]);
}

TEST(StrataElementEffect, SampleRateReachesTheEffectAndDestructionDisposesIt)
{
    EffectRig rig;
    KZStrataElement& e = rig.effectElement(kValues);
    e.setParameter(19, choice(kFxTypeDelay, 129));
    rig.controls.set(kControlTempo, 140.0f);
    e.setSampleRate(48000.0f);
    RecordingEffect* fx = EffectRig::recording(e.effect());
    ASSERT_NE(fx, nullptr);
    EXPECT_FLOAT_EQ(fx->preparedRate, 48000.0f);
    EXPECT_FLOAT_EQ(fx->tempo, 140.0f);
    EXPECT_FLOAT_EQ(e.sampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(e.controlPeriod(), 32.0f / 48000.0f);
    EXPECT_FLOAT_EQ(e.middleCPitch(), std::log(261.62558f / 48000.0f));
    // Rates are re-applied: 1 s of Mod Env time at the new rate.
    e.setParameter(90, 0.5f);
    EXPECT_FLOAT_EQ(e.values().modEnv.time1, 48000.0f / 32.0f + 1.0f);

    // A rate that is no rate is refused.
    for (float rate : {0.0f, -44100.0f, NAN, INFINITY})
        e.setSampleRate(rate);
    // The last good rate stays in force. A zero rate would put a division by zero into the control
    // period, and NaN would spread into the pitches and times derived from it.
    EXPECT_FLOAT_EQ(e.sampleRate(), 48000.0f);

    rig.destroyElement();
    EXPECT_EQ(rig.content.disposePending(), 1u);
}

} // namespace
