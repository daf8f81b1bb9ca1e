/*
 * Checks how parameter rows, the saved record and the opened content keep the root DSP's state and
 * its parts in step. A patch selection changes its row at once but is only queued; idle, or a read
 * of the record, carries it out, and the next block hands the resulting messages to the part. Rig
 * opens the content at construction or leaves that to the test, so that a record can also be
 * restored before there is anything to load. The parts' rendering is stood in, which lets the
 * tests read the exact messages.
 */
#include "RootDspRig.h"

#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/element/KZStrataElementParameters.h"
#include "engine/part/KZStrata.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "fx/FX.h"
#include "kiv/FourCC.h"
#include "support/RootDspContent.h"
#include "tools/common/AllocationCounter.h"
#include "tools/common/DemoContent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace roottest;
using Table = gdl_ParameterTable;

// The value that selects index n of the row.
float valueOf(gdl_DSP& dsp, int row, int n)
{
    // Asks the row's own type for the value, so tests can name a list index without knowing how
    // the row scales it.
    return dsp.table().row(row).type->indexToNormalised(n);
}

// A stood-in root DSP at 48 kHz with the demo content open and its lists built.
struct Rig {
    explicit Rig(bool withContent = true)
        : info(streamInfo(48000.0f, 256))
        , dsp(new StandInDsp(nullptr, info.get()))
    {
        dsp->setStreamInfo(info.get());
        if (withContent)
            openContent();
    }
    void openContent()
    {
        // The order matters: the lists are built from the opened content, and the tests start only
        // after it has settled.
        EXPECT_TRUE(ormel2test::openDemoContent(*dsp));
        EXPECT_TRUE(dsp->buildContentLists());
        EXPECT_TRUE(ormel2test::settle(*dsp));
    }
    void select(int part, int item)
    {
        // Sets category 0 before the patch, whose value is worked out only after that. Nothing is
        // loaded yet; the caller needs idle or a read of the record.
        dsp->setParameter(Table::kCategory + part, valueOf(*dsp, Table::kCategory + part, 0));
        dsp->setParameter(Table::kPatch + part, valueOf(*dsp, Table::kPatch + part, item));
    }
    void block()
    {
        // The sound is thrown away. The block is run for its side effect, handing waiting messages
        // to the parts.
        Output out(256);
        out.process(*dsp, 256);
    }

    std::unique_ptr<kzStreamInfo> info;
    DspPtr<> dsp;
};

TEST(RootDspState, StartsWithTheDefaultRecordAndPreset)
{
    Rig rig(false);
    gdl_DSP& dsp = *rig.dsp;
    int size = 0;
    const auto* record = static_cast<const char*>(dsp.getData(kiv::fourCC("chnk"), &size));
    // The size is checked before the bytes are read: a four-character tag first, then a 32-bit
    // version at offset 4.
    ASSERT_EQ(size, 724);
    EXPECT_EQ(std::string(record, 4), "GDL1");
    std::int32_t version = 0;
    std::memcpy(&version, record + 4, 4);
    EXPECT_EQ(version, 204000000);
    EXPECT_STREQ(static_cast<const char*>(dsp.getData(3001, &size)), "/Default");
    EXPECT_STREQ(static_cast<const char*>(dsp.getData(3000, &size)), "Default");
    EXPECT_EQ(dsp.getDataId(0), kiv::fourCC("prst"));
    // Before any content part A has the empty patch.
    EXPECT_EQ(dsp.part(0).elementCount(), 0);
}

TEST(RootDspState, RowsSetTheRoutingStateTheBlockLoopReads)
{
    Rig rig(false);
    gdl_DSP& dsp = *rig.dsp;
    dsp.setParameter(Table::playRow(2, Table::kLowKey), valueOf(dsp, Table::playRow(2, Table::kLowKey), 60));
    EXPECT_EQ(dsp.lowKey(2), 60);
    dsp.setParameter(Table::kKeyRangeLearn, valueOf(dsp, Table::kKeyRangeLearn, 6)); // "Hi3"
    EXPECT_EQ(dsp.keyRangeLearnTarget(), 71);
    // List index 2 gives channel 1, counted from zero, and the record stores that channel too, not
    // the index.
    dsp.setParameter(Table::kChannel + 2, valueOf(dsp, Table::kChannel + 2, 2));
    EXPECT_EQ(dsp.midiChannel(2), 1);
    EXPECT_EQ(dsp.rootState().setup().channel[2], 1);
    // The channel change silences part C at the next block.
    rig.dsp->messages.clear();
    rig.block();
    EXPECT_EQ(rig.dsp->messages, (std::vector<PartMessage>{{2, 0xB0, 120, 0, false}}));

    // A note-on reports its key for the learn target, here through no parent.
    const MidiMessage note{0x90, 64, 100, 0};
    // The note is on channel 0 while part C now listens on channel 1, so learning does not depend
    // on the part's channel. One note ends it: the target returns to 0 and key 64 becomes part C's
    // high key.
    dsp.midiEvent(&note);
    EXPECT_EQ(dsp.keyRangeLearnTarget(), 0);
    EXPECT_EQ(dsp.highKey(2), 64);
}

