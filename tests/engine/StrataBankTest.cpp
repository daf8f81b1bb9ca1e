/*
 * Checks how a content bank is parsed from bytes, how its items and samples are loaded and freed,
 * and how user files and log lines are handled. Tests build a bank image in memory, damage some
 * bytes where needed, read it, and then look at the tables, the returned blocks and the captured
 * warnings. Loading goes two ways: a direct call gives a heap block that the caller frees, while
 * acquire and release leave the work to later scheduling steps. Tick order matters, since a bank
 * touched in a tick is not served in that same tick.
 */
#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContent.h"
#include "engine/content/KZStrataFile.h"
#include "engine/util/KZStrataLog.h"

#include "support/DebugCapture.h"
#include "tools/common/Bytes.h"
#include "tools/common/ContentItems.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/MemoryStrataFile.h"
#include "tools/common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ormel2test::BankWriter;
using ormel2test::Bytes;
using ormel2test::MemoryStrataFile;

// A bank read straight from its bytes, as an archive entry at offset 0.
struct ReadBank {
    explicit ReadBank(Bytes bytes)
        : file(std::move(bytes))
    {
        // Reading happens during construction, so a log capture has to exist before this object is
        // made. The result goes to ok and is not asserted here, because some tests expect a
        // refusal.
        ok = bank.read(7, "007 Test", "", 0, &file);
    }
    MemoryStrataFile file;
    KZStrataBank bank;
    bool ok = false;
};

// Loads and frees through the scheduler, as the content does.
struct Scheduler {
    explicit Scheduler(KZStrataBank& b)
        : bank(b)
    { }
    // Runs scheduling steps until the bank reports nothing left.
    int settle(int limit = 1000)
    {
        // Each step passes the current tick and then advances it, so a bank that must wait because
        // it was touched in this tick costs one more step. The result includes the final step that
        // had nothing to do; -1 means the limit ran out.
        for (int step = 1; step <= limit; ++step)
            if (bank.schedule(tick++, &total, false) == 0)
                return step;
        return -1;
    }
    KZStrataDataSlot* acquire(int item, bool variant = false)
    {
        return bank.acquireItem(item, variant, tick, &changes);
    }
    void release(int item, bool variant = false) { bank.releaseItem(item, variant, tick, &changes); }

    KZStrataBank& bank;
    std::uint32_t tick = 0;
    std::int64_t total = 0;
    std::atomic<std::uint32_t> changes{0};
};

Bytes simpleBank()
{
    BankWriter writer(2, "simple");
    const int s = writer.addSample(Bytes(100, 5));
    ormel2test::Zone zone;
    zone.sample = static_cast<std::uint32_t>(s);
    writer.addItem("Map", ormel2test::keymapItem({zone}));
    return writer.bytes();
}

