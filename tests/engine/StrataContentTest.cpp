/*
 * Checks the content store that holds the banks of opened archives. Many tests open an archive
 * built in memory, look banks up by type and number, and drive loading by hand: a request hands
 * out a slot whose data is still missing, and repeated memory ticks fill it, or empty it after a
 * release. The tick, the memory total and the use counts are shared by these calls, so their order
 * matters. Further tests cover damaged archives, ownership of the archive file, the zone search in
 * keymaps, delayed disposal, mix buffers and the text listing.
 */
#include "engine/content/KZStrataContent.h"

#include "support/DebugCapture.h"
#include "tools/common/Bytes.h"
#include "tools/common/ContentItems.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/MemoryStrataFile.h"
#include "tools/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using ormel2test::BankWriter;
using ormel2test::Bytes;
using ormel2test::ContentWriter;
using ormel2test::MemoryStrataFile;
using ormel2test::Zone;

// A ramp in steps of 7. The value fits 16 bits up to frame 4681, where it is 32767; the longest
// sample made here has 3000 frames and ends at 20993.
Bytes pcm(int frames)
{
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 7);
    return ormel2test::sample16Item(s, 1, 44100);
}

Zone zone(int lowKey, int highKey, int sample)
{
    Zone z;
    z.lowKey = lowKey;
    z.highKey = highKey;
    z.sample = static_cast<std::uint32_t>(sample);
    return z;
}

// Patch banks 0 (3 items) and 5 (2 items), sample bank 12 (one keymap over
// two samples), tuning bank 0, and entries the reader must skip.
Bytes referenceArchive()
{
    ContentWriter content;
    BankWriter& patches = content.addBank(1, 0, "Basics", "first patches");
    // Items are filled with their own number, which lets a later test tell by the first byte that
    // it was given the right one.
    patches.addItem("One", Bytes(64, 1));
    patches.addItem("Two", Bytes(64, 2));
    patches.addItem("Three", Bytes(64, 3));
    BankWriter& more = content.addBank(1, 5, "More");
    more.addItem("Four", Bytes(64, 4));
    more.addItem("Five", Bytes(64, 5));
    BankWriter& samples = content.addBank(2, 12, "Keys");
    const int low = samples.addSample(pcm(1000));
    const int high = samples.addSample(pcm(3000));
    samples.addItem("Split", ormel2test::keymapItem({zone(0, 59, low), zone(60, 127, high)}));
    content.addBank(4, 0, "Scales").addItem("Equal", ormel2test::tuningItem(std::vector<float>(12, 0.0f)));

    BankWriter stray(1);
    stray.addItem("Stray", Bytes(64, 9));
    // These entries must be dropped without stopping the banks around them. 200 is above the
    // highest bank number 127. The stray bank has one item where the first patch bank has three,
    // so a wrongly replaced bank would show in the item count.
    content.addEntry("x/200 Out of range", stray.bytes());
    content.addEntry("noslash", stray.bytes());
    content.addEntry("Patches/", {});
    // An empty entry reads nothing past its own end.
    content.addEntry("Patches/009 Empty", {});
    // Same type and number as the first patch bank: the first one read stays.
    content.addEntry("Patches/000 Again", stray.bytes());
    return content.archive();
}

bool openBytes(KZStrataContent& content, Bytes bytes, bool* deleted = nullptr)
{
    // The content takes the file over whether opening succeeds or not, so nothing here frees it.
    // The deleted flag is set when the file object is destroyed, which lets tests watch how long
    // it is kept.
    return content.open(new MemoryStrataFile(std::move(bytes), deleted));
}

// Runs idle ticks until the scheduler has nothing left; answers how many.
int settle(KZStrataContent& content, int limit = 1000)
{
    for (int tick = 1; tick <= limit; ++tick) {
        // The tick counter moves on while there is work and stands still on a call that finds
        // none, so an unchanged value means settled. That last call is counted, and -1 tells that
        // the limit ran out first.
        const std::uint32_t before = content.tick();
        content.manageMemory();
        if (content.tick() == before)
            return tick;
    }
    return -1;
}