TEST(RootDspState, OpeningTheContentBuildsTheListsAndGivesPartAItsPatch)
{
    Rig rig;
    gdl_DSP& dsp = *rig.dsp;
    // Part A gets a patch without a selection from the test, while part B stays empty.
    EXPECT_GT(dsp.part(0).elementCount(), 0);
    EXPECT_EQ(dsp.part(1).elementCount(), 0);
    EXPECT_EQ(dsp.table().categoryList().stepCount(), 128);
    EXPECT_EQ(dsp.rootState().browseList().size(), static_cast<std::size_t>(ormel2test::kDemoPatchCount));
    int size = 0;
    const auto* list = static_cast<const char*>(dsp.getData(Table::kPartList, &size));
    // Stops the test on an empty list, where reading the last character at size - 1 would fall
    // before the buffer.
    ASSERT_GT(size, 0);
    EXPECT_EQ(list[0], '{');
    EXPECT_EQ(list[size - 1], '}');
}

TEST(RootDspState, PatchSelectionsLoadAtIdleNotWhereTheyAreSet)
{
    Rig rig;
    gdl_DSP& dsp = *rig.dsp;
    const int row = Table::kPatch + 1;
    // Worked out ahead of the counted scope, so that only setParameter itself can add to the
    // count.
    const float value = valueOf(dsp, row, ormel2test::kDemoSawStrings);
    dsp.setParameter(Table::kCategory + 1, valueOf(dsp, Table::kCategory + 1, 0));
    long allocations = 0;
    {
        // As a host's parameter change or a controller would on the audio thread.
        ormel2test::AllocationScope scope;
        dsp.setParameter(row, value);
        allocations = scope.count();
    }
    if (ormel2test::allocationCountingInstalled()) {
        EXPECT_EQ(allocations, 0);
    }
    // The row already reads back the new value although the part is still empty, so a host sees
    // its change at once.
    EXPECT_FLOAT_EQ(dsp.getParameter(row), value);
    EXPECT_EQ(dsp.part(1).elementCount(), 0);
    EXPECT_TRUE(dsp.loadsPending());

    rig.dsp->messages.clear();
    dsp.idle();
    EXPECT_FALSE(dsp.loadsPending());
    EXPECT_GT(dsp.part(1).elementCount(), 0);
    EXPECT_EQ(dsp.rootState().setup().parts[1].item, ormel2test::kDemoSawStrings);
    char name[64];
    dsp.part(1).getPatchText(0, name, sizeof name);
    EXPECT_STREQ(static_cast<const char*>(dsp.getData(Table::kPatch + 1, nullptr)), name);
    // The load's engine messages reach the part in the next block, in order.
    EXPECT_TRUE(rig.dsp->messages.empty());
    rig.block();
    // Guards the two indexed reads. The part is silenced first and then gets expression at full,
    // so the old patch's voices are cut before the new one plays.
    ASSERT_GE(rig.dsp->messages.size(), 2u);
    EXPECT_EQ(rig.dsp->messages[0], (PartMessage{1, 0xB0, 120, 0, false}));
    EXPECT_EQ(rig.dsp->messages[1], (PartMessage{1, 0xB0, 11, 127, false}));
}

TEST(RootDspState, MoreLoadsThanTheQueueHoldsEndInTheLastValue)
{
    Rig rig;
    gdl_DSP& dsp = *rig.dsp;
    dsp.setParameter(Table::kCategory + 2, valueOf(dsp, Table::kCategory + 2, 0));
    // Cycles through items 0 to 6 without an idle call and ends on 199 % 7 = 3. The organ chosen
    // afterwards must win even though the queue is already full.
    for (int i = 0; i < 200; ++i)
        dsp.setParameter(Table::kPatch + 2, valueOf(dsp, Table::kPatch + 2, i % 7));
    dsp.setParameter(Table::kPatch + 2, valueOf(dsp, Table::kPatch + 2, ormel2test::kDemoOrgan));
    dsp.idle();
    EXPECT_FALSE(dsp.loadsPending());
    EXPECT_EQ(dsp.rootState().setup().parts[2].item, ormel2test::kDemoOrgan);
    EXPECT_GT(dsp.part(2).elementCount(), 0);
}

