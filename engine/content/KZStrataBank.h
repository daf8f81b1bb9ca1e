#pragma once

#include "engine/content/KZStrataContentTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class KZStrataFile;

// One item of a bank: what the directory says about it, validated and
// unmasked, and its run-time state. data and variantData come first so that
// the address a request answers is the address of the data pointer.
struct KZStrataItemRecord {
    KZStrataDataSlot data{nullptr};
    KZStrataDataSlot variantData{nullptr};
    std::atomic<std::uint32_t> useCount{0};
    std::atomic<std::uint32_t> variantUseCount{0};
    // Bytes of the loaded blocks (user files differ from the stored size):
    // written by the scheduler before it publishes the data, read by the
    // holders of that data.
    std::atomic<std::uint32_t> loadedSize{0};
    std::atomic<std::uint32_t> loadedVariantSize{0};
    std::uint32_t name = 0; // offset into the name pool
    std::uint32_t description = 0; // offset into the name pool
    std::uint32_t offset = 0; // from the bank's data start
    std::uint32_t size = 0; // 1 to 4: a user file (.fxp, .fxb, .tun, .phr)
    std::uint32_t variantOffset = 0;
    std::uint32_t variantSize = 0; // 0: no second (reduced) variant
};

struct KZStrataSampleRecord {
    KZStrataDataSlot data{nullptr};
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    // Changed only on the user-interface thread (fixSampleTable).
    std::uint32_t useCount = 0;
};

// The in-memory form of one bank file: its directory, and the item and sample
// data the scheduler has loaded. Every offset, count and size of the file is
// checked against the bytes that exist when the bank is read.
class KZStrataBank {
public:
    static constexpr int kHeaderSize = 88;
    static constexpr int kItemRecordSize = 48;
    static constexpr int kSampleRecordSize = 32;
    static constexpr int kMaxVersion = 20;
    static constexpr int kMaskedVersion = 13;
    // Format version 13 stores offsets and sizes XOR-ed with these.
    static constexpr std::uint32_t kOffsetMask = 0x5A17C3E9u;
    static constexpr std::uint32_t kSizeMask = 0x2C6B9D41u;
    // loadItem id bits.
    static constexpr std::uint32_t kIndexMask = 0xFFFFFu;
    static constexpr std::uint32_t kVariantBit = 1u << 24;
    static constexpr std::uint32_t kSampleBit = 1u << 25;
    // A scheduling pass stops loading samples after this many bytes.
    static constexpr std::int64_t kSampleLoadBudget = 8 * 1024 * 1024;
    // read's length for a bank that runs to the end of its file.
    static constexpr std::uint32_t kToEndOfFile = 0xFFFFFFFFu;

    KZStrataBank();
    ~KZStrataBank();
    KZStrataBank(const KZStrataBank&) = delete;
    KZStrataBank& operator=(const KZStrataBank&) = delete;

    // Reads the header and directory. archive is the file that holds the bank
    // (not owned); without one the bank reads folder as its own file. The bank
    // occupies length bytes from dataStart.
    // A folder text ending in '/' or '\' makes a folder bank, which has no
    // directory. Answers false, with a warning line, when the bank is refused;
    // type() is then 0.
    bool read(int number, const char* name, const char* folder, std::uint32_t dataStart, KZStrataFile* archive,
        std::uint32_t length = kToEndOfFile);

    // item >= 0: the item's name; item < 0: the bank's name. Empty when the
    // index is out of range. Always terminated.
    void getItemName(int item, char* out, std::size_t size) const;
    // item >= 0: the item's description; item < 0: the bank's description.
    void getItemDescription(int item, char* out, std::size_t size) const;

    // Takes a use count: answers the address of the item's data pointer (or of
    // its second-variant pointer for variant requests of items that have one),
    // or null for an index out of range or an empty item. contentChanges is
    // bumped with the bank's change count when a count leaves zero.
    KZStrataDataSlot* acquireItem(
        int item, bool variant, std::uint32_t tick, std::atomic<std::uint32_t>* contentChanges);
    // The address acquireItem answers for the same item, without a count or
    // a touch: where a holder of a count finds the data. Any thread.
    KZStrataDataSlot* itemSlot(int item, bool variant) const;
    // Bytes of the data that slot holds (0 while none is loaded); read after
    // the data pointer by one who holds a use count. Any thread.
    std::uint32_t loadedItemSize(int item, bool variant) const;
    // Gives back a use count (never below 0); touches the bank like a request.
    void releaseItem(int item, bool variant, std::uint32_t tick, std::atomic<std::uint32_t>* contentChanges);

