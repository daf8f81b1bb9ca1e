/*
 * Sets up the content, element and effect doubles that element tests run against. The content is
 * an archive built in memory by testArchive(). A Rig owns one element at a time, wired to the
 * rig's own content, parent and controls, and make() replaces it. Items load only while settle()
 * drives the scheduler, after which the use counts can be read. ScopedEffectClass swaps the
 * factory entry of one effect type for RecordingEffect, which logs the calls it receives.
 */
#include "ElementRig.h"

#include "kiv/Factory.h"
#include "tools/common/ContentItems.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/MemoryStrataFile.h"
#include "tools/common/PatchRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace elementtest {

using ormel2test::Bytes;
using ormel2test::Zone;

namespace {

// A ramp in which frame i holds i * step. The cast to 16 bits would cut off large products; the
// largest used here is 127 * 7 = 889.
Bytes pcm(int frames, int step)
{
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * step);
    return ormel2test::sample16Item(s, 1, 44100);
}

Zone zone(int lowKey, int highKey, int lowVelocity, int highVelocity, int sample)
{
    Zone z;
    z.lowKey = lowKey;
    z.highKey = highKey;
    z.lowVelocity = lowVelocity;
    z.highVelocity = highVelocity;
    z.sample = static_cast<std::uint32_t>(sample);
    return z;
}

std::vector<Zone> perKey(bool fixedPitch)
{
    // Pushed in key order, so a zone's index, low key and high key are all the same number.
    std::vector<Zone> zones;
    for (int k = 0; k < 128; ++k) {
        zones.push_back(zone(k, k, 0, 127, 1));
        zones.back().fixedPitch = fixedPitch;
    }
    return zones;
}

std::vector<Zone> perVelocity(bool replaced)
{
    std::vector<Zone> zones;
    for (int v = 0; v < 128; ++v) {
        zones.push_back(zone(0, 127, v, v, 1));
        zones.back().velocityReplacement = replaced;
    }
    return zones;
}

Bytes testArchive()
{
    using ormel2test::keymapItem;
    using ormel2test::KeymapMode;
    ormel2test::ContentWriter content;
    ormel2test::BankWriter& samples = content.addBank(kStrataSampleBank, kSampleBank, "Keys");
    samples.addSample(pcm(64, 3));
    samples.addSample(pcm(96, 5));
    samples.addSample(pcm(128, 7));
    // Items are numbered in the order they are added, which has to match the Keymap enum: a new
    // item in between would shift all later constants.
    samples.addItem("Split", keymapItem({zone(0, 59, 0, 127, 1), zone(60, 127, 0, 127, 2)}));
    samples.setVariant(kSplit, keymapItem({zone(0, 127, 0, 127, 3)}));
    // Zones that reach key and velocity 127 end a keymap: these layers stop short.
    samples.addItem("Layers", keymapItem({zone(0, 127, 0, 126, 1), zone(0, 126, 0, 127, 3)}, KeymapMode::Range));
    samples.addItem("Chromatic", keymapItem(perKey(false)));
    samples.addItem("Velocities", keymapItem(perVelocity(false)));
    samples.addItem("Fixed", keymapItem(perKey(true)));
    samples.addItem("Replaced", keymapItem(perVelocity(true)));
    samples.addItem("Layer 2", keymapItem(perVelocity(false)));
    for (int i = kVariantFirst; i < kKeymapCount; ++i)
        samples.addItem("Variant " + std::to_string(i), keymapItem({zone(0, 127, 0, 127, 1)}));

    content.addBank(kStrataDrawbarBank, 0, "Organs").addItem("Tonewheels", Bytes(128, 1));
    content.addBank(kStrataDrawbarBank, kSampleBank, "More Organs").addItem("Tonewheels", Bytes(128, 2));
    content.addBank(kStrataWavetableBank, 0, "Waves").addItem("Table", Bytes(128, 3));
    ormel2test::BankWriter& user = content.addBank(kStrataUserSampleBank, kUserSampleSlot, "User");
    user.addSample(pcm(64, 11));
    user.addItem("Mine", keymapItem({zone(0, 127, 0, 127, 1)}));
    return content.archive();
}

} // namespace

float choice(int c, int n)
{
    return ormel2test::choiceValue(c, n);
}

float destination(int parameter)
{
    // The no-destination parameter is choice 0, so parameter 16 gives choice 0 and 251 gives 235,
    // the last of 236.
    return choice(parameter - KZStrataElement::kNoneDestination, 236);
}

