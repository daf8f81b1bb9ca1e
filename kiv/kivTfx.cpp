/*
 * Reads and writes settings files built from chunks with big-endian numbers. Writing encodes the
 * value list as the chunk 'elck', puts that chunk first and lets the others follow; reading checks
 * the chunk sizes, keeps the payloads of its own vendor and product, and decodes 'elck' last.
 * kivTfxData holds payloads and values side by side, so a changed value reaches its payload only
 * through storeValues.
 */
#include "kiv/kivTfx.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kHeaderSize = 56;
// The letters 'd' and '_', two zero bytes, then a double in eight bytes.
constexpr std::size_t kEntrySize = 12;
constexpr std::uint32_t kHeaderVersion = 1;
constexpr std::uint32_t kVendorId = kiv::fourCC("Kzmo");
constexpr unsigned char kHeadMark[4] = {1, 1, 1, 1};

std::uint32_t readBigEndian32(const unsigned char* p)
{
    // Widened before shifting, because a byte of 0x80 or more shifted by 24 would overflow the int
    // it is promoted to.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void writeBigEndian32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// unique_ptr skips its deleter for null, so a failed fopen does not reach fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

} // namespace

std::vector<char>& kivTfxData::chunk(const int& tag)
{
    // Inserts on a missing tag; hasChunk asks without inserting.
    return m_chunks[tag];
}