TEST(StrataContent, OpensExactlyTheBanksOfTheArchive)
{
    ormel2test::DebugCapture capture;
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, referenceArchive()));

    int banks = 0;
    for (int type = 1; type <= 6; ++type)
        for (int n = 0; n < 128; ++n)
            banks += content.getBank(n, type) != nullptr;
    EXPECT_EQ(banks, 4);
    ASSERT_NE(content.getBank(0, 1), nullptr);
    EXPECT_EQ(content.getBank(0, 1)->itemCount(), 3);
    ASSERT_NE(content.getBank(5, 1), nullptr);
    EXPECT_EQ(content.getBank(5, 1)->itemCount(), 2);
    ASSERT_NE(content.getBank(12, 2), nullptr);
    EXPECT_EQ(content.getBank(12, 2)->itemCount(), 1);
    EXPECT_EQ(content.getBank(12, 2)->sampleCount(), 3); // entry 0 included
    ASSERT_NE(content.getBank(0, 4), nullptr);

    char name[32];
    // The order here is type, bank, item, while getBank() takes the number first and the type
    // second.
    content.getItemName(1, 0, 2, name, sizeof name);
    EXPECT_STREQ(name, "Three");
    // Item -1 stands for the bank itself. Further down, a number past the last item or an absent
    // bank gives an empty string.
    content.getBank(0, 1)->getItemName(-1, name, sizeof name);
    EXPECT_STREQ(name, "000 Basics");
    content.getBank(0, 1)->getItemDescription(-1, name, sizeof name);
    EXPECT_STREQ(name, "first patches");
    content.getItemName(1, 0, 3, name, sizeof name);
    EXPECT_STREQ(name, "");
    content.getItemName(1, 1, 0, name, sizeof name);
    EXPECT_STREQ(name, "");

    EXPECT_TRUE(capture.contains("Strata Warning - archive entry \"x/200 Out of range\" skipped"));
    EXPECT_TRUE(capture.contains("Strata Warning - archive entry \"noslash\" skipped"));
    EXPECT_TRUE(capture.contains("Strata Warning - bank \"000 Again\" skipped: type 1 bank 0 is already present"));
    EXPECT_FALSE(capture.contains("\"Patches/\""));
    EXPECT_TRUE(capture.contains("Strata Warning - bank \"009 Empty\" refused: too short for its header"));
}

TEST(StrataContent, GetBankChecksTypeAndNumber)
{
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, referenceArchive()));
    // The rows go to both sides of the limits: types 0 and 8 around 1 to 7, number 128 for an
    // ordinary type, and for type 7 the numbers 16383, which is 127 + 128 * 127, and 16384. The
    // archive has no type 7 bank, so those rows expect null whether the number is in range or not.
    const struct {
        int bank, type;
        bool found;
    } cases[] = {{0, 1, true}, {0, 0, false}, {0, 8, false}, {-1, 1, false}, {128, 1, false}, {12, 2, true},
        {16383, 7, false}, {16384, 7, false}, {-1, 7, false}};
    for (const auto& c : cases)
        EXPECT_EQ(content.getBank(c.bank, c.type) != nullptr, c.found) << c.bank << "/" << c.type;
}

TEST(StrataContent, ArchivesThatCannotOpen)
{
    ormel2test::DebugCapture capture;
    {
        KZStrataContent content;
        bool deleted = false;
        // A zip end record takes 22 bytes, so 21 cannot hold one.
        EXPECT_FALSE(openBytes(content, Bytes(21, 0), &deleted));
        EXPECT_TRUE(deleted);
    }
    {
        // An end record whose directory lies past the end of the file.
        Bytes bytes = ormel2test::storedZip({});
        // An empty archive is the 22-byte end record alone, and byte 16 of it holds the start of
        // the directory. A start of 1000 is far past the end.
        ormel2test::putU32(bytes, 16, 1000);
        KZStrataContent content;
        bool deleted = false;
        EXPECT_FALSE(openBytes(content, bytes, &deleted));
        EXPECT_TRUE(deleted);
        EXPECT_TRUE(capture.contains("directory lies outside the file"));
    }
    KZStrataContent content;
    EXPECT_FALSE(content.open(nullptr));
}

TEST(StrataContent, EmptyArchiveOpensWithNoBanks)
{
    KZStrataContent content;
    bool deleted = false;
    ASSERT_TRUE(openBytes(content, ormel2test::storedZip({}), &deleted));
    EXPECT_FALSE(deleted); // it is the content's archive now
    for (int type = 1; type <= 7; ++type)
        for (int n = 0; n < 128; ++n)
            EXPECT_EQ(content.getBank(n, type), nullptr);
}

