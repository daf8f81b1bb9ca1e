/*
 * Serialises banks and packs them, with loose entries, into an uncompressed zip archive.
 * ByteWriter appends little-endian fields and is the base of everything else here. BankWriter
 * collects items and samples, and its bytes() lays them out anew on each call. ContentWriter owns
 * the banks under their archive names; write() goes through archive(), entries() and storedZip()
 * and hands the result to a ReplacingFile. Item and sample numbers are fixed by the order of
 * adding, and keymaps refer to samples by those numbers.
 */
#include "tools/common/ContentWriter.h"

#include "engine/content/KZStrataBank.h"
#include "tools/common/Bytes.h"
#include "tools/common/ReplacingFile.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace ormel2test {

// The wider integer and float writers end up here, low byte first, which makes the output
// independent of the host's byte order.
ByteWriter& ByteWriter::u8(std::uint8_t v)
{
    m_bytes.push_back(static_cast<char>(v));
    return *this;
}

ByteWriter& ByteWriter::u16(std::uint16_t v)
{
    return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8));
}

ByteWriter& ByteWriter::u32(std::uint32_t v)
{
    return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
}

ByteWriter& ByteWriter::f32(float v)
{
    // The bit pattern is copied, not converted: 1.0f is written as the word 0x3F800000.
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u32(bits);
}

ByteWriter& ByteWriter::f64(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
}

ByteWriter& ByteWriter::zeros(std::size_t count)
{
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
}

ByteWriter& ByteWriter::raw(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return *this;
}

ByteWriter& ByteWriter::text(const std::string& text, std::size_t fieldSize)
{
    // One byte is reserved so that a non-empty field ends in a zero: nine letters in a field of 8
    // are cut to seven. A field size of 0 writes nothing.
    const std::size_t n = fieldSize == 0 ? 0 : std::min(text.size(), fieldSize - 1);
    raw(text.data(), n);
    return zeros(fieldSize - n);
}

ByteWriter& ByteWriter::align(std::size_t alignment)
{
    // Adds nothing when the size is already a multiple: 13 bytes aligned to 8 gain three, 16 gain
    // none.
    while (m_bytes.size() % alignment)
        m_bytes.push_back(0);
    return *this;
}

void ByteWriter::putU32At(std::size_t offset, std::uint32_t v)
{
    putU32(m_bytes, offset, v);
}

// Overwrites four existing bytes, low byte first; it throws instead of growing the buffer.
void putU32(Bytes& bytes, std::size_t offset, std::uint32_t v)
{
    if (offset + 4 > bytes.size())
        throw std::out_of_range("putU32 past the end");
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(v >> (8 * i));
}

std::uint32_t getU32(const Bytes& bytes, std::size_t offset)
{
    if (offset + 4 > bytes.size())
        throw std::out_of_range("getU32 past the end");
    std::uint32_t v = 0;
    // The cast to unsigned keeps a byte of 0x80 or more from being sign-extended over the higher
    // ones.
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<std::uint8_t>(bytes[offset + i])) << (8 * i);
    return v;
}

