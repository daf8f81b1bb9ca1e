/*
 * Packs banks and patches into an in-memory archive, opens it as content, and checks the lists
 * built from it: browse order, category and part strings, effect presets and arpeggiator modes.
 * Most tests go the same way: fill a writer, pass it to the build helper, then compare the
 * returned lists with literal values. Browse entries are pairs of bank and item number, where the
 * item number is the place in the bank before sorting. Two tests skip the archive and call the
 * browse insertion and the patch data readers directly.
 */
#include "engine/root/gdl_ContentLists.h"

#include "engine/content/KZStrataContent.h"
#include "tools/common/ContentItems.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/DemoContent.h"
#include "tools/common/MemoryStrataFile.h"
#include "tools/common/PatchRecord.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using ormel2test::BankWriter;
using ormel2test::ContentWriter;
using ormel2test::PatchRecord;

ormel2test::Bytes patch(const std::string& name)
{
    return PatchRecord(name).bytes();
}

// Each item and the patch inside it carry the same name, so these banks cannot show which of the
// two a list was built from.
void addPatchBank(ContentWriter& content, int number, const std::string& name, const std::vector<std::string>& items)
{
    BankWriter& bank = content.addBank(1, number, name);
    for (const std::string& item : items)
        bank.addItem(item, patch(item));
}

// The content is destroyed on return, so whatever a test reads through the lists afterwards, such
// as the effect preset bytes, must not depend on it. A failed open is reported with EXPECT because
// ASSERT needs a function returning void.
gdl_ContentLists build(const ContentWriter& writer)
{
    KZStrataContent content;
    EXPECT_TRUE(content.open(new ormel2test::MemoryStrataFile(writer.archive())));
    return gdl_buildContentLists(content);
}

// Gives a braced list a type, which EXPECT_EQ could not deduce; the call's parentheses also keep
// the commas from splitting the macro's arguments.
std::vector<gdl_BrowseEntry> entries(std::initializer_list<gdl_BrowseEntry> list)
{
    return list;
}

TEST(ContentListsTest, BrowseOrderPutsHighBanksBeforeTheirPartners)
{
    ContentWriter writer;
    addPatchBank(writer, 0, "Zero", {"b", "a"});
    addPatchBank(writer, 1, "One", {"x"});
    addPatchBank(writer, 28, "TwentyEight", {"t"});
    const gdl_ContentLists lists = build(writer);
    // Bank 28 goes ahead of bank 0, its partner 28 below. Within bank 0, "a" is item 1 and sorts
    // before "b", item 0.
    EXPECT_EQ(lists.browse, entries({{28, 0}, {0, 1}, {0, 0}, {1, 0}}));
}

TEST(ContentListsTest, BanksFiftyFourAndFiftyFiveSwapPartners)
{
    std::vector<gdl_BrowseEntry> list;
    for (int b : {26, 27})
        gdl_insertBrowseBank(list, b, {{b, 0}});
    // A plain distance of 28 would put 54 before 26 and 55 before 27. The expected order crosses
    // them: 54 lands before 27, and both entries of 55 land before 26 in their given order.
    gdl_insertBrowseBank(list, 54, {{54, 0}});
    gdl_insertBrowseBank(list, 55, {{55, 0}, {55, 1}});
    EXPECT_EQ(list, entries({{55, 0}, {55, 1}, {26, 0}, {54, 0}, {27, 0}}));
    // No partner: the end.
    gdl_insertBrowseBank(list, 60, {{60, 3}});
    EXPECT_EQ(list.back(), (gdl_BrowseEntry{60, 3}));
}

TEST(ContentListsTest, NamesSortAsBytesAndDuplicatesListOnce)
{
    ContentWriter writer;
    BankWriter& bank = writer.addBank(1, 0, "Bank");
    bank.addItem("beta", patch("beta"));
    bank.addItem("Beta", patch("Beta"));
    // The byte 0xE4 must compare as unsigned to sort last; as a signed char it would be negative
    // and come first. The patch inside is named "alpha", so the expected part list also shows that
    // the item's name is used.
    bank.addItem("\xE4lpha", patch("alpha"));
    bank.addItem("beta", patch("beta again"));
    bank.addEmptyItem("");
    // Stands after the unnamed item, so it is browsed as item 5 yet missing from the part list.
    bank.addItem("alpha", patch("alpha"));
    const gdl_ContentLists lists = build(writer);
    // 'B' < 'a' < 'b' < 0xE4; the second "beta" (item 3) and the unnamed item are left out.
    EXPECT_EQ(lists.browse, entries({{0, 1}, {0, 5}, {0, 0}, {0, 2}}));
    // The part list stops at the first empty name.
    EXPECT_EQ(lists.partList, "{beta|Beta|\xE4lpha|beta}");
}

TEST(ContentListsTest, CategoriesAndPartListFollowBankNumbers)
{
    ContentWriter writer;
    // Braces delimit the banks in the part list, so a leading one is dropped from an item's name:
    // "}Organ" is listed as "Organ".
    addPatchBank(writer, 0, "Keys", {"{Piano", "}Organ"});
    addPatchBank(writer, 2, "Pads", {"Warm"});
    writer.addBank(1, 3, "Empty");
    const gdl_ContentLists lists = build(writer);
    // Entry b names bank b, so a bank's list value selects that bank.
    EXPECT_EQ(lists.categories, "000 Keys||002 Pads|003 Empty");
    // Bank 1, which does not exist, and bank 3, which has no items, both give "{}", so the
    // position of a group still equals its bank number.
    EXPECT_EQ(lists.partList, "{Piano|Organ}{}{Warm}{}");
}

