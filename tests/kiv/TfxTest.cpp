/*
 * Pins down the byte layout of preset files and how the reader treats damage. Tests build files by
 * hand from 56-byte headers and payloads, or let the writer make them, then compare bytes or read
 * the file back. Values live in memory as floats and in the file as a chunk of their own, which
 * loadValues decodes into the list. The last tests cover the reference count behind the data
 * objects and the narrowing of large doubles.
 */
#include "kiv/kivTfx.h"

#include "tools/common/Bytes.h"
#include "tools/common/TempDir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

namespace {

using ormel2test::appendBigEndian32;
using ormel2test::bytesOf;
using ormel2test::readFile;
using ormel2test::writeFile;

constexpr std::uint32_t kGdl1 = kiv::fourCC("GDL1");

int tag(const char (&text)[5])
{
    return static_cast<int>(kiv::fourCC(text));
}

// The size counts the header too: six 32-bit fields make 24 bytes and 32 zero bytes follow, 56 in
// all. The product is written twice.
std::vector<char> header(std::uint32_t size, std::uint32_t vendor, std::uint32_t product, std::uint32_t chunkTag)
{
    std::vector<char> bytes;
    appendBigEndian32(bytes, size);
    appendBigEndian32(bytes, 1);
    appendBigEndian32(bytes, vendor);
    appendBigEndian32(bytes, product);
    appendBigEndian32(bytes, product);
    appendBigEndian32(bytes, chunkTag);
    bytes.resize(bytes.size() + 32, 0);
    return bytes;
}

class Tfx : public ::testing::Test {
protected:
    kiv::ref_ptr<kivTfxData> roundTrip(kivTfxData& data)
    {
        EXPECT_TRUE(writer.write(&data, path.c_str()));
        return kiv::ref_ptr<kivTfxData>(reader.read(path.c_str()));
    }