// The CRC-32 that zip archives use, taken a byte at a time through a table built on the first
// call. Empty input gives 0, and the text 123456789 gives 0xCBF43926.
std::uint32_t crc32(const void* data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

Bytes storedZip(const std::vector<ArchiveEntry>& entries)
{
    // A fixed time stamp (1980-01-01 00:00) keeps archives reproducible.
    constexpr std::uint16_t kTime = 0;
    // Month from bit 5, day in the low five bits; the year field above them counts from 1980 and
    // stays 0.
    constexpr std::uint16_t kDate = (1 << 5) | 1;
    ByteWriter out;
    // Collected alongside the local entries because each central record repeats the CRC, sizes and
    // name and adds the local header's offset; it is appended once all entries are out.
    ByteWriter central;
    for (const ArchiveEntry& entry : entries) {
        if (entry.name.size() > 0xFFFF)
            throw std::invalid_argument("archive entry name too long");
        const std::uint32_t crc = crc32(entry.data.data(), entry.data.size());
        const auto size = static_cast<std::uint32_t>(entry.data.size());
        const auto nameLength = static_cast<std::uint16_t>(entry.name.size());
        // Taken before the local header is written, so it points at the header's signature.
        const auto localOffset = static_cast<std::uint32_t>(out.size());
        // Method 0 stores the data as it is, which is why the compressed and uncompressed sizes
        // are the same number.
        out.u32(0x04034B50)
            .u16(10)
            .u16(0)
            .u16(0)
            .u16(kTime)
            .u16(kDate)
            .u32(crc)
            .u32(size)
            .u32(size)
            .u16(nameLength)
            .u16(0)
            .raw(entry.name.data(), entry.name.size())
            .raw(entry.data);
        central.u32(0x02014B50)
            .u16(20)
            .u16(10)
            .u16(0)
            .u16(0)
            .u16(kTime)
            .u16(kDate)
            .u32(crc)
            .u32(size)
            .u32(size)
            .u16(nameLength)
            .u16(0)
            .u16(0)
            .u16(0)
            .u16(0)
            .u32(0)
            .u32(localOffset)
            .raw(entry.name.data(), entry.name.size());
    }
    if (entries.size() > 0xFFFF)
        throw std::invalid_argument("too many archive entries");
    // Must be read before the central directory is appended, since the end record states where
    // that directory begins.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    const auto count = static_cast<std::uint16_t>(entries.size());
    out.raw(central.bytes());
    out.u32(0x06054B50)
        .u16(0)
        .u16(0)
        .u16(count)
        .u16(count)
        .u32(static_cast<std::uint32_t>(central.size()))
        .u32(directoryOffset)
        .u16(0);
    return out.take();
}

BankWriter::BankWriter(int type, std::string description)
    : m_type(type)
    , m_description(std::move(description))
{ }

BankWriter& BankWriter::setVersion(int version)
{
    m_version = version;
    return *this;
}

BankWriter& BankWriter::setGlobalTable(Bytes table)
{
    m_globalTable = std::move(table);
    return *this;
}

int BankWriter::addItem(const std::string& name, Bytes data, const std::string& description)
{
    // In an item record, a size of 1 to 4 stands for a user file kind. Empty data passes and
    // leaves offset and size at 0.
    if (!data.empty() && data.size() <= 4)
        throw std::invalid_argument("item data of 1 to 4 bytes would name a user file");
    m_items.push_back(Item{name, description, std::move(data), {}, 0});
    return itemCount() - 1;
}

int BankWriter::addEmptyItem(const std::string& name)
{
    m_items.push_back(Item{name, {}, {}, {}, 0});
    return itemCount() - 1;
}

int BankWriter::addUserFileItem(const std::string& name, int kind)
{
    if (kind < 1 || kind > 4)
        throw std::invalid_argument("user file kinds are 1 to 4");
    // The item carries no data; bytes() writes the kind into the size field with offset 0.
    m_items.push_back(Item{name, {}, {}, {}, static_cast<std::uint32_t>(kind)});
    return itemCount() - 1;
}

BankWriter& BankWriter::setVariant(int item, Bytes data)
{
    if (data.size() <= 4)
        throw std::invalid_argument("a second variant needs more than 4 bytes");
    // An index that no item has makes at() throw.
    m_items.at(static_cast<std::size_t>(item)).variant = std::move(data);
    return *this;
}

// Sample numbers start at 1 because index 0 of the table is an all-zero record. Zone::sample uses
// the same numbering.
int BankWriter::addSample(Bytes data)
{
    m_samples.push_back(std::move(data));
    return sampleCount();
}

// The 16 bytes are the four words that open the directory. The result depends on the number of
// items, so it holds only once all items have been added.
std::size_t BankWriter::sampleRecordOffset(int sample) const
{
    return kHeaderSize + 16 + kItemRecordSize * m_items.size() + kSampleRecordSize * sample;
}

// Lays out the header, four directory words, item records, sample records, name pool, global table
// and then the data blocks. Since records come before the data they point to, the first half only
// computes offsets and the second half writes; both must visit the blocks in the same order.
Bytes BankWriter::bytes() const
{
    // Only the offsets and sizes of data blocks are XORed with the masks, zero values included.
    // For other versions the masks are 0 and change nothing.
    const bool masked = m_version == kMaskedVersion;
    const std::uint32_t offsetMask = masked ? KZStrataBank::kOffsetMask : 0;
    const std::uint32_t sizeMask = masked ? KZStrataBank::kSizeMask : 0;

    // Name pool: three bytes, the bank's description, then every text after a
    // leading byte; a record names the offset of that leading byte.
    ByteWriter pool;
    // With a two-letter description this takes six bytes, so the first item's name is recorded at
    // offset 6 and its letters begin at 7.
    pool.zeros(3).raw(m_description.data(), m_description.size()).u8(0);
    auto addText = [&pool](const std::string& text) {
        const auto offset = static_cast<std::uint32_t>(pool.size());
        pool.u8(0).raw(text.data(), text.size()).u8(0);
        return offset;
    };
    std::vector<std::array<std::uint32_t, 2>> texts;
    for (const Item& item : m_items)
        texts.push_back({addText(item.name), addText(item.description)});

    // One entry more than there are samples, for the zero record at index 0. Without samples the
    // table is left out altogether.
    const std::uint32_t sampleEntries = m_samples.empty() ? 0 : static_cast<std::uint32_t>(m_samples.size() + 1);
    // These offsets count from the end of the header, unlike the data offsets below, which count
    // from the start of the bank. Records are 48 bytes per item and 32 per sample entry, so two
    // items and one sample put the sample table at 112 and the pool at 176.
    const std::uint32_t sampleTable = static_cast<std::uint32_t>(16 + kItemRecordSize * m_items.size());
    const std::uint32_t poolOffset = sampleTable + static_cast<std::uint32_t>(kSampleRecordSize) * sampleEntries;
    const std::uint32_t globalOffset = m_globalTable.empty() ? 0 : poolOffset + static_cast<std::uint32_t>(pool.size());
    const std::uint32_t directorySize =
        poolOffset + static_cast<std::uint32_t>(pool.size()) + static_cast<std::uint32_t>(m_globalTable.size());

    // Data follows the directory, each block on an 8-byte boundary.
    std::uint32_t dataEnd = static_cast<std::uint32_t>(kHeaderSize) + directorySize;
    auto place = [&dataEnd](const Bytes& data) {
        // Rounds up to a multiple of 8, so a block after byte 109 starts at 112. emit() has to pad
        // in the same way, or the recorded offsets miss their data.
        dataEnd = (dataEnd + 7) & ~7u;
        const std::uint32_t offset = dataEnd;
        dataEnd += static_cast<std::uint32_t>(data.size());
        return offset;
    };
    struct Placed {
        std::uint32_t offset, size, variantOffset, variantSize;
    };
    std::vector<Placed> items;
    for (const Item& item : m_items) {
        // The starting value for items without data: offset 0 and the user file kind, which is 0
        // for a plain empty item.
        Placed p{0, item.userFileKind, 0, 0};
        if (!item.data.empty())
            p = Placed{place(item.data), static_cast<std::uint32_t>(item.data.size()), 0, 0};
        if (!item.variant.empty()) {
            p.variantOffset = place(item.variant);
            p.variantSize = static_cast<std::uint32_t>(item.variant.size());
        }
        items.push_back(p);
    }
    std::vector<std::uint32_t> sampleOffsets;
    for (const Bytes& sample : m_samples)
        sampleOffsets.push_back(place(sample));

    ByteWriter out;
    // These fields add up to 88 bytes. kHeaderSize must agree, because the data offsets are
    // counted from it.
    out.raw("Vek", 3)
        .zeros(38)
        .u8('W')
        .zeros(6)
        .u8(static_cast<std::uint8_t>(m_type))
        .u8(0)
        .u8(static_cast<std::uint8_t>(m_version))
        .zeros(29)
        .u32(globalOffset)
        .u32(directorySize);
    out.u32(static_cast<std::uint32_t>(m_items.size())).u32(poolOffset).u32(sampleTable).u32(sampleEntries);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Placed& p = items[i];
        out.u32(texts[i][0])
            .u32(texts[i][1])
            .zeros(8)
            .u32(p.offset ^ offsetMask)
            .u32(p.size ^ sizeMask)
            .zeros(8)
            .u32(p.variantOffset ^ offsetMask)
            .u32(p.variantSize ^ sizeMask)
            .zeros(8);
    }
    // The zero record that makes the first real sample number 1.
    if (sampleEntries)
        out.zeros(kSampleRecordSize);
    for (std::size_t s = 0; s < m_samples.size(); ++s)
        out.zeros(8)
            .u32(sampleOffsets[s] ^ offsetMask)
            .u32(static_cast<std::uint32_t>(m_samples[s].size()) ^ sizeMask)
            .zeros(16);
    out.raw(pool.bytes()).raw(m_globalTable);

    auto emit = [&out](const Bytes& data) { out.align(8).raw(data); };
    // The same order as the placing above: each item's data, then its variant, and the samples
    // after all items.
    for (const Item& item : m_items) {
        if (!item.data.empty())
            emit(item.data);
        if (!item.variant.empty())
            emit(item.variant);
    }
    for (const Bytes& sample : m_samples)
        emit(sample);
    return out.take();
}

