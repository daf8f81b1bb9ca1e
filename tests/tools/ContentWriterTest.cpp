/*
 * Checks the builders of test content byte by byte, then the finished demo content through the
 * engine's own loader. The earlier tests build items in memory and read fields back at fixed
 * offsets, with getU32 and the small readers below. The last two open the demo archive through
 * KZStrataContent: one requests its items, runs manageMemory, follows keymap zones to their
 * samples and asks for the items' release; the other measures the harmonics of the wavetables.
 * Offsets count bytes from the start of an item unless a comment says otherwise.
 */
#include "tools/common/ContentWriter.h"
#include "tools/common/ContentItems.h"
#include "tools/common/DemoContent.h"
#include "tools/common/MemoryStrataFile.h"
#include "tools/common/PatchRecord.h"

#include "engine/content/KZStrataContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

using ormel2test::Bytes;

// Reads two bytes, low byte first. The bytes are plain char, which may be signed, so they go
// through uint8_t: a low byte of 0xFF would otherwise sign-extend and swamp the high byte. The
// range is not checked.
std::uint16_t u16(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

float f32(const Bytes& b, std::size_t at)
{
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::int16_t s16(const Bytes& b, std::size_t at)
{
    return static_cast<std::int16_t>(u16(b, at));
}

TEST(ContentWriter, Crc32OfTheCheckString)
{
    EXPECT_EQ(ormel2test::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(ormel2test::crc32("", 0), 0u);
}

TEST(ContentWriter, StoredZipHeaders)
{
    const Bytes data{'a', 'b', 'c'};
    const Bytes zip = ormel2test::storedZip({{"Patches/000 A", data}, {"x", {}}});
    const std::uint32_t crc = ormel2test::crc32(data.data(), data.size());
    // Local header of the first entry.
    EXPECT_EQ(ormel2test::getU32(zip, 0), 0x04034B50u);
    EXPECT_EQ(u16(zip, 8), 0) << "stored";
    EXPECT_EQ(ormel2test::getU32(zip, 14), crc);
    EXPECT_EQ(ormel2test::getU32(zip, 18), 3u);
    EXPECT_EQ(u16(zip, 28), 0) << "no extra field";
    // End record at the very end, no comment.
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(ormel2test::getU32(zip, end), 0x06054B50u);
    EXPECT_EQ(u16(zip, end + 10), 2);
    EXPECT_EQ(u16(zip, end + 20), 0);
    const std::size_t central = ormel2test::getU32(zip, end + 16);
    EXPECT_EQ(ormel2test::getU32(zip, central), 0x02014B50u);
    EXPECT_EQ(ormel2test::getU32(zip, central + 16), crc);
    EXPECT_EQ(u16(zip, central + 30), 0);
    EXPECT_EQ(u16(zip, central + 32), 0);
    EXPECT_EQ(ormel2test::getU32(zip, end + 12), zip.size() - 22 - central);
}

TEST(ContentWriter, KeymapZonesAndModes)
{
    // The high zone goes in first but must come out second, as 0x3B7F0000 is below 0x7F7F3C00. The
    // top byte of a range word is the zone's highest key and the third its lowest: 0x3B is 59 for
    // the low zone, while 0x7F and 0x3C are 127 and 60 for the high one.
    ormel2test::Zone high;
    high.lowKey = 60;
    high.sample = 2;
    high.rootKey = 72;
    high.fixedPitch = true;
    ormel2test::Zone low;
    low.highKey = 59;
    low.fineTune = 0.25f;
    const Bytes sorted = ormel2test::keymapItem({high, low});
    ASSERT_EQ(sorted.size(), 128u);
    EXPECT_EQ(ormel2test::getU32(sorted, 0), 0x3B7F0000u) << "sorted by range word";
    EXPECT_EQ(ormel2test::getU32(sorted, 64), 0x7F7F3C00u);
    EXPECT_EQ(ormel2test::getU32(sorted, 64 + 4), 72u | 1u << 9);
    EXPECT_EQ(ormel2test::getU32(sorted, 64 + 8), 2u);
    EXPECT_EQ(f32(sorted, 24), 0.25f);
    EXPECT_EQ(f32(sorted, 36), 1.0f);
    EXPECT_NE(std::memcmp(sorted.data() + 60, "uroq", 4), 0);
    EXPECT_THROW(ormel2test::keymapItem({low}), std::invalid_argument);

    const Bytes range = ormel2test::keymapItem({low}, ormel2test::KeymapMode::Range);
    ASSERT_EQ(range.size(), 128u) << "a silent final zone is appended";
    EXPECT_EQ(std::memcmp(range.data() + 60, "uroq", 4), 0);
    EXPECT_EQ(std::memcmp(range.data() + 124, "uroq", 4), 0);
    EXPECT_EQ(ormel2test::getU32(range, 64 + 8), 0u);
}

TEST(ContentWriter, SampleFormats)
{
    // Four values over two channels make two frames, so 8 bytes follow the 16-byte header. Byte 12
    // is the channel count and byte 13 the format: 2 for 16-bit, 4 for float and 5 for the headed
    // 16-bit kind, whose header takes 64 bytes.
    const Bytes pcm = ormel2test::sample16Item({1, -2, 3, -4}, 2, 48000);
    ASSERT_EQ(pcm.size(), 16u + 8);
    EXPECT_EQ(ormel2test::getU32(pcm, 0), 0u);
    EXPECT_EQ(ormel2test::getU32(pcm, 4), 2u) << "frames";
    EXPECT_EQ(ormel2test::getU32(pcm, 8), 48000u);
    EXPECT_EQ(pcm[12], 2);
    EXPECT_EQ(pcm[13], 2);
    EXPECT_EQ(s16(pcm, 18), -2);

    const Bytes floats = ormel2test::sampleFloatItem({0.5f, -0.25f}, 1, 44100);
    EXPECT_EQ(floats[13], 4);
    EXPECT_EQ(f32(floats, 20), -0.25f);

    const Bytes headed = ormel2test::sampleHeaded16Item({7, 8}, 2, 0x8000, 1, 0);
    ASSERT_EQ(headed.size(), 64u + 4);
    EXPECT_EQ(ormel2test::getU32(headed, 0), 2u);
    EXPECT_EQ(u16(headed, 4), 0x8000);
    EXPECT_EQ(u16(headed, 6), 1);
    EXPECT_EQ(headed[13], 5);
    EXPECT_EQ(s16(headed, 66), 8);
    EXPECT_THROW(ormel2test::sampleHeaded16Item({1}, 0, 0, 0, 0), std::invalid_argument);
}

TEST(ContentWriter, DeltaCodingFollowsTheWaveAndItsStartStates)
{
    constexpr std::uint32_t kRate = 8000;
    constexpr std::uint32_t kFrames = 6000;
    constexpr std::uint32_t kLoop = 5000;
    std::vector<float> wave(2 * kFrames);
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        wave[2 * n] = static_cast<float>(0.9 * std::sin(2 * 3.14159265 * n / 100.0));
        wave[2 * n + 1] = n < 3000 ? 0.0f : 0.5f; // a step the coder must climb to
    }
    const Bytes block = ormel2test::sampleDelta8Item(wave, 2, kRate, kLoop);
    // The header holds length and rate as two mixed words. For 6000 frames at 8000, w1 = rate -
    // end = 2000 and w2 = 2 * end - rate = 4000.
    EXPECT_EQ(ormel2test::getU32(block, 4) + ormel2test::getU32(block, 8), kFrames) << "end = w1 + w2";
    EXPECT_EQ(ormel2test::getU32(block, 8) + 2 * ormel2test::getU32(block, 4), kRate) << "rate = w2 + 2 w1";
    EXPECT_EQ(block[12], 2);
    EXPECT_EQ(block.size(), 16u + 256 * 2 + 2 * kFrames);

    const std::vector<float> decoded = ormel2test::decodeDelta8(block);
    ASSERT_EQ(decoded.size(), wave.size() + 2);
    double worst = 0;
    for (std::size_t i = 2; i < wave.size(); ++i)
        if (i < 2 * 3000 || i > 2 * 3050) // the step settles within a few frames
            worst = std::max(worst, std::fabs(double(decoded[i]) - wave[i]));
    EXPECT_LT(worst, 0.01);

    auto state = [&block](int s, int c) { return ormel2test::getU32(block, 16 + 4 * (2 * s + c)); };
    // The low 24 bits are the level, with 0x200000 as zero and the same amount as full scale:
    // 0x200000 gives 0.0, 0x400000 gives 1.0 and 0 gives -1.0.
    auto value = [](std::uint32_t word) { return (double(word & 0xFFFFFF) - 0x200000) / (1 << 21); };
    for (int s : {1, 17, 63}) {
        // State s belongs to frame kFrames * s * s / 4096, rounded down, so the states lie closer
        // together near the start: 1, 17 and 63 give frames 1, 423 and 5813. State 0 is not in
        // this list because it serves the loop start.
        const std::uint32_t frame = std::min<std::uint32_t>((kFrames * s * s) >> 12, kFrames - 1);
        for (int c = 0; c < 2; ++c)
            EXPECT_DOUBLE_EQ(value(state(s, c)), decoded[2 * frame + c]) << s << "/" << c;
    }
    // The loop-start state is loaded at the wrap and the last byte's
    // difference added to it: that lands on the loop's first frame.
    for (int c = 0; c < 2; ++c) {
        // The decoder returns one frame more than the wave, the value reached after the last byte.
        // State 0 is therefore the value at frame 5000 less this difference, not that value
        // itself.
        const double lastDelta = double(decoded[2 * kFrames + c]) - decoded[2 * (kFrames - 1) + c];
        EXPECT_NEAR(value(state(0, c)) + lastDelta, decoded[2 * kLoop + c], 1e-6) << c;
    }
    const Bytes once = ormel2test::sampleDelta8Item(std::vector<float>(kFrames, 0.25f), 1, kRate);
    const std::vector<float> held = ormel2test::decodeDelta8(once);
    EXPECT_NEAR(held[kFrames], held[kFrames - 1], 0.001) << "without a loop the last byte holds";
    // 100 frames at 44100 would need w2 = 200 - 44100, which is negative and does not fit the
    // header word, so the item is refused.
    EXPECT_THROW(ormel2test::sampleDelta8Item(std::vector<float>(100), 1, 44100), std::invalid_argument);
}

TEST(ContentWriter, WavetableLevelsHalveTheWave)
{
    const Bytes table = ormel2test::wavetableItem([](int, int h) { return h == 1 ? 1.0 : 0.0; });
    const std::size_t values = ormel2test::wavetableLevelStart(ormel2test::kWavetableLevels);
    ASSERT_EQ(table.size(), 8 + 2 * values);
    // A level has 256 >> level values and one guard value: 257, 129, and 3 at level 7. For level 9
    // the shift gives 0, but the size stays at 2.
    EXPECT_EQ(ormel2test::wavetableLevelSize(0), 257);
    EXPECT_EQ(ormel2test::wavetableLevelSize(1), 129);
    EXPECT_EQ(ormel2test::wavetableLevelSize(7), 3);
    EXPECT_EQ(ormel2test::wavetableLevelSize(9), 2);
    EXPECT_EQ(ormel2test::wavetableLevelStart(1), 64u * 257);
    auto at = [&table](int level, int wave, int i) {
        return s16(table,
            8 +
                2 *
                    (ormel2test::wavetableLevelStart(level) +
                        std::size_t(wave) * ormel2test::wavetableLevelSize(level) + i));
    };
    EXPECT_EQ(at(0, 0, 64), 29490) << "0.9 of full scale at the peak";
    EXPECT_EQ(at(0, 5, 256), at(0, 5, 0)) << "guard value";
    // Value i of a level equals value i << level of level 0, so value 5 of level 3 is value 40.
    // Level 6, with four values to the cycle, is the last that can carry the first harmonic.
    for (int level = 1; level <= 6; ++level)
        for (int i = 0; i < ormel2test::wavetableLevelSize(level); ++i)
            EXPECT_EQ(at(level, 63, i), at(0, 63, i << level)) << level << "/" << i;
    EXPECT_EQ(at(7, 0, 1), 0) << "no harmonic fits a cycle of two values";
}

TEST(ContentWriter, DrawbarWheelsAreInTuneAndWrapIntoTheirGuardFrames)
{
    constexpr double kTableRate = 88200.0;
    const Bytes item = ormel2test::drawbarItem(kTableRate);
    EXPECT_FLOAT_EQ(f32(item, 4), static_cast<float>(std::log(2.0)));
    for (int pc = 0; pc < 12; ++pc) {
        // Starts and lengths count 16-bit values from the beginning of the item, hence the factor
        // 2 when they become byte offsets. A frame is eight values, one for each wheel, so length
        // / 8 is the cycle in frames.
        const std::uint32_t start = ormel2test::getU32(item, 16 + 4 * pc);
        const std::uint32_t length = ormel2test::getU32(item, 64 + 4 * pc);
        ASSERT_EQ(length % 8, 0u);
        const std::uint32_t frames = length / 8;
        ASSERT_LE(2 * (start + length + 8 * ormel2test::kDrawbarGuardFrames), item.size());
        auto value = [&](std::uint32_t frame, int j) { return s16(item, 2 * (start + 8 * frame + j)); };
        for (int j = 0; j < 8; ++j) {
            // Wheel j is a sine of a whole number of periods in the cycle
            // (the organ plays the cycle over and over): that number, over
            // the cycle's time, is its pitch.
            const double expected = 440.0 * std::pow(2.0, (24 + pc + 12 * j - 69) / 12.0);
            // The expected pitch is that of key 24 + pc + 12 * j, with 440 Hz at key 69: pc 9 and
            // j 0 give key 33, which is 55 Hz. Rounding finds the nearest whole number of periods,
            // which may miss that pitch by 0.1 cent.
            const double periods = std::round(expected * frames / kTableRate);
            EXPECT_NEAR(1200.0 * std::log2(periods * kTableRate / frames / expected), 0.0, 0.1) << pc << "/" << j;
            for (std::uint32_t n = 0; n < frames; n += 7) {
                const double sine = 16000.0 * std::sin(2.0 * 3.14159265358979 * periods * n / frames);
                ASSERT_NEAR(value(n, j), sine, 1.0) << pc << "/" << j << " frame " << n;
            }
            for (int g = 0; g < ormel2test::kDrawbarGuardFrames; ++g)
                EXPECT_EQ(value(frames + g, j), value(g, j)) << "guard frames repeat the cycle";
        }
    }
}

TEST(ContentWriter, PhrasesAndUserBlocks)
{
    // One event adds 24 bytes to the 496-byte block and the two words after it, 528 in total. Its
    // start is a double at 504, and its four single bytes, from 0x9E to 1, fill 520 to 523.
    const Bytes item = ormel2test::phraseItem(4.0f, {{0.5, 0.25, 0x9E, 74, 64, 1}});
    ASSERT_EQ(item.size(), 496u + 8 + 24);
    EXPECT_EQ(ormel2test::getU32(item, 0), item.size());
    EXPECT_EQ(ormel2test::getU32(item, 40), 0u);
    EXPECT_EQ(f32(item, 496), 4.0f);
    EXPECT_EQ(ormel2test::getU32(item, 500), 1u);
    double start;
    std::memcpy(&start, item.data() + 504, 8);
    EXPECT_EQ(start, 0.5);
    EXPECT_EQ(static_cast<std::uint8_t>(item[520]), 0x9E);
    EXPECT_EQ(item[523], 1);

    ormel2test::UserBlock block;
    block.hasKnobs = true;
    block.knobs[5] = 0.75f;
    block.hasArpeggiator = true;
    block.arpeggiator[16] = 0.5f;
    block.steps[79] = 0.25f;
    const Bytes bytes = ormel2test::userBlock(block);
    EXPECT_EQ(bytes.size(), 504u);
    EXPECT_EQ(ormel2test::getU32(bytes, 40), 3u);
    // The arrays hold floats, so index * 4 is added to the base: knob 5 is at 44 + 20 = 64, and
    // step 79 at 172 + 316 = 488.
    EXPECT_EQ(f32(bytes, 44 + 20), 0.75f);
    EXPECT_EQ(f32(bytes, 92 + 64), 0.5f);
    EXPECT_EQ(f32(bytes, 172 + 316), 0.25f);
    EXPECT_EQ(ormel2test::getU32(bytes, 500), 0u);
}

TEST(ContentWriter, PatchRecordLayout)
{
    ormel2test::PatchRecord patch("Test Patch");
    patch.setText(-10, "comment").setText(-1, "Bright").setText(-9, "field A").setText(-8, "field D");
    patch.addElement("Sine", ormel2test::kElementSample).item(12, 3).set(139, 0.7071f);
    patch.setEffectSlot(66, 2, "Short Reverb").choice(19, 5, 129);
    const Bytes plain = patch.bytes();
    ASSERT_EQ(plain.size(), 1568u + 2 * 1056 + 4);
    EXPECT_EQ(std::memcmp(plain.data(), "StSS", 4), 0);
    EXPECT_EQ(ormel2test::getU32(plain, 4), 210000000u);
    EXPECT_EQ(ormel2test::getU32(plain, 20), 1u);
    EXPECT_EQ(plain[25], 2) << "slot 66 holds a global effect";
    EXPECT_STREQ(plain.data() + 32, "Test Patch");
    EXPECT_STREQ(plain.data() + 64, "field A");
    EXPECT_STREQ(plain.data() + 128, "comment");
    EXPECT_STREQ(plain.data() + 384, "field D");
    EXPECT_STREQ(plain.data() + 448 + 80, "Bright");
    // Number 139 was set after the element was added, yet it lands in the patch's fixed part, at
    // index 67, and not in the element's record.
    EXPECT_FLOAT_EQ(f32(plain, 544 + 4 * 67), 0.7071f);
    const std::size_t element = 1568;
    EXPECT_STREQ(plain.data() + element, "Sine");
    EXPECT_EQ(f32(plain, element + 32), 0.0f) << "unmuted";
    // A choice is stored as a float and read back by truncating value * (count - 0.1), so 15.9
    // serves 16 choices and 128.9 serves 129. A value that falls just short of its step would read
    // as the choice below.
    EXPECT_EQ(static_cast<int>(15.9f * f32(plain, element + 32 + 4)), ormel2test::kElementSample);
    EXPECT_EQ(static_cast<int>(128.9f * f32(plain, element + 32 + 4 * 18)), 12);
    EXPECT_EQ(static_cast<int>(128.9f * f32(plain, element + 32 + 4 * 19)), 3);
    EXPECT_STREQ(plain.data() + element + 1056, "Short Reverb");
    EXPECT_EQ(ormel2test::getU32(plain, plain.size() - 4), 0u) << "end mark 0";

    std::array<std::uint16_t, 128> map;
    map.fill(0xFFFF);
    map[1] = 0x0105;
    patch.setControllerMap(map).setUserBlock(1, ormel2test::phraseItem(1.0f, {}));
    const Bytes tail = patch.bytes();
    const std::size_t mark = plain.size() - 4;
    EXPECT_EQ(ormel2test::getU32(tail, mark), 2u);
    EXPECT_EQ(u16(tail, mark + 4 + 2), 0x0105);
    EXPECT_EQ(ormel2test::getU32(tail, mark + 260), 1u) << "highest user block";
    EXPECT_EQ(ormel2test::getU32(tail, mark + 264), 0u) << "block 0 absent";
    // This 504 is the first word of block 1 itself, which holds the block's own size, and not a
    // length put in front of it. That is why the total is mark + 268 + 504 and not 4 more. The
    // absent block 0 takes a single zero word.
    EXPECT_EQ(ormel2test::getU32(tail, mark + 268), 504u);
    EXPECT_EQ(tail.size(), mark + 268 + 504);

    // Choice 64 with a count of 64 is one past the last. It needs a value of at least 64 / 63.9,
    // just above 1, so choiceValue must not cap its result at 1.
    for (int choice : {0, 1, 63, 64})
        EXPECT_EQ(static_cast<int>(63.9f * ormel2test::choiceValue(choice, 64)), choice);
    for (int choice : {0, 12, 128})
        EXPECT_EQ(static_cast<int>(128.9f * ormel2test::choiceValue(choice, 129)), choice);
}

// The demo archive opens whole, and every item that the scheduler handles
// loads and frees again to a memory total of 0.
TEST(ContentWriter, DemoArchiveOpensAndLoadsEverything)
{
    KZStrataContent content;
    ASSERT_TRUE(content.open(new ormel2test::MemoryStrataFile(ormel2test::demoArchive())));
    const struct {
        int type, bank, items;
    } banks[] = {{1, 0, ormel2test::kDemoPatchCount}, {2, ormel2test::kDemoSampleBank, 3}, {3, 0, 2}, {4, 0, 3},
        {5, 0, 1}, {6, 0, 2}};
    for (const auto& b : banks) {
        // getBank takes the bank first and the type second, while requestLoad, requestUnload and
        // getSample take the type first. A swapped pair of numbers still compiles.
        const KZStrataBank* bank = content.getBank(b.bank, b.type);
        ASSERT_NE(bank, nullptr) << b.type;
        EXPECT_EQ(bank->itemCount(), b.items) << b.type;
    }
    char name[32];
    content.getItemName(1, 0, ormel2test::kDemoOrgan, name, sizeof name);
    EXPECT_STREQ(name, "Tonewheel Organ");

    std::vector<KZStrataDataSlot*> slots;
    for (const auto& b : banks)
        for (int i = 0; i < b.items; ++i)
            if (KZStrataDataSlot* slot = content.requestLoad(b.type, b.bank, i, false))
                slots.push_back(slot);
    // The requests are worked off by repeated calls of manageMemory, so the data pointers below
    // are read after these ticks and not straight after requestLoad.
    for (int tick = 0; tick < 100; ++tick)
        content.manageMemory();
    const KZStrataBank* samples = content.getBank(ormel2test::kDemoSampleBank, 2);
    for (int s = 1; s < samples->sampleCount(); ++s)
        EXPECT_NE(samples->sampleData(s), nullptr) << "every sample is named by a keymap";
    for (int i = 0; i < 3; ++i) {
        const auto* zones = reinterpret_cast<const KZStrataZone*>(samples->item(i)->data.load());
        ASSERT_NE(zones, nullptr);
        const KZStrataZone* zone = content.findZone(0, 0, 69, 100, zones);
        ASSERT_NE(zone, nullptr);
        const std::uint8_t* sample = content.getSample(2, ormel2test::kDemoSampleBank, static_cast<int>(zone->sample));
        ASSERT_NE(sample, nullptr);
        // The rate is at byte 8 of the sample's header. With root key 69, a rate of 112640 would
        // fit exactly: 112640 / 256 = 440 Hz.
        std::uint32_t rate;
        std::memcpy(&rate, sample + 8, 4);
        // The sample's cycle of 256 frames sounds at the zone's root key.
        EXPECT_NEAR(rate / 256.0, 440.0 * std::pow(2.0, (int(zone->keyWord & 0x7F) - 69) / 12.0), 0.5);
    }
    EXPECT_GT(content.memoryTotal(), 500000);

    std::uint32_t size = 0;
    std::uint8_t* patch = content.getBank(0, 1)->loadItem(ormel2test::kDemoPhraseWalk, &size);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(std::memcmp(patch, "StSS", 4), 0);
    EXPECT_EQ(size, 1568u + 1056 + 4);
    std::free(patch);

    for (const auto& b : banks)
        for (int i = 0; i < b.items; ++i)
            content.requestUnload(b.type, b.bank, i, false);
    for (int tick = 0; tick < 100; ++tick)
        content.manageMemory();
    // Tunings stay: they are never released.
    const KZStrataBank* tunings = content.getBank(0, 4);
    std::int64_t kept = 0;
    for (int i = 0; i < tunings->itemCount(); ++i)
        kept += tunings->item(i)->size;
    EXPECT_EQ(content.memoryTotal(), kept);
}

// Harmonic h of one cycle of n values, as a fraction of full scale.
double harmonic(const std::uint8_t* values, int n, int h)
{
    // Correlates the cycle with a cosine and a sine and takes the length of the pair, so the phase
    // of the wave does not matter. The factor 2 / n makes a sine of amplitude A come out as A for
    // h below n / 2.
    double re = 0.0;
    double im = 0.0;
    for (int i = 0; i < n; ++i) {
        std::int16_t v;
        std::memcpy(&v, values + 2 * i, 2);
        re += v * std::cos(2.0 * 3.14159265358979 * h * i / n);
        im += v * std::sin(2.0 * 3.14159265358979 * h * i / n);
    }
    return 2.0 * std::hypot(re, im) / n / 32768.0;
}

TEST(ContentWriter, DemoWavetablesHoldABandLimitedSineSawAndSquareAtEveryLevel)
{
    KZStrataContent content;
    ASSERT_TRUE(content.open(new ormel2test::MemoryStrataFile(ormel2test::demoArchive())));
    const KZStrataBank* bank = content.getBank(0, 3);
    ASSERT_NE(bank, nullptr);
    struct Wave {
        int item;
        int wave;
        const char* name;
        bool odd; // odd harmonics only
        bool sine;
    };
    const Wave waves[] = {{0, 0, "sine", true, true}, {0, 63, "saw", false, false}, {1, 63, "square", true, false}};
    for (const Wave& w : waves) {
        std::uint32_t size = 0;
        std::uint8_t* item = bank->loadItem(static_cast<std::uint32_t>(w.item), &size);
        ASSERT_NE(item, nullptr);
        // The eight levels a voice chooses from, each after the one before.
        std::size_t offset = 8;
        for (int level = 0; level < 8; ++level) {
            // The guard value counts in the stride but not in the cycle that is measured. Level 0
            // takes 64 * 514 = 32896 bytes, so level 1 starts at 8 + 32896 = 32904.
            const int n = 256 >> level;
            const std::size_t waveBytes = 2 * std::size_t(n + 1);
            ASSERT_LE(offset + 64 * waveBytes, size) << w.name << " level " << level;
            const std::uint8_t* values = item + offset + std::size_t(w.wave) * waveBytes;
            const double first = harmonic(values, n, 1);
            for (int h = 1; h <= n / 2; ++h) {
                const double a = harmonic(values, n, h);
                // A harmonic above a quarter of the cycle could pass half
                // the rate at the two values per sample the level serves.
                const bool present = h <= n / 4 && !(w.sine && h > 1) && !(w.odd && h % 2 == 0);
                if (present)
                    EXPECT_NEAR(a / first, 1.0 / h, 0.01) << w.name << " level " << level << " h " << h;
                else
                    EXPECT_LT(a, 1e-3) << w.name << " level " << level << " h " << h;
            }
            offset += 64 * waveBytes;
        }
        std::free(item);
    }
}

} // namespace