TEST(StrataBank, RefusesDamagedHeadersAndDirectories)
{
    const Bytes good = simpleBank();
    const std::size_t dir = BankWriter::kHeaderSize;
    // The directory length sits at byte 84, and the directory's own fields are counted from dir. A
    // value such as 0xFFFFFFF0 is -16 as a signed 32-bit number, so a signed check against an
    // upper bound alone would let it through.
    const struct {
        const char* what;
        std::size_t offset;
        std::uint32_t value; // written as one byte when below 256 and the field is a byte
        bool byteField;
        const char* reason;
    } cases[] = {
        {"tag", 0, 'X', true, "not a bank file"},
        {"W marker", 41, 'V', true, "not a bank file"},
        {"version 21", 50, 21, true, "format version above 20"},
        {"directory below 16 bytes", 84, 15, false, "its directory does not fit"},
        {"directory past the end", 84, 0x7FFFFFFF, false, "its directory does not fit"},
        {"negative directory", 84, 0xFFFFFFF0u, false, "its directory does not fit"},
        {"item count", dir + 0, 1000000, false, "its item table does not fit"},
        {"negative item count", dir + 0, 0xFFFFFFFFu, false, "its item table does not fit"},
        {"sample table offset", dir + 8, 0x7FFFFF00, false, "its sample table does not fit"},
        {"sample count", dir + 12, 5000000, false, "its sample table does not fit"},
        {"negative sample count", dir + 12, 0x80000000u, false, "its sample table does not fit"},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        if (c.byteField)
            bytes[c.offset] = static_cast<char>(c.value);
        else
            ormel2test::putU32(bytes, c.offset, c.value);
        ormel2test::DebugCapture capture;
        ReadBank read(bytes);
        EXPECT_FALSE(read.ok) << c.what;
        EXPECT_EQ(read.bank.type(), 0) << c.what;
        EXPECT_EQ(read.bank.itemCount(), 0) << c.what;
        EXPECT_TRUE(capture.contains(std::string("Strata Warning - bank \"007 Test\" refused: ") + c.reason))
            << c.what << ": " << capture.all();
    }
    // Cut anywhere inside its header or directory, the bank is refused.
    for (std::size_t cut : {std::size_t(0), std::size_t(87), dir + 15, good.size() / 2}) {
        ormel2test::DebugCapture capture;
        ReadBank read(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_EQ(read.bank.type(), 0) << cut;
    }
    ReadBank fine(good);
    EXPECT_TRUE(fine.ok);
    EXPECT_EQ(fine.bank.type(), 2);
    EXPECT_EQ(fine.bank.version(), 1);
}

TEST(StrataBank, DataOutsideTheBankLeavesItemsEmpty)
{
    BankWriter writer(3);
    writer.addItem("Inside", Bytes(64, 1));
    writer.addItem("Outside", Bytes(64, 2));
    writer.addSample(Bytes(32, 3));
    Bytes bytes = writer.bytes();
    // Item 1 gets a start close to 4 GiB and sample 1 a size of 0x10000000, 268435456 bytes. One
    // entry fails by where it begins, the other by how long it is, and the warning counts both
    // together as 2.
    ormel2test::putU32(bytes, BankWriter::itemRecordOffset(1) + 16, 0xFFFFFF00u);
    ormel2test::putU32(bytes, writer.sampleRecordOffset(1) + 12, 0x10000000u);
    ormel2test::DebugCapture capture;
    ReadBank read(bytes);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(capture.contains("2 items or samples with data outside the bank are left empty"));
    EXPECT_EQ(read.bank.item(1)->size, 0u);
    EXPECT_EQ(read.bank.sample(1)->size, 0u);
    Scheduler s(read.bank);
    EXPECT_NE(s.acquire(0), nullptr);
    EXPECT_EQ(s.acquire(1), nullptr);
    EXPECT_EQ(read.bank.loadItem(1 | KZStrataBank::kSampleBit), nullptr);
}

TEST(StrataBank, SamplesThatStartInTheDirectoryAreLeftEmpty)
{
    // The start used here lies inside the bank, so a check against the end of the file alone would
    // pass it. Data must also begin after the directory tables, or table bytes would be loaded as
    // a sample.
    BankWriter writer(2);
    writer.addSample(ormel2test::sample16Item({1, 2, 3, 4}, 1, 44100));
    writer.addSample(ormel2test::sample16Item({5, 6, 7, 8}, 1, 44100));
    Bytes bytes = writer.bytes();
    // Sample 2 starts at the sample table itself, sample 1 stays.
    ormel2test::putU32(
        bytes, writer.sampleRecordOffset(2) + 8, static_cast<std::uint32_t>(writer.sampleRecordOffset(0)));
    ormel2test::DebugCapture capture;
    ReadBank read(bytes);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(capture.contains("1 items or samples with data outside the bank are left empty")) << capture.all();
    EXPECT_NE(read.bank.sample(1)->size, 0u);
    EXPECT_EQ(read.bank.sample(2)->size, 0u);
    EXPECT_EQ(read.bank.loadItem(2 | KZStrataBank::kSampleBit), nullptr);
}

// Loaded sample blocks, checked before a voice can see them.
TEST(StrataBank, LoadedSamplesCarryNoValueBeyondWhatSamplesHold)
{
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    // Pairs with the list below by index: NaN and both infinities become 0, values past full scale
    // are cut to 1 or -1, and -1.0 and the tiny 1e-30 stay. That makes six changed values, the
    // count named in the warning.
    const std::vector<float> stored = {0.5f, nan, inf, -inf, 1e30f, -1e30f, 1.5f, -1.0f, 1e-30f};
    const std::vector<float> loaded = {0.5f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1e-30f};
    std::vector<float> sine(4000);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.99f * std::sin(0.05f * static_cast<float>(i));
    const Bytes delta = ormel2test::sampleDelta8Item(sine, 1, 6000, 1000);
    // The noise replaces what follows the 16-byte header and the 256-byte table of start points,
    // so the table stays while the deltas no longer fit it. The fixed seed gives the same bytes on
    // each run, and the top byte is used because the low bits of such a generator repeat quickly.
    Bytes randomDelta = delta;
    unsigned seed = 7;
    for (std::size_t i = 16 + 256; i < randomDelta.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        randomDelta[i] = static_cast<char>(seed >> 24);
    }
    Bytes farState = delta;
    ormel2test::putU32(farState, 16 + 4 * 5, (12u << 24) | (0x200000u + 5 * 0x200000u)); // start point 5 at +5
    // 100 bytes leave 84 of the 256 table bytes, so no delta follows. With nothing to decode, this
    // block is returned unchanged where the two before it are refused.
    Bytes cutTable = randomDelta;
    cutTable.resize(100);

    BankWriter writer(2);
    const int floats = writer.addSample(ormel2test::sampleFloatItem(stored, 1, 44100));
    const int goodDelta = writer.addSample(delta);
    const int random = writer.addSample(randomDelta);
    const int far = writer.addSample(farState);
    const int cut = writer.addSample(cutTable);
    const int pcm = writer.addSample(ormel2test::sample16Item({-32768, 32767}, 1, 44100));
    ormel2test::DebugCapture capture;
    ReadBank read(writer.bytes());
    ASSERT_TRUE(read.ok);
    // Copies the block and frees it, since loadItem() passes ownership to the caller. A refused
    // sample gives an empty result.
    auto load = [&read](int sample) {
        std::uint32_t size = 0;
        std::uint8_t* data = read.bank.loadItem(static_cast<std::uint32_t>(sample) | KZStrataBank::kSampleBit, &size);
        const Bytes bytes = data ? Bytes(data, data + size) : Bytes{};
        std::free(data);
        return bytes;
    };

    const Bytes repaired = load(floats);
    ASSERT_EQ(repaired.size(), 16 + 4 * stored.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        float v;
        // The comparison below is exact, and as NaN equals nothing, a NaN left in place would fail
        // there.
        std::memcpy(&v, repaired.data() + 16 + 4 * i, sizeof v);
        EXPECT_EQ(v, loaded[i]) << i;
    }
    EXPECT_TRUE(capture.contains("sample 1: 6 float values not numbers or beyond full scale repaired"))
        << capture.all();
    EXPECT_EQ(load(goodDelta), delta);
    EXPECT_TRUE(load(random).empty());
    EXPECT_TRUE(load(far).empty());
    EXPECT_TRUE(capture.contains("sample 3 refused: its 8-bit deltas decode beyond twice full scale"));
    EXPECT_TRUE(capture.contains("sample 4 refused"));
    EXPECT_EQ(load(cut), cutTable) << "too short to play: the voice plays it as silence";
    EXPECT_EQ(load(pcm), ormel2test::sample16Item({-32768, 32767}, 1, 44100));
}

TEST(StrataBank, ReadsTheSameDataFromMaskedBanks)
{
    for (int version : {1, 13}) {
        BankWriter writer(3);
        writer.setVersion(version);
        Bytes data(200);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i);
        writer.addItem("Table", data);
        ReadBank read(writer.bytes());
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.bank.version(), version);
        std::uint32_t size = 0;
        std::unique_ptr<std::uint8_t, decltype(&std::free)> loaded(read.bank.loadItem(0, &size), &std::free);
        ASSERT_NE(loaded, nullptr) << version;
        EXPECT_EQ(size, 200u);
        EXPECT_EQ(std::memcmp(loaded.get(), data.data(), data.size()), 0);
        if (version == 13) {
            // Confirms that the stored size field really differs from 200 in version 13. If the
            // writer left it plain, the test would pass without testing the unmasking.
            EXPECT_NE(ormel2test::getU32(writer.bytes(), BankWriter::itemRecordOffset(0) + 20), 200u);
        }
    }
}