// Every damage to the central directory leaves the entries before it readable.
TEST(StrataContent, DamagedDirectoryKeepsTheEntriesBeforeIt)
{
    ContentWriter writer;
    writer.addBank(1, 0, "A").addItem("a", Bytes(64, 1));
    writer.addBank(1, 1, "B").addItem("b", Bytes(64, 2));
    const Bytes good = writer.archive();
    // Without an archive comment the end record is the last 22 bytes. It gives the directory's
    // start, and a directory entry is 46 fixed bytes plus its name, here 13 characters, so the
    // second entry begins 59 bytes into the directory.
    const std::size_t end = good.size() - 22;
    const std::uint32_t directory = ormel2test::getU32(good, end + 16);
    const std::size_t second = directory + 46 + std::string("Patches/000 A").size();

    struct Damage {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        int width;
        const char* warning;
        bool secondOpens;
    };
    // In the entry count case both real entries are read before a third is looked for, so the
    // second bank is still there. In the others the fault lies in the second entry itself.
    const Damage cases[] = {
        // The second entry's name runs past the directory.
        {"name length", second + 28, 0xFFFF, 2, "directory ends inside entry 1", false},
        // More entries than the directory holds.
        {"entry count", end + 8, 3, 2, "directory ends inside entry 2", true},
        // The second entry's data lies past the end of the archive.
        {"local offset", second + 42, 0x7FFFFF00u, 4, "data lies outside the archive", false},
        // The second entry is compressed.
        {"method", second + 10, 8, 2, "compressed", false},
    };
    for (const Damage& d : cases) {
        ormel2test::DebugCapture capture;
        Bytes bytes = good;
        // Zip fields are little-endian, so the low byte goes first; width keeps a 2-byte field
        // from running into its neighbour.
        for (int i = 0; i < d.width; ++i)
            bytes[d.offset + i] = static_cast<char>(d.value >> (8 * i));
        KZStrataContent content;
        ASSERT_TRUE(openBytes(content, bytes)) << d.what;
        EXPECT_NE(content.getBank(0, 1), nullptr) << d.what;
        EXPECT_EQ(content.getBank(1, 1) != nullptr, d.secondOpens) << d.what;
        EXPECT_TRUE(capture.contains(d.warning)) << d.what << ": " << capture.all();
    }
}

TEST(StrataContent, NameMustHoldThreeBankDigits)
{
    ormel2test::DebugCapture capture;
    BankWriter bank(1);
    bank.addItem("p", Bytes(64, 1));
    ContentWriter writer;
    // Just two characters follow the slash, where three digits are needed. The second name shows
    // that a backslash also separates the folder and that no space has to follow the digits.
    writer.addEntry("Patches/05", bank.bytes());
    writer.addEntry("Patches\\005whatever", bank.bytes());
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, writer.archive()));
    EXPECT_EQ(content.getBank(0, 1), nullptr);
    EXPECT_NE(content.getBank(5, 1), nullptr);
    EXPECT_TRUE(capture.contains("\"Patches/05\" skipped: too short for a bank number"));
}

TEST(StrataContent, RequestedDataLoadsFromTheSecondIdleTickAndUnloadsToZero)
{
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, referenceArchive()));
    KZStrataDataSlot* keymap = content.requestLoad(2, 12, 0, false);
    ASSERT_NE(keymap, nullptr);
    EXPECT_EQ(keymap->load(), nullptr);

    // Loading takes three ticks: the first passes because the request was made in it, the second
    // reads the keymap and the third the samples that the keymap names. The call answers 1 here
    // while work is waiting, and the memory total once everything is settled.
    EXPECT_EQ(content.manageMemory(), 1);
    EXPECT_EQ(keymap->load(), nullptr) << "never in the tick of the request";
    content.manageMemory();
    EXPECT_NE(keymap->load(), nullptr);
    content.manageMemory();
    EXPECT_NE(content.getSample(2, 12, 1), nullptr);
    EXPECT_NE(content.getSample(2, 12, 2), nullptr);
    EXPECT_EQ(content.getSample(2, 12, 0), nullptr);
    EXPECT_EQ(content.getSample(2, 12, 3), nullptr);
    EXPECT_GT(settle(content), 0);
    const KZStrataBank* bank = content.getBank(12, 2);
    const std::int64_t expected = bank->item(0)->size + bank->sample(1)->size + bank->sample(2)->size;
    EXPECT_EQ(content.memoryTotal(), expected);
    EXPECT_EQ(content.manageMemory(), expected);

    // Releasing the keymap also gives back the samples it names, which nothing else has requested,
    // so the total returns to 0.
    content.requestUnload(2, 12, 0, false);
    EXPECT_GT(settle(content), 0);
    EXPECT_EQ(keymap->load(), nullptr);
    EXPECT_EQ(content.getSample(2, 12, 1), nullptr);
    EXPECT_EQ(content.getSample(2, 12, 2), nullptr);
    EXPECT_EQ(content.memoryTotal(), 0);
}