TEST(RootDspState, TheRecordHoldsSelectionsStillWaitingForIdle)
{
    Rig rig;
    gdl_DSP& dsp = *rig.dsp;
    rig.select(1, ormel2test::kDemoJustSine);
    int size = 0;
    // No idle call has run since the selection, so reading the record has to carry out the waiting
    // load first. The part is checked for elements below for the same reason.
    const auto* record = static_cast<const gdl_Setup*>(dsp.getData(kiv::fourCC("chnk"), &size));
    ASSERT_EQ(size, 724);
    EXPECT_EQ(record->parts[1].item, ormel2test::kDemoJustSine);
    EXPECT_GT(dsp.part(1).elementCount(), 0);

    // A selection made before a restore does not land after it.
    gdl_Setup saved = *record;
    // Queued after the copy was taken, and dropped by the restore. If it survived, the idle call
    // below would put the organ over the restored patch.
    rig.select(1, ormel2test::kDemoOrgan);
    ASSERT_TRUE(dsp.setData(kiv::fourCC("chnk"), &saved, static_cast<int>(sizeof saved)));
    dsp.idle();
    EXPECT_EQ(dsp.rootState().setup().parts[1].item, ormel2test::kDemoJustSine);
    EXPECT_FLOAT_EQ(dsp.getParameter(Table::kPatch + 1), valueOf(dsp, Table::kPatch + 1, ormel2test::kDemoJustSine));
}

TEST(RootDspState, ARecordRestoredBeforeTheContentLoadsItsPatchesOnceItOpens)
{
    Rig rig(false);
    gdl_DSP& dsp = *rig.dsp;
    gdl_Setup record;
    record.init();
    // Category 0 and the item within it, for parts B and D.
    record.parts[1] = {0, ormel2test::kDemoWavePad};
    record.parts[3] = {0, ormel2test::kDemoAnalogBass};
    record.fxPreset[0] = ormel2test::effectPresetNumber(kFxTypeStereoDel);
    record.fxPreset[1] = 39;
    // The record is accepted without content. Its patches cannot load yet, so part B stays empty
    // until the content opens.
    ASSERT_TRUE(dsp.setData(kiv::fourCC("chnk"), &record, static_cast<int>(sizeof record)));
    EXPECT_EQ(dsp.part(1).elementCount(), 0);
    // The host state's values come after the record.
    dsp.setParameter(Table::kFx1Knob2, 0.8f);
    rig.openContent();
    EXPECT_GT(dsp.part(1).elementCount(), 0);
    EXPECT_GT(dsp.part(3).elementCount(), 0);
    EXPECT_EQ(dsp.rootState().setup().parts[3].item, ormel2test::kDemoAnalogBass);
    EXPECT_EQ(dsp.rootState().setup().fxPreset[1], 39);
    // So do the send effects, and the knob value stays.
    EXPECT_EQ(dsp.master().element(gdl_laws::kFx1Bus).effectType(), kFxTypeStereoDel);
    EXPECT_NE(dsp.master().element(gdl_laws::kFx2Bus).effectType(), KZStrataElement::kNoEffect);
    // The knob was set between the restore and the opening, so loading the effect preset must not
    // put its own value over it. The next check shows that the value also reached the effect's
    // element.
    EXPECT_EQ(dsp.getParameter(Table::kFx1Knob2), 0.8f);
    EXPECT_EQ(dsp.master().element(gdl_laws::kFx1Bus).getParameter(KZStrataElementParameters::kKnobBInput), 0.8f);
}

TEST(RootDspState, DraggingAPartLoadsItsPatchIntoTheTarget)
{
    Rig rig;
    gdl_DSP& dsp = *rig.dsp;
    rig.select(1, ormel2test::kDemoFmBell);
    // Loads part B before the drag, so the source has a patch to give.
    dsp.idle();
    dsp.setParameter(Table::playRow(1, Table::kPan), 0.25f);
    // The index is the source plus four times the target: 1 + 4 * 3 = 13 drags part 1 onto part 3.
    dsp.setParameter(Table::kDragDropPart, valueOf(dsp, Table::kDragDropPart, 1 + 4 * 3)); // B onto D
    EXPECT_EQ(dsp.part(3).elementCount(), 0);
    dsp.idle();
    EXPECT_GT(dsp.part(3).elementCount(), 0);
    EXPECT_EQ(dsp.rootState().setup().parts[3].item, ormel2test::kDemoFmBell);
    // The source's pan comes along, so the drag copies play settings as well as the patch.
    EXPECT_FLOAT_EQ(dsp.getParameter(Table::playRow(3, Table::kPan)), 0.25f);
}

} // namespace