TEST(StrataBank, LoadItemRefusesWhatIsNotThere)
{
    BankWriter writer(2);
    const int sample = writer.addSample(Bytes(40, 1));
    writer.addItem("Map", ormel2test::keymapItem({ormel2test::Zone{}}));
    writer.addEmptyItem("Empty");
    ReadBank read(writer.bytes());
    ASSERT_TRUE(read.ok);
    KZStrataBank& bank = read.bank;
    // Items are numbered from 0 and samples from 1. With one sample and two items, sample 2 and
    // item 2 are both one past the last entry.
    EXPECT_EQ(bank.loadItem(0 | KZStrataBank::kSampleBit), nullptr) << "sample entry 0 is never used";
    EXPECT_EQ(bank.loadItem(2 | KZStrataBank::kSampleBit), nullptr);
    EXPECT_EQ(bank.loadItem(1), nullptr) << "size 0";
    EXPECT_EQ(bank.loadItem(2), nullptr);
    std::uint8_t* data = bank.loadItem(static_cast<std::uint32_t>(sample) | KZStrataBank::kSampleBit);
    EXPECT_NE(data, nullptr);
    std::free(data);
    Scheduler s(bank);
    EXPECT_EQ(s.acquire(1), nullptr) << "an empty item is never handed out";
    EXPECT_EQ(s.acquire(2), nullptr);
    EXPECT_EQ(s.acquire(-1), nullptr);
}