TEST(StrataContent, UseCountsKeepDataUntilTheLastRelease)
{
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, referenceArchive()));
    // Both requests share one slot and raise its count to 2, so the first release must not free
    // the data. Three releases against two requests must leave the count at 0, as a wrapped value
    // would look like data still in use.
    KZStrataDataSlot* a = content.requestLoad(2, 12, 0, false);
    KZStrataDataSlot* b = content.requestLoad(2, 12, 0, false);
    EXPECT_EQ(a, b);
    settle(content);
    content.requestUnload(2, 12, 0, false);
    settle(content);
    EXPECT_NE(a->load(), nullptr);
    content.requestUnload(2, 12, 0, false);
    content.requestUnload(2, 12, 0, false); // never below zero
    settle(content);
    EXPECT_EQ(a->load(), nullptr);
    EXPECT_EQ(content.memoryTotal(), 0);
    EXPECT_EQ(content.getBank(12, 2)->item(0)->useCount.load(), 0u);
}

TEST(StrataContent, TuningsAreNeverReleased)
{
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, referenceArchive()));
    KZStrataDataSlot* tuning = content.requestLoad(4, 0, 0, false);
    ASSERT_NE(tuning, nullptr);
    settle(content);
    ASSERT_NE(tuning->load(), nullptr);
    std::int32_t count;
    std::memcpy(&count, tuning->load(), sizeof count);
    EXPECT_EQ(count, 12);
    // The release is accepted, yet the data stays in its slot after the ticks that would have
    // freed a keymap.
    content.requestUnload(4, 0, 0, false);
    settle(content);
    EXPECT_NE(tuning->load(), nullptr);
}

TEST(StrataContent, RequestsForMissingThingsAnswerNull)
{
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, referenceArchive()));
    EXPECT_EQ(content.requestLoad(2, 13, 0, false), nullptr);
    EXPECT_EQ(content.requestLoad(2, 12, 1, false), nullptr);
    EXPECT_EQ(content.requestLoad(2, 12, -1, false), nullptr);
    EXPECT_EQ(content.requestLoad(9, 0, 0, false), nullptr);
    // For type 7 the slot is bank + 128 * item. Item 200 gives 25600, beyond 16383, and 2147483600
    // + 16256 does not fit a 32-bit int, so such arguments must be refused and not wrap into some
    // other slot.
    EXPECT_EQ(content.requestLoad(7, 0, 200, false), nullptr);
    EXPECT_EQ(content.requestLoad(7, 2147483600, 127, false), nullptr);
    content.requestUnload(2, 13, 0, false);
    content.requestUnload(7, 0, 200, false);
    content.requestUnload(7, 2147483600, 127, false);
    EXPECT_EQ(content.getSample(2, 13, 1), nullptr);
}

TEST(StrataContent, PatchAndPhraseItemsAreReadOnDemandOnly)
{
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, referenceArchive()));
    KZStrataDataSlot* patch = content.requestLoad(1, 0, 1, false);
    ASSERT_NE(patch, nullptr);
    EXPECT_GT(settle(content), 0);
    // The slot is handed out, but the ticks leave it empty for this type. The data is read
    // straight from the bank instead, as a copy that the caller has to free; its first byte 2
    // shows that it is the second item.
    EXPECT_EQ(patch->load(), nullptr);
    std::uint32_t size = 0;
    std::uint8_t* copy = content.getBank(0, 1)->loadItem(1, &size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(copy[0], 2);
    std::free(copy);
}