    // Newly allocated data (free it with std::free), or null. id: bits 0-19
    // index, bit 24 second variant, bit 25 sample table entry. Keymaps of
    // sample banks get one extra final zone past their data, so that every
    // zone walk ends inside the block. Sample blocks come back checked
    // (strataCheckSampleBlock): null for one the check refuses. size receives
    // the stored byte count.
    std::uint8_t* loadItem(std::uint32_t id, std::uint32_t* size = nullptr) const;

    // Adds delta to the use count of every sample the keymap's zones name,
    // never below 0. Walks at most size bytes. Only the items of sample and
    // user-sample banks are keymaps: in other banks it does nothing.
    void fixSampleTable(const std::uint8_t* keymap, std::uint32_t size, int delta);

    // One scheduling step on the user-interface thread: 0 when nothing is
    // left to do, else a code that names the work done (99: touched after tick).
    // log writes a "Strata " line for every load and free.
    int schedule(std::uint32_t tick, std::int64_t* memoryTotal, bool keepLoaded, bool log = false);

    // Frees every loaded item, variant and sample.
    void freeLoadedData();

    int number() const { return m_number; }
    int type() const { return m_type; }
    int version() const { return m_version; }
    bool isFolderBank() const { return m_folderBank; }
    const char* name() const { return m_name; }
    int itemCount() const { return m_itemCount; }
    int sampleCount() const { return m_sampleCount; }
    KZStrataItemRecord* item(int index);
    const KZStrataItemRecord* item(int index) const;
    const KZStrataSampleRecord* sample(int index) const;
    // Loaded data of sample index (1 .. sampleCount - 1), or null.
    std::uint8_t* sampleData(int index) const;
    KZStrataFile* archive() const { return m_archive; }

    // The global table the bank offers: its slot (0-15), or -1 for none.
    int globalTableSlot() const { return m_globalSlot; }
    const std::uint8_t* globalTable() const;

    std::uint32_t changeCount() const { return m_changeCount.load(std::memory_order_relaxed); }
    std::uint32_t scheduledCount() const { return m_scheduledCount; }
    std::uint32_t touchedTick() const { return m_touchedTick.load(std::memory_order_relaxed); }

private:
    // Back to no directory and no data (type 0).
    void clearDirectory();
    bool refuse(const char* reason);
    void touch(std::uint32_t tick);
    void noteChange(std::atomic<std::uint32_t>* contentChanges);
    bool keepsKeymaps() const;
    // Loads every wanted item (or second variant) not loaded yet; answers how many it handled.
    int loadWanted(bool variant, std::int64_t& total, bool log);
    // Frees the first loaded item (or variant) nobody wants; false when there is none.
    bool freeFirstUnwanted(bool variant, std::int64_t& total, bool log);
    void copyPoolText(std::int64_t position, char* out, std::size_t size) const;
    std::uint8_t* readUserFile(
        const KZStrataItemRecord& record, int index, std::uint32_t kind, std::uint32_t* size) const;
    // The archive, or the bank's own file opened into own.
    KZStrataFile* openFile(std::unique_ptr<KZStrataFile>& own) const;
    bool readRange(std::uint32_t offset, std::uint32_t size, std::uint8_t* buffer) const;
    // Takes data out of a slot for freeing; answers null (and leaves the
    // slot as it was) when a request took a use count in the meantime.
    static std::uint8_t* takeForFree(KZStrataDataSlot& slot, const std::atomic<std::uint32_t>& useCount);
    void logItem(const char* what, int index, bool variant) const;

    std::atomic<std::uint32_t> m_changeCount{0};
    std::uint32_t m_scheduledCount = 0;
    std::atomic<std::uint32_t> m_touchedTick{0};
    bool m_folderBank = false;
    char m_name[32] = {};
    std::string m_folder;
    int m_number = 0;
    int m_type = 0;
    std::unique_ptr<std::uint8_t[]> m_directory;
    std::uint32_t m_directorySize = 0;
    int m_itemCount = 0;
    std::unique_ptr<KZStrataItemRecord[]> m_items;
    std::int64_t m_namePool = -1;
    int m_sampleCount = 0;
    std::unique_ptr<KZStrataSampleRecord[]> m_samples;
    int m_version = 0;
    std::uint32_t m_dataStart = 0;
    std::uint32_t m_length = 0;
    KZStrataFile* m_archive = nullptr;
    int m_globalSlot = -1;
    std::uint32_t m_globalOffset = 0;
};