TEST(StrataBank, VariantRequests)
{
    BankWriter writer(2);
    const int full = writer.addSample(Bytes(1000, 1));
    const int reduced = writer.addSample(Bytes(300, 2));
    ormel2test::Zone zone;
    // Item 0 names the full sample in its main keymap and the reduced one in its variant, while
    // item 1 has a main keymap alone that names the full sample. Requesting both as variants thus
    // brings in both samples, the full one through item 1.
    zone.sample = static_cast<std::uint32_t>(full);
    writer.addItem("With variant", ormel2test::keymapItem({zone}));
    zone.sample = static_cast<std::uint32_t>(reduced);
    writer.setVariant(0, ormel2test::keymapItem({zone}));
    zone.sample = static_cast<std::uint32_t>(full);
    writer.addItem("Without", ormel2test::keymapItem({zone}));
    ReadBank read(writer.bytes());
    ASSERT_TRUE(read.ok);
    KZStrataBank& bank = read.bank;
    Scheduler s(bank);

    KZStrataDataSlot* variant = s.acquire(0, true);
    EXPECT_EQ(variant, &bank.item(0)->variantData);
    KZStrataDataSlot* plain = s.acquire(1, true);
    EXPECT_EQ(plain, &bank.item(1)->data) << "no second variant: the main data";
    s.tick = 1;
    s.settle();
    EXPECT_NE(variant->load(), nullptr);
    EXPECT_EQ(bank.item(0)->data.load(), nullptr);
    EXPECT_NE(plain->load(), nullptr);
    EXPECT_NE(bank.sampleData(full), nullptr);
    EXPECT_NE(bank.sampleData(reduced), nullptr);

    s.release(0, true);
    s.release(1, true);
    s.tick++;
    s.settle();
    EXPECT_EQ(variant->load(), nullptr);
    EXPECT_EQ(plain->load(), nullptr);
    EXPECT_EQ(bank.sampleData(full), nullptr);
    EXPECT_EQ(bank.sampleData(reduced), nullptr);
    EXPECT_EQ(s.total, 0);
}