TEST(StrataContent, UserSampleRequestsAddressBankPlus128TimesItem)
{
    ContentWriter writer;
    BankWriter& bank = writer.addBank(7, 3, "User");
    bank.addItem("Map", ormel2test::keymapItem({zone(0, 127, bank.addSample(pcm(100)))}));
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, writer.archive()));
    ASSERT_NE(content.getBank(3, 7), nullptr);
    // The item argument of type 7 picks another bank slot and not an item within bank 3: 3 + 128 *
    // 1 is 131, which is empty, while item 0 gives slot 3.
    EXPECT_EQ(content.requestLoad(7, 3, 1, false), nullptr); // slot 131
    KZStrataDataSlot* map = content.requestLoad(7, 3, 0, false);
    ASSERT_NE(map, nullptr);
    settle(content);
    EXPECT_NE(map->load(), nullptr);
    EXPECT_NE(content.getSample(7, 3, 1), nullptr);
    content.requestUnload(7, 3, 0, false);
    settle(content);
    EXPECT_EQ(map->load(), nullptr);
    EXPECT_EQ(content.memoryTotal(), 0);
}

TEST(StrataContent, SecondOpenAddsOnlyIntoEmptySlotsAndKeepsTheFirstFile)
{
    ContentWriter first;
    BankWriter& samples = first.addBank(2, 12, "First");
    samples.addItem("Map", ormel2test::keymapItem({zone(0, 127, samples.addSample(pcm(500)))}));
    ContentWriter second;
    // Slot 12 of type 2 is taken by then, so this bank is dropped, while bank 3 of type 1 finds
    // its slot free and is added.
    second.addBank(2, 12, "Second").addItem("Other", Bytes(64, 1));
    second.addBank(1, 3, "Patches").addItem("p", Bytes(64, 1));

    KZStrataContent content;
    bool firstDeleted = false;
    bool secondDeleted = false;
    ASSERT_TRUE(openBytes(content, first.archive(), &firstDeleted));
    ASSERT_TRUE(openBytes(content, second.archive(), &secondDeleted));
    EXPECT_FALSE(firstDeleted) << "bank 12 still reads from it";
    EXPECT_STREQ(content.getBank(12, 2)->name(), "012 First");
    EXPECT_NE(content.getBank(3, 1), nullptr);

    // The first archive's bank still loads its data.
    KZStrataDataSlot* map = content.requestLoad(2, 12, 0, false);
    settle(content);
    EXPECT_NE(map->load(), nullptr);
    EXPECT_NE(content.getSample(2, 12, 1), nullptr);

    // A third archive with no banks: the second has a bank, so both stay.
    bool thirdDeleted = false;
    ASSERT_TRUE(openBytes(content, ormel2test::storedZip({}), &thirdDeleted));
    EXPECT_FALSE(firstDeleted);
    EXPECT_FALSE(secondDeleted);
    // The file just opened is kept even with no banks; the next test shows that such a file goes
    // at the following open.
    EXPECT_FALSE(thirdDeleted);
}

TEST(StrataContent, SecondOpenDropsAnEarlierFileThatNoBankUses)
{
    KZStrataContent content;
    bool firstDeleted = false;
    ASSERT_TRUE(openBytes(content, ormel2test::storedZip({}), &firstDeleted));
    ASSERT_TRUE(openBytes(content, referenceArchive()));
    EXPECT_TRUE(firstDeleted);
}

TEST(StrataContent, GlobalTablesComeOnlyFromBanksThatStay)
{
    ormel2test::DebugCapture capture;
    // The first byte of a table is its slot number and stays part of what globalTable() returns,
    // so the tag is found at index 1.
    auto bankWithTable = [](int slot, char tag) {
        BankWriter bank(5);
        bank.addItem("x", Bytes(64, 1));
        bank.setGlobalTable(Bytes{static_cast<char>(slot), tag, tag});
        return bank.bytes();
    };
    ContentWriter writer;
    // The duplicate bank is turned away, so its table must not appear in slot 4. Slot 16 is out of
    // range; that bank loses its table but is still added.
    writer.addEntry("Drawbars/000 Kept", bankWithTable(3, 'k'));
    writer.addEntry("Drawbars/000 Duplicate", bankWithTable(4, 'd'));
    writer.addEntry("Drawbars/001 Bad slot", bankWithTable(16, 'b'));
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, writer.archive()));
    ASSERT_NE(content.globalTable(3), nullptr);
    EXPECT_EQ(content.globalTable(3)[1], 'k');
    EXPECT_EQ(content.globalTable(4), nullptr);
    EXPECT_EQ(content.globalTable(16), nullptr);
    EXPECT_NE(content.getBank(1, 5), nullptr);
    EXPECT_TRUE(capture.contains("\"001 Bad slot\": global table ignored"));
}