void kivTfxData::storeValues()
{
    // Three values give 4 + 12 * 3 = 40 bytes. The zero fill supplies bytes 2 and 3 of each entry,
    // and loadValues checks byte 2.
    std::vector<char> payload(4 + kEntrySize * m_values.size(), 0);
    auto* bytes = reinterpret_cast<unsigned char*>(payload.data());
    std::memcpy(bytes, kHeadMark, 4);
    for (std::size_t k = 0; k < m_values.size(); ++k) {
        unsigned char* entry = bytes + 4 + kEntrySize * k;
        entry[0] = 'd';
        entry[1] = '_';
        const double value = m_values[k];
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        // Highest byte first on any machine: i = 0 shifts by 56 and i = 7 by 0, so 1.0 is stored
        // as 3F F0 and six zero bytes.
        for (int i = 0; i < 8; ++i)
            entry[4 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
    chunk(static_cast<int>(kValuesTag)) = std::move(payload);
}

void kivTfxData::loadValues()
{
    // Cleared before the chunk is looked up, so a missing chunk or a wrong mark leaves an empty
    // list, not the old values.
    m_values.clear();
    const auto it = m_chunks.find(static_cast<std::int32_t>(kValuesTag));
    if (it == m_chunks.end())
        return;
    const std::vector<char>& payload = it->second;
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
    if (payload.size() < 4 || std::memcmp(bytes, kHeadMark, 4) != 0)
        return;
    // A tail shorter than an entry is ignored: 30 bytes hold entries at 4 and 16, and the last two
    // bytes are left over.
    for (std::size_t offset = 4; offset + kEntrySize <= payload.size(); offset += kEntrySize) {
        const unsigned char* entry = bytes + offset;
        if (entry[0] != 'd' || entry[1] != '_' || entry[2] != 0)
            break;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | entry[4 + i];
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        // A finite double beyond the float range has no float to narrow to.
        if (std::isfinite(value))
            value = std::fmax(-FLT_MAX, std::fmin(FLT_MAX, value));
        // NaN and the infinities pass the clamp by and keep their kind; a stored 1e300 becomes
        // FLT_MAX.
        m_values.push_back(static_cast<float>(value));
    }
}

kivTfxReader::kivTfxReader(std::uint32_t productId)
    : m_vendorId(kVendorId)
    , m_productId(productId)
{ }

kivTfxData* kivTfxReader::read(const char* path, std::string* error)
{
    File file(path ? std::fopen(path, "rb") : nullptr);
    if (!file) {
        setError(error, "cannot open the file");
        return nullptr;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        setError(error, "cannot read the file");
        return nullptr;
    }
    const long end = std::ftell(file.get());
    std::rewind(file.get());
    if (end < 0) {
        setError(error, "cannot read the file");
        return nullptr;
    }

    // Held here so that an error return below frees what was read so far; release() at the end
    // hands it over with count 0.
    std::unique_ptr<kivTfxData> data(new kivTfxData);
    std::uint64_t position = 0;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(end);
    // An empty file skips the loop and gives contents without chunks, not an error.
    while (position < fileSize) {
        unsigned char header[kHeaderSize];
        if (fileSize - position < kHeaderSize || std::fread(header, 1, kHeaderSize, file.get()) != kHeaderSize) {
            setError(error, "the file ends inside a chunk header");
            return nullptr;
        }
        position += kHeaderSize;
        const std::uint32_t size = readBigEndian32(header);
        // Must come before the subtraction below, which would wrap around for a size under 56.
        if (size < kHeaderSize) {
            setError(error, "a chunk is smaller than its header");
            return nullptr;
        }
        const std::uint64_t payloadSize = size - kHeaderSize;
        // Compared with what is left of the file before the buffer is made, so a wrong size cannot
        // cause a huge allocation.
        if (payloadSize > fileSize - position) {
            setError(error, "a chunk reaches past the end of the file");
            return nullptr;
        }
        std::vector<char> payload(static_cast<std::size_t>(payloadSize));
        if (!payload.empty() && std::fread(payload.data(), 1, payload.size(), file.get()) != payload.size()) {
            setError(error, "cannot read the file");
            return nullptr;
        }
        position += payloadSize;
        const std::uint32_t vendor = readBigEndian32(header + 8);
        const std::uint32_t product = readBigEndian32(header + 12);
        const std::uint32_t tag = readBigEndian32(header + 20);
        // Chunks of another vendor or product are read past and dropped. When a tag repeats, the
        // later payload replaces the earlier one.
        if (vendor == m_vendorId && product == m_productId)
            data->chunk(static_cast<int>(tag)) = std::move(payload);
    }
    if (data->hasChunk(static_cast<int>(kivTfxData::kValuesTag)))
        data->loadValues();
    return data.release();
}

kivTfxWriter::kivTfxWriter(std::uint32_t productId)
    : m_vendorId(kVendorId)
    , m_productId(productId)
{ }

void kivTfxWriter::writeChunk(std::uint32_t tag, kivTfxData* data, std::FILE* file)
{
    static const std::vector<char> none;
    const auto& chunks = data->chunks();
    // Looked up without chunk(), which would insert the tag into data. A missing tag is written as
    // a bare header of size 56.
    const auto it = chunks.find(static_cast<std::int32_t>(tag));
    const std::vector<char>& payload = it == chunks.end() ? none : it->second;

    // The zero fill also covers header bytes 24 to 55, which nothing below sets.
    std::vector<unsigned char> bytes(kHeaderSize + payload.size(), 0);
    writeBigEndian32(&bytes[0], static_cast<std::uint32_t>(kHeaderSize + payload.size()));
    writeBigEndian32(&bytes[4], kHeaderVersion);
    writeBigEndian32(&bytes[8], m_vendorId);
    writeBigEndian32(&bytes[12], m_productId);
    // The product id stands in the header twice; kivTfxReader compares the one at offset 12.
    writeBigEndian32(&bytes[16], m_productId);
    writeBigEndian32(&bytes[20], tag);
    if (!payload.empty())
        std::memcpy(&bytes[kHeaderSize], payload.data(), payload.size());
    std::fwrite(bytes.data(), 1, bytes.size(), file);
}

bool kivTfxWriter::write(kivTfxData* data, const char* path)
{
    if (!data || !path)
        return false;
    File file(std::fopen(path, "wb"));
    if (!file)
        return false;
    // Runs after the file is open, so a failed open leaves data unchanged, and before the chunks
    // are written, so they carry the current values.
    data->storeValues();
    writeChunk(kivTfxData::kValuesTag, data, file.get());
    for (const auto& entry : data->chunks()) {
        if (static_cast<std::uint32_t>(entry.first) != kivTfxData::kValuesTag)
            writeChunk(static_cast<std::uint32_t>(entry.first), data, file.get());
    }
    return true;
}