TEST(StrataBank, TouchedBanksWaitForTheNextTick)
{
    ReadBank read(simpleBank());
    Scheduler s(read.bank);
    s.tick = 10;
    s.acquire(0);
    // The answer tells what kind of step was done: 99 when the bank was touched in this same tick
    // and has to wait, 2 after an item step, 2050 after a sample step and 0 when nothing was left.
    EXPECT_EQ(read.bank.schedule(10, &s.total, false), 99);
    EXPECT_EQ(read.bank.schedule(11, &s.total, false), 2) << "items first";
    // Samples can come second at the earliest, because the loaded keymap is what tells which
    // samples are in use.
    EXPECT_EQ(read.bank.schedule(12, &s.total, false), 2 + 2048) << "then samples";
    EXPECT_EQ(read.bank.schedule(13, &s.total, false), 0);
    EXPECT_EQ(read.bank.scheduledCount(), read.bank.changeCount());
}

TEST(StrataBank, FixSampleTableStaysInsideKeymapAndTable)
{
    BankWriter writer(2);
    writer.addSample(Bytes(10, 1));
    writer.addSample(Bytes(10, 2));
    writer.addItem("Map", Bytes(64, 0));
    ReadBank read(writer.bytes());
    ASSERT_TRUE(read.ok);
    KZStrataBank& bank = read.bank;

    // A zone is 64 bytes, with its range word at byte 0 and its sample number at byte 8. The top
    // byte of the range word is the high key and the next one the high velocity, so 0x10100000
    // means key 16 and velocity 16.
    auto zoneBytes = [](std::uint32_t range, std::uint32_t sample) {
        Bytes z(64, 0);
        ormel2test::putU32(z, 0, range);
        ormel2test::putU32(z, 8, sample);
        return z;
    };
    Bytes map;
    // The second zone names sample 99, which is not in the table and is passed over. The third has
    // 127 for both limits, which makes it the final zone, so the fourth must not raise the count
    // of sample 1 to 2.
    for (const Bytes& z :
        {zoneBytes(0x10100000, 1), zoneBytes(0x20200000, 99), zoneBytes(0x7F7F0000, 2), zoneBytes(0x30300000, 1)})
        map.insert(map.end(), z.begin(), z.end());
    const auto* keymap = reinterpret_cast<const std::uint8_t*>(map.data());
    bank.fixSampleTable(keymap, static_cast<std::uint32_t>(map.size()), +1);
    EXPECT_EQ(bank.sample(1)->useCount, 1u) << "the zone after the final one is not read";
    EXPECT_EQ(bank.sample(2)->useCount, 1u);
    // With a size of 64 just the first zone is seen. The first call takes sample 1 from 1 to 0,
    // and the second must leave it there.
    bank.fixSampleTable(keymap, 64, -1);
    bank.fixSampleTable(keymap, 64, -1);
    EXPECT_EQ(bank.sample(1)->useCount, 0u) << "never below zero";
    bank.fixSampleTable(keymap, 63, +1);
    EXPECT_EQ(bank.sample(1)->useCount, 0u) << "a partial zone is not read";
    bank.fixSampleTable(nullptr, 64, +1);
}