TEST(ContentListsTest, EffectPresetsComeFromPatchBankOneTwentySevenItemOneTwentySeven)
{
    ContentWriter writer;
    addPatchBank(writer, 0, "Keys", {"Piano"});
    BankWriter& presets = writer.addBank(1, 127, "FX");
    // The fillers take items 0 to 126, which puts the next item added at 127.
    for (int i = 0; i < 127; ++i)
        presets.addItem("filler", patch("filler"));
    PatchRecord fx("Presets");
    fx.addElement("Hall", ormel2test::kElementEffect).set(14, 0.25f);
    fx.addElement("Room", ormel2test::kElementEffect);
    fx.addElement("Echo", ormel2test::kElementEffect);
    presets.addItem("Presets", fx.bytes());
    const gdl_ContentLists lists = build(writer);
    EXPECT_EQ(lists.fxPresets, "Hall|Room|Echo");
    // ASSERT, since the lines below read through this pointer.
    ASSERT_TRUE(lists.fxPresetPatch.data);
    const std::uint8_t* data = lists.fxPresetPatch.data.get();
    EXPECT_EQ(gdl_PatchData::elementCount(data, lists.fxPresetPatch.size), 3);
    EXPECT_FLOAT_EQ(gdl_PatchData::elementValue(gdl_PatchData::element(data, lists.fxPresetPatch.size, 0), 14), 0.25f);
    // Bank 127 is not browsed and is no category.
    EXPECT_EQ(lists.browse, entries({{0, 0}}));
    EXPECT_EQ(lists.categories, "000 Keys");
}

TEST(ContentListsTest, PatchDataCutShortHoldsOnlyWholeElements)
{
    PatchRecord fx("Presets");
    fx.addElement("Hall", ormel2test::kElementEffect);
    fx.addElement("Room", ormel2test::kElementEffect);
    ormel2test::Bytes bytes = fx.bytes();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The size of a patch with exactly one element. Ten bytes more leave the second record
    // incomplete, so the count stays 1 and asking for element 1 gives null. Only the size passed
    // in is shortened; the buffer keeps both elements.
    const std::uint32_t oneElement = gdl_PatchData::kElementsOffset + gdl_PatchData::kElementRecordSize;
    EXPECT_EQ(gdl_PatchData::elementCount(data, oneElement + 10), 1);
    EXPECT_EQ(gdl_PatchData::element(data, oneElement + 10, 1), nullptr);
    EXPECT_EQ(gdl_PatchData::elementCount(data, 20), 0);
    EXPECT_EQ(gdl_PatchData::elementCount(nullptr, 5000), 0);
    char name[8];
    gdl_PatchData::elementName(gdl_PatchData::element(data, oneElement, 0), name, sizeof name);
    EXPECT_STREQ(name, "Hall");
    // The buffer still holds "Hall" here, so the empty result shows that a null element clears the
    // name rather than leaving it untouched.
    gdl_PatchData::elementName(nullptr, name, sizeof name);
    EXPECT_STREQ(name, "");
}

TEST(ContentListsTest, ArpeggiatorModesFromPhraseBankZero)
{
    ContentWriter writer;
    ormel2test::addDemoContent(writer);
    const gdl_ContentLists lists = build(writer);
    // All 27 places of the list, then the final blank entry.
    EXPECT_EQ(lists.arpModes.rfind("Up|Down|Up & Down|", 0), 0u) << lists.arpModes;
    EXPECT_EQ(std::count(lists.arpModes.begin(), lists.arpModes.end(), '|'), gdl_ContentLists::kPhraseCount);
    // The bars on both sides make this match a whole entry, not part of a longer name.
    EXPECT_NE(lists.arpModes.find("|Chord Walk|"), std::string::npos);
    EXPECT_EQ(lists.arpModes.back(), ' ');
    for (int i = 0; i < gdl_ContentLists::kPhraseCount; ++i) {
        ASSERT_TRUE(lists.phrases[i].data) << i;
        EXPECT_GE(lists.phrases[i].size, 504u) << i; // a user block up to the phrase's count
    }
    // The demo's effect presets (patch bank 127) are no category.
    EXPECT_TRUE(lists.fxPresetPatch.data);
    EXPECT_EQ(lists.categories, "000 Demo");
    EXPECT_EQ(lists.browse.size(), static_cast<std::size_t>(ormel2test::kDemoPatchCount));
}

TEST(ContentListsTest, NoContentGivesEmptyLists)
{
    KZStrataContent content;
    // The content was never opened. The mode list is then wholly empty, without even the final
    // blank entry.
    const gdl_ContentLists lists = gdl_buildContentLists(content);
    EXPECT_EQ(lists.categories, "");
    EXPECT_EQ(lists.partList, "");
    EXPECT_EQ(lists.fxPresets, "");
    EXPECT_EQ(lists.arpModes, "");
    EXPECT_TRUE(lists.browse.empty());
}

} // namespace
