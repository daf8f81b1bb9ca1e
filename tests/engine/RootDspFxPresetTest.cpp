/*
 * Checks that the send effects' preset list names the built effects in their own order, and that
 * preset n puts effect n, at its default values, on the master element of the chosen send. The
 * reference is builtEffects(): a position in it serves as list entry, as preset number in the
 * setup and, normalised, as the value of a preset row. Each test gives the DSP its stream info,
 * opens the demo content and builds the content lists before it looks at a loaded effect.
 */
#include "RootDspRig.h"

#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrata.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "fx/FX.h"
#include "support/ListedEffects.h"
#include "support/RootDspContent.h"
#include "tools/common/DemoContent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace roottest;
using Table = gdl_ParameterTable;

using fxtest::builtEffects;

TEST(RootDspFxPresets, TheListNamesEveryBuiltEffectAndAPresetMakesItsEffect)
{
    const std::vector<const FX_TypeInfo*> built = builtEffects();
    ASSERT_FALSE(built.empty());
    // Preset numbers must fit the 64 steps of the list checked below.
    ASSERT_LE(built.size(), 64u);

    const auto info = streamInfo(48000.0f, 256);
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    ASSERT_TRUE(ormel2test::openDemoContent(*dsp));
    ASSERT_TRUE(dsp->buildContentLists());
    ASSERT_TRUE(ormel2test::settle(*dsp));

    const kzParameterTypeString& list = dsp->table().fxPresetList();
    EXPECT_EQ(list.stepCount(), 64);
    ASSERT_EQ(list.count(), static_cast<int>(built.size()));
    for (std::size_t n = 0; n < built.size(); ++n)
        EXPECT_STREQ(list.entry(static_cast<int>(n)), built[n]->displayName) << n;

    for (std::size_t n = 0; n < built.size(); ++n) {
        const FX_TypeInfo& type = *built[n];
        SCOPED_TRACE(type.displayName);
        // All effects but the last go through FX1 and the last through FX2, so both rows and both
        // buses are used: with 10 effects, presets 0 to 8 load on FX1 and preset 9 on FX2.
        const int row = n + 1 < built.size() ? Table::kFx1Preset : Table::kFx2Preset;
        const int bus = row == Table::kFx1Preset ? gdl_laws::kFx1Bus : gdl_laws::kFx2Bus;
        // Preset selections load at idle.
        dsp->setParameter(row, dsp->table().row(row).type->indexToNormalised(static_cast<int>(n)));
        dsp->idle();
        KZStrataElement& element = dsp->master().element(bus);
        EXPECT_EQ(element.effectType(), type.type);
        // The effect takes the preset's values as the audio thread fetches
        // it for its next block.
        const FX* fx = element.audioEffect();
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->typeInfo(), &type);
        // The comparison is exact, since defaults must arrive unrounded.
        for (int p = 0; p < FX::kParameterCount; ++p)
            EXPECT_EQ(fx->getParameter(p), type.defaults[p]) << p;
    }
}

// A new instance names presets for both send effects: they hold them once
// the content opens, before anyone chooses one.
TEST(RootDspFxPresets, ANewInstancesSendEffectsHoldTheirPresetsOnceTheContentOpens)
{
    const auto info = streamInfo(48000.0f, 256);
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    EXPECT_EQ(dsp->master().element(gdl_laws::kFx1Bus).effectType(), KZStrataElement::kNoEffect);
    ASSERT_TRUE(ormel2test::openDemoContent(*dsp));
    // No idle() follows here, so both effects must be in place when this call returns.
    ASSERT_TRUE(dsp->buildContentLists());
    const std::vector<const FX_TypeInfo*> built = builtEffects();
    const gdl_Setup& setup = dsp->rootState().setup();
    const int buses[2] = {gdl_laws::kFx1Bus, gdl_laws::kFx2Bus};
    for (int k = 0; k < 2; ++k) {
        const int preset = setup.fxPreset[k];
        // The cast turns a negative preset into a huge number, so this one bound also guards the
        // lookup below against an index under 0.
        ASSERT_LT(static_cast<std::size_t>(preset), built.size());
        const KZStrataElement& element = dsp->master().element(buses[k]);
        EXPECT_EQ(element.effectType(), built[static_cast<std::size_t>(preset)]->type) << k;
        // Switched off, as a new instance has them.
        EXPECT_TRUE(element.silent()) << k;
    }
}

} // namespace