// An item of a bank of another kind, whose bytes read as a zone naming
// sample 1, loads no sample: only keymaps name samples.
TEST(StrataBank, OnlyTheKeymapsOfSampleBanksLoadSamples)
{
    for (int type : {2, 3, 4, 5, 7}) {
        SCOPED_TRACE(type);
        BankWriter writer(type);
        writer.addSample(ormel2test::sample16Item({1, 2, 3, 4}, 1, 44100));
        ormel2test::Zone zone;
        zone.sample = 1;
        const Bytes item = ormel2test::keymapItem({zone});
        writer.addItem("Item", item);
        ReadBank read(writer.bytes());
        ASSERT_TRUE(read.ok);
        Scheduler s(read.bank);
        ASSERT_NE(s.acquire(0), nullptr);
        ASSERT_GT(s.settle(), 0);
        const bool keymap = type == 2 || type == 7;
        EXPECT_EQ(read.bank.sampleData(1) != nullptr, keymap);
        // The item itself is loaded and counted for each type tried, so a difference in the total
        // can come from the sample alone.
        EXPECT_EQ(s.total, std::int64_t(item.size()) + (keymap ? read.bank.sample(1)->size : 0));
    }
}

TEST(StrataBank, SampleLoadingSpreadsOverIdleTicksOfAboutEightMiB)
{
    constexpr int kSamples = 200;
    constexpr std::size_t kSize = 100 * 1000;
    BankWriter writer(2);
    std::vector<ormel2test::Zone> zones;
    for (int i = 0; i < kSamples; ++i) {
        ormel2test::Zone zone;
        // A zone with 127 for both limits ends the walk, so just the last one gets it. Were 127
        // used throughout, the walk would stop at the first zone and one sample would load instead
        // of 200.
        zone.highKey = zone.highVelocity = i + 1 < kSamples ? 10 : 127;
        // 16-bit blocks, which load as they are stored.
        Bytes block(kSize, static_cast<char>(i));
        // The fill value also lands in the 16-byte block header, so the byte that selects the
        // format has to be set afterwards.
        block[13] = 2;
        zone.sample = static_cast<std::uint32_t>(writer.addSample(std::move(block)));
        zones.push_back(zone);
    }
    const Bytes map = ormel2test::keymapItem(zones, ormel2test::KeymapMode::Range);
    writer.addItem("Many", map);
    ReadBank read(writer.bytes());
    ASSERT_TRUE(read.ok);
    Scheduler s(read.bank);
    s.acquire(0);
    s.tick++;
    EXPECT_EQ(read.bank.schedule(s.tick++, &s.total, false), 2);
    std::vector<std::int64_t> steps;
    std::int64_t before = s.total;
    while (read.bank.schedule(s.tick++, &s.total, false) == 2 + 2048) {
        steps.push_back(s.total - before);
        before = s.total;
    }
    ASSERT_EQ(steps.size(), 3u);
    // 8 MiB is 8388608 bytes. After 83 blocks the step has loaded 8300000 and goes on; after 84 it
    // has 8400000 and stops. Of 200 blocks that leaves 116, then 32 for the last step.
    EXPECT_EQ(steps[0], 84 * std::int64_t(kSize)) << "stops once past 8 MiB";
    EXPECT_EQ(steps[1], 84 * std::int64_t(kSize));
    EXPECT_EQ(steps[2], 32 * std::int64_t(kSize));
    EXPECT_EQ(s.total, std::int64_t(map.size()) + kSamples * std::int64_t(kSize));
}

class StrataBankFiles : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_temp.file(name);
        ormel2test::writeFile(path, Bytes(bytes.begin(), bytes.end()));
        return path;
    }

    ormel2test::TempDir m_temp;
    // Initialised from m_temp, so it has to be declared after it. The slash at the end lets tests
    // append a file name or pass the folder itself.
    const std::string m_dir = m_temp.path() + "/";
};