// Zones of the table below, as a sorted keymap.
std::vector<KZStrataZone> zones(const std::vector<Zone>& specs, ormel2test::KeymapMode mode)
{
    const Bytes bytes = ormel2test::keymapItem(specs, mode);
    // Copies the bytes into real zone objects, which gives them the alignment a plain byte buffer
    // need not have. The caller must keep the vector while it uses a zone that findZone()
    // returned, as that points into it.
    std::vector<KZStrataZone> out(bytes.size() / sizeof(KZStrataZone));
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

Zone layer(int lowKey, int highKey, int lowVelocity, int highVelocity, int sample)
{
    Zone z = zone(lowKey, highKey, sample);
    z.lowVelocity = lowVelocity;
    z.highVelocity = highVelocity;
    return z;
}

TEST(StrataContent, FindZoneInSortedMode)
{
    KZStrataContent content;
    // Keys up to 47 in one zone; 48..71 in two velocity layers; 72..127 last.
    const auto map =
        zones({layer(0, 47, 0, 127, 1), layer(48, 71, 0, 63, 2), layer(48, 71, 64, 127, 3), layer(72, 127, 0, 127, 4)},
            ormel2test::KeymapMode::Sorted);
    // The rows sit on the edges: keys 47 and 48 part the first zone from the layers, velocities 63
    // and 64 part the two layers, and keys 71 and 72 part the layers from the last zone.
    const struct {
        int key, velocity;
        std::uint32_t sample;
    } cases[] = {{0, 1, 1}, {47, 127, 1}, {48, 10, 2}, {60, 63, 2}, {71, 64, 3}, {71, 127, 3}, {72, 1, 4},
        {127, 127, 4}, {100, 50, 4}};
    for (const auto& c : cases) {
        const KZStrataZone* z = content.findZone(0, 0, c.key, c.velocity, map.data());
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->sample, c.sample) << "key " << c.key << " velocity " << c.velocity;
    }
    // A key above every zone's high key but the final one answers the final zone.
    const auto split = zones({layer(0, 59, 0, 127, 1), layer(70, 127, 0, 127, 2)}, ormel2test::KeymapMode::Sorted);
    // Key 65 lies in the gap between 59 and 70, and the second zone answers although it starts at
    // 70: in this mode its low key does not turn the search away.
    EXPECT_EQ(content.findZone(0, 0, 65, 64, split.data())->sample, 2u);
    EXPECT_EQ(content.findZone(0, 0, 65, 64, nullptr), nullptr);
}

TEST(StrataContent, FindZoneInRangeMode)
{
    KZStrataContent content;
    // Overlapping zones: keys 40..80 play two layers; nothing covers 90..99.
    const auto map = zones(
        {layer(0, 80, 0, 127, 1), layer(40, 89, 0, 127, 2), layer(40, 60, 100, 127, 3), layer(100, 127, 0, 127, 4)},
        ormel2test::KeymapMode::Range);
    // startZone moves the pointer on, which is how further layers of a key are found. Key 50 at
    // velocity 64 gives sample 1 from the start, sample 2 from index 1 and none from index 2,
    // since that zone needs a velocity of 100. Unlike in sorted mode, the gap at key 95 gives
    // null.
    const struct {
        int key, velocity;
        int startZone;
        int sample; // 0: no zone
    } cases[] = {{10, 64, 0, 1}, {50, 64, 0, 1}, {50, 64, 1, 2}, {50, 64, 2, 0}, {50, 110, 2, 3}, {85, 64, 0, 2},
        {95, 64, 0, 0}, {120, 1, 0, 4}, {127, 127, 0, 4}};
    for (const auto& c : cases) {
        const KZStrataZone* z = content.findZone(0, 0, c.key, c.velocity, map.data() + c.startZone);
        if (c.sample == 0)
            EXPECT_EQ(z, nullptr) << "key " << c.key << " from zone " << c.startZone;
        else
            ASSERT_TRUE(z && z->sample == static_cast<std::uint32_t>(c.sample))
                << "key " << c.key << " velocity " << c.velocity << " from zone " << c.startZone;
    }
}

