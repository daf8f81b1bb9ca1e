#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Writes content archives in the engine's formats: a ZIP of stored entries
// (correct CRC-32, no extra fields, no comments) whose entries are bank files.
//
//   ormel2test::ContentWriter content;
//   auto& samples = content.addBank(2, 12, "Demo");   // entry "Samples/012 Demo"
//   int sine = samples.addSample(ormel2test::sample16Item(pcm, 1, 44100));
//   samples.addItem("Sine", ormel2test::keymapItem({zone}));
//   content.write(dir + "/Ormel2.big");
//
// The item formats are in ContentItems.h, patch records in PatchRecord.h.
namespace ormel2test {

using Bytes = std::vector<char>;

// Little-endian assembly of a byte buffer.
class ByteWriter {
public:
    ByteWriter& u8(std::uint8_t v);
    ByteWriter& u16(std::uint16_t v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    ByteWriter& f32(float v);
    ByteWriter& f64(double v);
    ByteWriter& zeros(std::size_t count);
    ByteWriter& raw(const void* data, std::size_t size);
    ByteWriter& raw(const Bytes& data) { return raw(data.data(), data.size()); }
    // A zero-padded text field of fieldSize bytes (cut to fieldSize - 1).
    ByteWriter& text(const std::string& text, std::size_t fieldSize);
    // Pads with zeros up to a multiple of alignment.
    ByteWriter& align(std::size_t alignment);

    void putU32At(std::size_t offset, std::uint32_t v);
    std::size_t size() const { return m_bytes.size(); }
    const Bytes& bytes() const { return m_bytes; }
    Bytes take() { return std::move(m_bytes); }

private:
    Bytes m_bytes;
};

void putU32(Bytes& bytes, std::size_t offset, std::uint32_t v);
std::uint32_t getU32(const Bytes& bytes, std::size_t offset);

// The CRC-32 of ZIP archives (reflected polynomial 0xEDB88320).
std::uint32_t crc32(const void* data, std::size_t size);

struct ArchiveEntry {
    std::string name;
    Bytes data;
};

// A ZIP archive of stored entries, in the given order.
Bytes storedZip(const std::vector<ArchiveEntry>& entries);

// One bank file: header, directory (item records, sample table, name pool,
// optional global table), then the item and sample data.
class BankWriter {
public:
    static constexpr std::size_t kHeaderSize = 88;
    static constexpr std::size_t kItemRecordSize = 48;
    static constexpr std::size_t kSampleRecordSize = 32;
    static constexpr int kMaskedVersion = 13;

    explicit BankWriter(int type, std::string description = {});

    int type() const { return m_type; }
    // Version 13 stores data offsets and sizes masked.
    BankWriter& setVersion(int version);
    // The table's first byte is the content's global-table slot it fills.
    BankWriter& setGlobalTable(Bytes table);

    // Answers the item's index.
    int addItem(const std::string& name, Bytes data, const std::string& description = {});
    // An item with data size 0 (never loaded).
    int addEmptyItem(const std::string& name);
    // An item that names a user file: kind 1 .fxp, 2 .fxb, 3 .tun, 4 .phr.
    int addUserFileItem(const std::string& name, int kind);
    // The reduced second variant that ECO mode plays.
    BankWriter& setVariant(int item, Bytes data);
    // Answers the sample's index in the sample table (from 1; entry 0 is unused).
    int addSample(Bytes data);

    int itemCount() const { return static_cast<int>(m_items.size()); }
    int sampleCount() const { return static_cast<int>(m_samples.size()); }

    Bytes bytes() const;

    // Byte positions in bytes(), for tests that damage a bank on purpose.
    static std::size_t itemRecordOffset(int item) { return kHeaderSize + 16 + kItemRecordSize * item; }
    std::size_t sampleRecordOffset(int sample) const;

private:
    struct Item {
        std::string name;
        std::string description;
        Bytes data;
        Bytes variant;
        std::uint32_t userFileKind = 0;
    };

    int m_type;
    std::string m_description;
    int m_version = 1;
    Bytes m_globalTable;
    std::vector<Item> m_items;
    std::vector<Bytes> m_samples;
};

// Entry folder of each bank type: "Patches", "Samples", "Wavetables",
// "Tunings", "Drawbars", "Phrases", "UserSamples".
std::string bankFolder(int type);

// An archive built bank by bank; entries keep the order they were added in.
class ContentWriter {
public:
    ContentWriter();
    ~ContentWriter();
    ContentWriter(const ContentWriter&) = delete;
    ContentWriter& operator=(const ContentWriter&) = delete;

    // Entry "<folder>/<number as three digits> <name>"; the bank's name in the
    // engine is the part after the folder. The reference stays valid.
    BankWriter& addBank(int type, int number, const std::string& name, const std::string& description = {});
    // Any entry, as it stands.
    void addEntry(const std::string& name, Bytes data);

    std::size_t entryCount() const { return m_entries.size(); }
    // Every entry with its bytes, in order.
    std::vector<ArchiveEntry> entries() const;
    Bytes archive() const;
    // Writes archive() into a new file that replaces path once it is
    // whole; false with a reason, path then as it was and nothing beside it.
    bool write(const std::string& path, std::string* error = nullptr) const;

private:
    struct Entry {
        std::string name;
        std::unique_ptr<BankWriter> bank;
        Bytes data;
    };
    std::vector<Entry> m_entries;
};

} // namespace ormel2test