TEST_F(StrataBankFiles, FileImplementationsAgree)
{
    const std::string path = write("ten.bin", "0123456789");
    write("empty.bin", "");
    EXPECT_EQ(KZStrataFile_stdio::open((m_dir + "empty.bin").c_str()), nullptr);
    EXPECT_EQ(KZStrataFile_stdio::open((m_dir + "missing.bin").c_str()), nullptr);

    std::unique_ptr<KZStrataFile> stdio(KZStrataFile_stdio::open(path.c_str()));
    auto* qfile = new KZStrataFile_QFile(QString::fromStdString(path));
    ASSERT_TRUE(qfile->file().open(QIODevice::ReadOnly));
    std::unique_ptr<KZStrataFile> qt(qfile);
    // The same calls run on both classes through the base pointer, so a difference between them
    // shows up as a failure. From position 4 the first read takes 3 bytes and ends at 7, which
    // leaves 3 for the request of 16.
    for (KZStrataFile* file : {stdio.get(), qt.get()}) {
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->size(), 10u);
        std::uint8_t buffer[16] = {};
        EXPECT_TRUE(file->seek(4));
        EXPECT_EQ(file->read(buffer, 3), 3);
        EXPECT_EQ(std::memcmp(buffer, "456", 3), 0);
        EXPECT_EQ(file->read(buffer, 16), 3) << "a short read answers the smaller count";
        EXPECT_TRUE(file->seek(100)) << "past the end";
        EXPECT_EQ(file->read(buffer, 4), 0);
        EXPECT_FALSE(file->seek(-1));
        EXPECT_EQ(file->read(buffer, 0), 0);
    }
}

TEST_F(StrataBankFiles, BankReadsItsOwnFileAndUserFiles)
{
    // The number given to an item selects the kind of user file: 1 for .fxp, 2 for .fxb, 3 for
    // .tun and 4 for .phr. The file name is the bank's path, the item number in three digits, a
    // space, the item name and the ending, as in bank.dat003 Riff.phr.
    BankWriter writer(4);
    writer.addUserFileItem("Preset", 1);
    writer.addUserFileItem("Set", 2);
    writer.addUserFileItem("Scale", 3);
    writer.addUserFileItem("Riff", 4);
    writer.addUserFileItem("Short", 1);
    writer.addUserFileItem("../Sneaky", 4);
    writer.addUserFileItem("Missing", 4);
    const Bytes bytes = writer.bytes();
    const std::string bank = write("bank.dat", std::string(bytes.begin(), bytes.end()));
    // The first 60 bytes of a .fxp and the first 160 of a .fxb are header and are left out of the
    // loaded data. Item 4 holds a header alone, so nothing remains and its load fails.
    write("bank.dat000 Preset.fxp", std::string(60, 'h') + "patch");
    write("bank.dat001 Set.fxb", std::string(160, 'h') + "bank!");
    // Values are in cents. Note 128 is out of range and note x is no number, so both lines must be
    // skipped without spoiling the good ones, and the mixed line ends must be accepted.
    write("bank.dat002 Scale.tun", "; a scale\nnote 69=6900.5\nnote 128=50\nnote 0=-25\r\nnote x=1\n");
    write("bank.dat003 Riff.phr", "phrase");
    write("bank.dat004 Short.fxp", std::string(60, 'h'));
    write("Sneaky.phr", "outside");

    KZStrataBank b;
    // With no file handed in, the bank opens the path itself and looks for user files beside it.
    ASSERT_TRUE(b.read(0, "000 Own", bank.c_str(), 0, nullptr));
    EXPECT_EQ(b.type(), 4);
    EXPECT_EQ(b.itemCount(), 7);

    auto load = [&b](int item, std::string* text) {
        std::uint32_t size = 0;
        std::uint8_t* data = b.loadItem(static_cast<std::uint32_t>(item), &size);
        if (data)
            *text = std::string(reinterpret_cast<char*>(data), size);
        std::free(data);
        return data != nullptr;
    };
    std::string text;
    ASSERT_TRUE(load(0, &text));
    EXPECT_EQ(text, "patch");
    ASSERT_TRUE(load(1, &text));
    EXPECT_EQ(text, "bank!");
    ASSERT_TRUE(load(3, &text));
    EXPECT_EQ(text, "phrase");
    EXPECT_FALSE(load(4, &text)) << "no bytes past the .fxp header";
    EXPECT_FALSE(load(5, &text)) << "names with separators reach no other folder";
    EXPECT_FALSE(load(6, &text));

    ASSERT_TRUE(load(2, &text));
    ASSERT_EQ(text.size(), 129u * 4);
    std::int32_t count;
    std::memcpy(&count, text.data(), 4);
    EXPECT_EQ(count, 128);
    auto entry = [&text](int note) {
        float v;
        // The table is a 32-bit count followed by 128 floats, so note 69 is read at byte 280.
        std::memcpy(&v, text.data() + 4 * (note + 1), 4);
        return v;
    };
    // An entry is the distance in semitones from the note's usual pitch. Note 69 is normally at
    // 6900 cents, so 6900.5 gives 0.5 cents or 0.005, and note 0 at -25 gives -0.25. Notes without
    // a valid line stay at 0.
    EXPECT_NEAR(entry(69), 0.005f, 1e-5f);
    EXPECT_NEAR(entry(0), -0.25f, 1e-6f);
    EXPECT_EQ(entry(127), 0.0f);
    EXPECT_EQ(entry(1), 0.0f);

    // User files count nothing towards the memory total, loaded or freed.
    Scheduler s(b);
    s.acquire(2);
    s.acquire(0);
    s.tick++;
    s.settle();
    EXPECT_NE(b.item(2)->data.load(), nullptr);
    EXPECT_EQ(s.total, 0);
    s.release(0);
    s.tick++;
    s.settle();
    EXPECT_EQ(b.item(0)->data.load(), nullptr);
    EXPECT_EQ(s.total, 0);
}