TEST(StrataContent, LoadedKeymapsEndInsideTheirBlock)
{
    // A keymap without a final zone: walks end at the zone the loader appends.
    std::vector<char> open(64, 0);
    // The top byte is the high key and the next the high velocity. A final zone has 127 in both,
    // so a high key of 40 leaves this map without an end.
    const std::uint32_t range = 40u << 24 | 127u << 16; // keys 0..40 only
    std::memcpy(open.data(), &range, 4);
    std::memcpy(open.data() + 60, "uroq", 4);
    ContentWriter writer;
    BankWriter& bank = writer.addBank(2, 20, "Open");
    bank.addSample(pcm(10));
    bank.addItem("Open", open);
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, writer.archive()));
    KZStrataDataSlot* slot = content.requestLoad(2, 20, 0, false);
    settle(content);
    const auto* zones = reinterpret_cast<const KZStrataZone*>(slot->load());
    ASSERT_NE(zones, nullptr);
    const KZStrataZone* z = content.findZone(0, 0, 100, 64, zones);
    ASSERT_NE(z, nullptr);
    // The item holds one zone of 64 bytes, so zones + 1 lies past the stored data and exists
    // because the loader made room for it. findZone() gets no size, and without the added zone a
    // search for key 100 would run out of the block.
    EXPECT_EQ(z, zones + 1);
    EXPECT_EQ(z->sample, 0u);
    EXPECT_EQ(content.getSample(2, 20, static_cast<int>(z->sample)), nullptr);
}

// Counts its deletions; deleted through a base class as effects are.
struct Disposable {
    // Virtual, so that a delete through this type runs the destructor of Counted and its count
    // goes up.
    virtual ~Disposable() = default;
};
struct Counted : Disposable {
    explicit Counted(int* deletions)
        : m_deletions(deletions)
    { }
    ~Counted() override { ++*m_deletions; }
    int* m_deletions;
};

TEST(StrataContent, DisposeQueueReleasesOneEntryAfterSixIdleTicks)
{
    // Declared before the content, so it still exists when the content's destructor deletes what
    // is left in the queue.
    int deletions = 0;
    KZStrataContent content;
    content.queueDispose<Disposable>(std::malloc(16), new Counted(&deletions));
    content.queueDispose<Disposable>(nullptr, new Counted(&deletions));
    content.queueDispose(std::malloc(8));
    EXPECT_EQ(content.disposePending(), 3u);
    for (int tick = 1; tick <= 5; ++tick) {
        content.manageMemory();
        EXPECT_EQ(deletions, 0) << "tick " << tick;
    }
    content.manageMemory();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(content.disposePending(), 2u);
    // The wait starts anew for the next entry: two entries need 12 ticks, although both were
    // queued before the first tick.
    for (int tick = 1; tick <= 6; ++tick)
        content.manageMemory();
    EXPECT_EQ(deletions, 2);
    // The rest goes with the content.
}

// Idle ticks may come faster than blocks end: what came while a block ran
// waits for that block's end however many ticks pass; what came between
// blocks, or before one began, goes after its ticks as ever.
TEST(StrataContent, DisposeQueueWaitsForTheBlockAnEntryCameIn)
{
    int deletions = 0;
    KZStrataContent content;
    {
        const KZStrataContent::AudioBlock block(content);
        content.queueDispose<Disposable>(nullptr, new Counted(&deletions));
        // 100 ticks are far more than the six an entry waits, so the running block alone holds it
        // back. After the block ends one tick is enough, as the six have long passed.
        for (int tick = 0; tick < 100; ++tick)
            content.tickDispose();
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(content.disposePending(), 1u);
    }
    content.tickDispose();
    EXPECT_EQ(deletions, 1);

    content.queueDispose<Disposable>(nullptr, new Counted(&deletions));
    {
        // A block begun after the entry came never saw its pointer.
        const KZStrataContent::AudioBlock block(content);
        for (int tick = 0; tick < 6; ++tick)
            content.tickDispose();
        EXPECT_EQ(deletions, 2);
    }
}