// ---- RecordingEffect ----

std::atomic<int> RecordingEffect::alive{0};

RecordingEffect::RecordingEffect()
{
    ++alive;
}

RecordingEffect::~RecordingEffect()
{
    --alive;
}

void RecordingEffect::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    preparedRate = sampleRate;
    // The log keeps the first 8 calls and drops later ones, while the recorded values go on
    // changing. A full log has no terminator, so read it by callCount.
    if (callCount < 8)
        calls[callCount++] = 'p';
}

void RecordingEffect::setControlInput(float* input)
{
    keyInput = input;
    if (callCount < 8)
        calls[callCount++] = 'k';
}

void RecordingEffect::setTempo(float bpm, float bps)
{
    tempo = bpm;
    beatsPerSample = bps;
    if (callCount < 8)
        calls[callCount++] = 't';
}

void RecordingEffect::process(float* frames, int count, double, bool* idle)
{
    ++blocks;
    // Two floats per frame, scaled by the effect's first parameter, so the output shows which
    // value was in force for the block.
    for (int i = 0; i < 2 * count; ++i)
        frames[i] *= m_value[0];
    if (idle)
        *idle = false;
}

// ---- ScopedEffectClass ----

namespace {

kiv::CFactoryRegistry::ClassMap& effectClasses()
{
    return kiv::CFactoryRegistry::classMap(typeid(FX_Factory).name());
}

} // namespace

ScopedEffectClass::ScopedEffectClass(int type)
{
    const FX_TypeInfo* info = FX::findType(type);
    // An unknown type leaves m_name null, and the destructor then leaves the registry alone.
    if (!info)
        return;
    m_name = info->className;
    auto& classes = effectClasses();
    const auto it = classes.find(m_name);
    // Stays null when the class had no entry, which tells the destructor to erase instead of
    // restore. Scopes for the same type must end in reverse order, or an older entry comes back
    // too early.
    if (it != classes.end())
        m_previous = it->second;
    classes[m_name] = reinterpret_cast<kiv::CFactoryRegistry::Creator>(&fxCreate<RecordingEffect>);
}

ScopedEffectClass::~ScopedEffectClass()
{
    if (!m_name)
        return;
    if (m_previous)
        effectClasses()[m_name] = m_previous;
    else
        effectClasses().erase(m_name);
}

// ---- Rig ----

Rig::Rig(bool loadContent, int outputLimit)
    : m_outputLimit(outputLimit)
{
    if (loadContent) {
        EXPECT_TRUE(content.open(new ormel2test::MemoryStrataFile(testArchive())));
    }
    // The element holds pointers to the members before it. It is declared last in Rig, so it is
    // destroyed first, while they still exist.
    m_element = std::make_unique<KZStrataElement>(&content, &parent, controls, outputLimit);
}

KZStrataElement& Rig::make(int type)
{
    // The new element is built before the old one is destroyed. References from an earlier make()
    // dangle afterwards.
    m_element = std::make_unique<KZStrataElement>(&content, &parent, controls, m_outputLimit);
    m_element->setParameter(1, choice(type, 16));
    m_element->setParameter(0, 0.0f);
    return *m_element;
}

void Rig::settle()
{
    // A pass that leaves tick() unchanged means nothing is left to load. The limit turns endless
    // work into a test failure instead of a hang.
    for (int tick = 0; tick < 1000; ++tick) {
        const std::uint32_t before = content.tick();
        content.manageMemory();
        if (content.tick() == before)
            return;
    }
    ADD_FAILURE() << "the content scheduler did not settle";
}

std::uint32_t Rig::useCount(int type, int bank, int item, bool variant) const
{
    // A missing bank or item counts as 0, just like an unused one. Note that getBank() takes the
    // bank before the type.
    const KZStrataBank* b = content.getBank(bank, type);
    const KZStrataItemRecord* record = b ? b->item(item) : nullptr;
    if (!record)
        return 0;
    return variant ? record->variantUseCount.load() : record->useCount.load();
}

std::uint32_t Rig::totalUseCount(int type) const
{
    std::uint32_t total = 0;
    const int banks = type == kStrataUserSampleBank ? KZStrataContent::kUserBankCount : KZStrataContent::kBankCount;
    for (int bank = 0; bank < banks; ++bank)
        if (const KZStrataBank* b = content.getBank(bank, type))
            for (int item = 0; item < b->itemCount(); ++item)
                total += useCount(type, bank, item) + useCount(type, bank, item, true);
    return total;
}

} // namespace elementtest