TEST_F(StrataBankFiles, ArchiveBanksOpenNoUserFiles)
{
    write("000 Scale.tun", "note 1=100\n");
    BankWriter writer(4);
    writer.addUserFileItem("Scale", 3);
    // The bank is read through a file object handed to it, so the user file item is in its table
    // but loading it gives nothing.
    ReadBank read(writer.bytes());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.bank.loadItem(0), nullptr);
}

TEST_F(StrataBankFiles, FolderBanksAndMissingFiles)
{
    KZStrataBank folder;
    // A folder bank reports type 0 and no items, just as a refused bank does, so the result of
    // read() and isFolderBank() are what tell the two apart.
    EXPECT_TRUE(folder.read(0, "Folder", m_dir.c_str(), 0, nullptr));
    EXPECT_TRUE(folder.isFolderBank());
    EXPECT_EQ(folder.type(), 0);
    EXPECT_EQ(folder.itemCount(), 0);

    ormel2test::DebugCapture capture;
    KZStrataBank missing;
    EXPECT_FALSE(missing.read(0, "Missing", (m_dir + "nothing.dat").c_str(), 0, nullptr));
    EXPECT_TRUE(capture.contains("refused: its file cannot be opened"));
}

TEST(StrataLog, PrefixesAndEndsEveryLine)
{
    ormel2test::DebugCapture capture;
    strataLog("Warning - Patch parameter %d = %.4f", 24, 1.5);
    strataLog("%s", std::string(2000, 'x').c_str());
    const auto texts = capture.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Strata Warning - Patch parameter 24 = 1.5000\n");
    EXPECT_EQ(texts[1].substr(0, 8), "Strata x");
    EXPECT_EQ(texts[1].back(), '\n');
    // A text of 2000 characters is cut, yet the line end must survive the cut. The two limits
    // leave the exact length open.
    EXPECT_GE(texts[1].size(), 256u);
    EXPECT_LT(texts[1].size(), 2000u);
}

} // namespace