TEST(StrataContent, DisposeQueueOverflowStillReleasesEverything)
{
    int deletions = 0;
    {
        KZStrataDisposeQueue queue;
        const int total = static_cast<int>(KZStrataDisposeQueue::kCapacity) + 10;
        for (int i = 0; i < total; ++i)
            queue.push(nullptr, new Counted(&deletions));
        // The ten entries beyond the capacity count as pending too. 120 ticks at one release every
        // six give 20, and the destructor of the queue releases the rest, which is why the last
        // check stands outside the inner scope.
        EXPECT_EQ(queue.pending(), static_cast<std::size_t>(total));
        int released = 0;
        for (int tick = 0; tick < 6 * 20; ++tick)
            released += queue.tick();
        EXPECT_EQ(released, 20);
        EXPECT_EQ(deletions, 20);
    }
    EXPECT_EQ(deletions, static_cast<int>(KZStrataDisposeQueue::kCapacity) + 10);
}

TEST(StrataContent, MixBuffersAreSizedAndCleared)
{
    KZStrataContent content;
    EXPECT_EQ(content.mixBuffer(0), nullptr);
    content.allocMixBuffers(1536);
    // The length is twice the requested size, so 3071 is the last valid index. Asking for the same
    // size again still has to clear the buffers, which the values set below make visible.
    EXPECT_EQ(content.mixBufferLength(), 3072);
    for (int i = 0; i < KZStrataContent::kMixBufferCount; ++i)
        ASSERT_NE(content.mixBuffer(i), nullptr);
    EXPECT_EQ(content.mixBuffer(10), nullptr);
    content.mixBuffer(3)[3071] = 1.0f;
    content.mixBufferMarks()[9] = 1;
    content.mixScratch()[63] = 1;
    content.allocMixBuffers(1536);
    EXPECT_EQ(content.mixBuffer(3)[3071], 0.0f);
    EXPECT_EQ(content.mixBufferMarks()[9], 0);
    EXPECT_EQ(content.mixScratch()[63], 0);
    content.allocMixBuffers(0);
    EXPECT_EQ(content.mixBuffer(0), nullptr);
    EXPECT_EQ(content.masterGain().load(), 1.0f);
}

std::string listing(const KZStrataContent& content)
{
    const ormel2test::TempDir temp;
    const std::string path = temp.file("content.txt");
    // The file has to be closed before it is read back, or buffered text could be absent from it.
    content.writeListing(std::fopen(path.c_str(), "w")); // closes the file
    const Bytes text = ormel2test::readFile(path);
    return std::string(text.begin(), text.end());
}

TEST(StrataContent, ListingNamesEveryBankAndItem)
{
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, referenceArchive()));
    const std::string text = listing(content);
    // Searching with rfind() from position 0 can match at the start alone, so this pins how the
    // text begins. The 5 patch items, one keymap and one tuning make the 7 items in the last line;
    // the unused sample entry 0 is not counted.
    EXPECT_EQ(
        text.rfind("Patch Banks\n  000 000 Basics\t\tfirst patches\t(3 items, 0 samples)\n    000 One\t\t\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("  012 012 Keys\t\t\t(1 items, 2 samples)\n    000 Split\t\t\n\n"), std::string::npos);
    EXPECT_NE(text.find("  (5 items of this type)\n\nSample Banks\n"), std::string::npos);
    EXPECT_NE(
        text.find("User Sample Banks\n  (0 items of this type)\n\nTotal 7 items + 2 samples\n"), std::string::npos);
}

TEST(StrataContent, DebugSwitchLogsLoadsAndFrees)
{
    ormel2test::DebugCapture capture;
    KZStrataContent content;
    ASSERT_TRUE(openBytes(content, referenceArchive()));
    content.requestLoad(2, 12, 0, false);
    settle(content);
    // The load left no trace, as the switch is off at first. The three numbers in the free line
    // below are type, bank and item.
    EXPECT_FALSE(capture.contains("Strata load"));
    content.setDebug(true);
    content.requestUnload(2, 12, 0, false);
    settle(content);
    EXPECT_TRUE(capture.contains("Strata free 2.12.0 012 Keys: Split\n"));
    EXPECT_TRUE(capture.contains("Strata memory 0 bytes\n"));
}

} // namespace