    // Declared before the path, whose initializer asks it for a file name.
    ormel2test::TempDir dir;
    std::string path = dir.file("preset.tfx");
    kivTfxWriter writer{kGdl1};
    kivTfxReader reader{kGdl1};
};

TEST_F(Tfx, TwoValuesAreTheExactBytes)
{
    kiv::ref_ptr<kivTfxData> data(new kivTfxData);
    data->values() = {0.5f, 1.0f};
    ASSERT_TRUE(writer.write(data.get(), path.c_str()));

    // 84 is 56 for the header, 4 for the head mark and 12 for each of the two values: a four-byte
    // mark and an eight-byte big-endian double.
    std::vector<char> expected = header(84, kiv::fourCC("Kzmo"), kGdl1, kiv::fourCC("elck"));
    const std::vector<char> payload = bytesOf(
        {1, 1, 1, 1, 'd', '_', 0, 0, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 'd', '_', 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(Tfx, ChunksAreWrittenValuesFirstThenByTagAndReadBackExactly)
{
    kivTfxData data;
    data.values() = {0.1f, 0.25f, 1e-7f, 0.999999f};
    data.chunk(tag("zzzz")) = bytesOf({9, 8, 7});
    data.chunk(tag("aaaa")) = bytesOf({});
    data.chunk(tag("Kzmo")) = bytesOf({0, 0xFF, 0x80, 'x'});
    ASSERT_TRUE(writer.write(&data, path.c_str()));

    const std::vector<char> file = readFile(path);
    std::vector<std::string> order;
    // Walks the file by each chunk's own size, and needs a whole header before reading the tag at
    // byte 20. After the values, tags sort as numbers, so the capital K (0x4B) comes before a
    // (0x61).
    for (std::size_t at = 0; at + 56 <= file.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(&file[at]);
        order.push_back(kiv::fourCCToString((p[20] << 24) | (p[21] << 16) | (p[22] << 8) | p[23]));
        at += (std::size_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    }
    EXPECT_EQ(order, (std::vector<std::string>{"elck", "Kzmo", "aaaa", "zzzz"}));

    kiv::ref_ptr<kivTfxData> back(reader.read(path.c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values(), data.values());
    EXPECT_EQ(back->chunk(tag("zzzz")), data.chunk(tag("zzzz")));
    EXPECT_EQ(back->chunk(tag("Kzmo")), data.chunk(tag("Kzmo")));
    EXPECT_TRUE(back->hasChunk(tag("aaaa")));
    EXPECT_TRUE(back->chunk(tag("aaaa")).empty());
}

TEST_F(Tfx, ForeignChunksAreSkippedAndLaterDuplicatesWin)
{
    std::vector<char> file;
    auto add = [&](std::uint32_t vendor, std::uint32_t product, const char(&t)[5], std::vector<char> payload) {
        std::vector<char> h = header(static_cast<std::uint32_t>(56 + payload.size()), vendor, product, kiv::fourCC(t));
        file.insert(file.end(), h.begin(), h.end());
        file.insert(file.end(), payload.begin(), payload.end());
    };
    add(kiv::fourCC("Kzmo"), kGdl1, "Kzmo", bytesOf({1}));
    add(kiv::fourCC("Kzmo"), kiv::fourCC("XXXX"), "othr", bytesOf({2, 2}));
    add(kiv::fourCC("Abcd"), kGdl1, "vend", bytesOf({3}));
    add(kiv::fourCC("Kzmo"), kGdl1, "Kzmo", bytesOf({4, 5}));
    writeFile(path, file);

    kiv::ref_ptr<kivTfxData> data(reader.read(path.c_str()));
    ASSERT_TRUE(data);
    // Both foreign chunks are gone and the second Kzmo payload replaced the first: 4, 5 and not 1,
    // 4, 5.
    EXPECT_EQ(data->chunks().size(), 1u);
    EXPECT_EQ(data->chunk(tag("Kzmo")), bytesOf({4, 5}));
    EXPECT_TRUE(data->values().empty());
}

TEST_F(Tfx, ValueListDecoding)
{
    // Decoding stops at the first entry that is cut short or has the wrong mark and keeps the
    // values before it. The fourth case holds 4 + 12 + 1 bytes, hence one value. Without the right
    // head mark nothing is read.
    struct Case {
        const char* what;
        std::vector<char> payload;
        std::size_t values;
    } cases[] = {
        {"head mark only", bytesOf({1, 1, 1, 1}), 0},
        {"shorter than the head mark", bytesOf({1, 1, 1}), 0},
        {"wrong head mark", bytesOf({1, 1, 1, 2, 'd', '_', 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), 0},
        {"one value and a partial entry", bytesOf({1, 1, 1, 1, 'd', '_', 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 'd'}), 1},
        {"damaged second entry",
            bytesOf({1, 1, 1, 1, 'd', '_', 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 'x', '_', 0, 0, 0x3F, 0xF0, 0, 0, 0, 0,
                0, 0}),
            1},
    };
    for (const Case& c : cases) {
        kivTfxData data;
        data.chunk(static_cast<int>(kivTfxData::kValuesTag)) = c.payload;
        data.loadValues();
        EXPECT_EQ(data.values().size(), c.values) << c.what;
    }
}

TEST_F(Tfx, MalformedFilesEndTheReadWithAnError)
{
    const std::vector<char> valid = [] {
        std::vector<char> h = header(58, kiv::fourCC("Kzmo"), kGdl1, kiv::fourCC("Kzmo"));
        h.push_back(1);
        h.push_back(2);
        return h;
    }();
    // Overwrites the big-endian size field alone. The true size is 58, so 59 reaches one byte past
    // the end and 55 is one less than a header.
    auto withSize = [&](std::uint32_t size) {
        std::vector<char> bytes = valid;
        bytes[0] = static_cast<char>(size >> 24);
        bytes[1] = static_cast<char>(size >> 16);
        bytes[2] = static_cast<char>(size >> 8);
        bytes[3] = static_cast<char>(size);
        return bytes;
    };
    // A good chunk comes first, then 30 of the 56 header bytes: the read fails as a whole instead
    // of returning the chunk it has.
    std::vector<char> twoThenTruncated = valid;
    twoThenTruncated.insert(twoThenTruncated.end(), valid.begin(), valid.begin() + 30);

    struct Case {
        const char* what;
        std::vector<char> file;
    } cases[] = {
        {"size 0", withSize(0)},
        {"size 55", withSize(55)},
        {"past the end", withSize(59)},
        {"size 0xFFFFFFFF", withSize(0xFFFFFFFFu)},
        {"end of file inside a header", twoThenTruncated},
        {"a lone byte", bytesOf({7})},
    };
    for (const Case& c : cases) {
        writeFile(path, c.file);
        std::string error;
        EXPECT_EQ(reader.read(path.c_str(), &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }

    // No bytes at all is a valid file without chunks, unlike the lone byte above.
    writeFile(path, {});
    kiv::ref_ptr<kivTfxData> empty(reader.read(path.c_str()));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->chunks().empty());
}

TEST_F(Tfx, UnopenableFiles)
{
    std::string error;
    EXPECT_EQ(reader.read(dir.file("missing.tfx").c_str(), &error), nullptr);
    EXPECT_FALSE(error.empty());
    kivTfxData data;
    EXPECT_FALSE(writer.write(&data, dir.file("no/such/folder.tfx").c_str()));
}

TEST(RefCounted, LastReleaseDeletesAndTheControlBlockSaysSo)
{
    auto* data = new kivTfxData;
    EXPECT_EQ(data->referenceCount(), 0);
    // Retained before the object goes, so the block can still be read after the last release; the
    // test gives its own hold back at the end.
    kiv::refcounted::ControlBlock* block = data->retainControlBlock();
    data->addRef();
    data->addRef();
    data->release();
    EXPECT_EQ(block->alive.load(), 1);
    data->release();
    EXPECT_EQ(block->alive.load(), 0);
    EXPECT_EQ(block->object.load(), nullptr);
    kiv::refcounted::releaseControlBlock(block);
}

} // namespace

namespace {

TEST(TfxValues, DoublesBeyondTheFloatRangeNarrowToItsEnds)
{
    kivTfxData data;
    // 1e300 and -1e300 as big-endian doubles.
    data.chunk(static_cast<int>(kivTfxData::kValuesTag)) = bytesOf({1, 1, 1, 1, 'd', '_', 0, 0, 0x7E, 0x37, 0xE4, 0x3C,
        0x88, 0x00, 0x75, 0x9C, 'd', '_', 0, 0, 0xFE, 0x37, 0xE4, 0x3C, 0x88, 0x00, 0x75, 0x9C});
    // The two entries differ just in the sign bit (0x7E against 0xFE). Converting a double outside
    // the float range is undefined in C++, so the value has to be clamped before it is narrowed.
    data.loadValues();
    ASSERT_EQ(data.values().size(), 2u);
    EXPECT_EQ(data.values()[0], FLT_MAX);
    EXPECT_EQ(data.values()[1], -FLT_MAX);
}

} // namespace