std::string bankFolder(int type)
{
    static const char* const kFolders[] = {
        "Patches", "Samples", "Wavetables", "Tunings", "Drawbars", "Phrases", "UserSamples"};
    // Types start at 1, so type 2 gives Samples; numbers outside 1 to 7 share one folder.
    return type >= 1 && type <= 7 ? kFolders[type - 1] : "Other";
}

ContentWriter::ContentWriter() = default;
ContentWriter::~ContentWriter() = default;

BankWriter& ContentWriter::addBank(int type, int number, const std::string& name, const std::string& description)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    // Type 2, number 7 and the name Piano become Samples/007 Piano.
    Entry entry{bankFolder(type) + "/" + digits + " " + name, std::make_unique<BankWriter>(type, description), {}};
    m_entries.push_back(std::move(entry));
    // The bank lives in its own allocation, so the returned reference stays valid when later
    // entries make the vector move its elements.
    return *m_entries.back().bank;
}

void ContentWriter::addEntry(const std::string& name, Bytes data)
{
    m_entries.push_back(Entry{name, nullptr, std::move(data)});
}

std::vector<ArchiveEntry> ContentWriter::entries() const
{
    std::vector<ArchiveEntry> out;
    // Banks are serialised at this point, so changes made through the reference from addBank count
    // up to this call. Entries keep the order in which they were added.
    for (const Entry& entry : m_entries)
        out.push_back(ArchiveEntry{entry.name, entry.bank ? entry.bank->bytes() : entry.data});
    return out;
}

Bytes ContentWriter::archive() const
{
    return storedZip(entries());
}

bool ContentWriter::write(const std::string& path, std::string* error) const
{
    // The whole archive is built before the file is opened, so an exception from a bank or from
    // storedZip leaves the target path untouched.
    const Bytes bytes = archive();
    ReplacingFile file;
    std::string reason;
    if (file.open(path, reason)) {
        // Only a successful commit returns true. A failed write takes its reason from failure(),
        // while open and commit fill it in themselves.
        if (!file.write(bytes.data(), bytes.size()))
            reason = file.failure();
        else if (file.commit(reason))
            return true;
    }
    // Reached only on failure; after a success the caller's string is left as it was.
    if (error)
        *error = reason;
    return false;
}

} // namespace ormel2test
