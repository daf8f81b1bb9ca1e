/*
 * Reads uncompressed ZIP archives of banks and gives the rest of the engine lookup, loading and
 * memory upkeep over them. Opening an archive walks its directory, and each accepted bank is
 * stored in an atomic table indexed by type and number, where lookups find it through acquire
 * loads. Load and unload requests change use counts and a shared change counter; the data itself
 * arrives later, when the memory pass sees that counter differ from the last settled one and runs
 * the scheduled banks. Banks are owned by one list and point into archive files owned by another,
 * so a file must outlive its banks. Zone search, mix buffers and a text listing complete the
 * class.
 */
#include "engine/content/KZStrataContent.h"

#include "engine/content/KZStrataBytes.h"
#include "engine/content/KZStrataFile.h"
#include "engine/util/KZStrataLog.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <tuple>

namespace {

using strata::readU16;
using strata::readU32;

// Fixed parts of the ZIP records. In the central and local headers, variable-length fields follow,
// so these are minimum sizes and not the distance to the next record.
constexpr int kEndRecordSize = 22;
constexpr int kCentralHeaderSize = 46;
constexpr int kLocalHeaderSize = 30;

// Names in warning lines are cut: an entry name can be 65535 bytes long.
constexpr int kLoggedNameLength = 80;

// Widened to 64 bits so that it compares with sums built from a key and velocity without overflow.
// A range with its top bit set becomes negative and sorts below every wanted value of a
// non-negative key.
std::int64_t signedRange(const KZStrataZone* zone)
{
    return static_cast<std::int32_t>(zone->range);
}

} // namespace

KZStrataContent::KZStrataContent() = default;

KZStrataContent::~KZStrataContent()
{
    // Each bank holds a plain pointer to its archive, so the banks are deleted here, while the
    // files still exist.
    for (KZStrataBank* bank : m_added)
        freeBank(bank);
    // The dispose queue and the archive files go with their members.
}

void KZStrataContent::freeBank(KZStrataBank* bank)
{
    delete bank;
}

KZStrataBank* KZStrataContent::getBank(int bank, int type) const
{
    if (type < kStrataPatchBank || type > kStrataUserSampleBank || bank < 0 || bank >= kBankCount)
        return nullptr;
    // Pairs with the release store in addEntry: whoever sees the pointer also sees the directory
    // that was read before it was published.
    return m_banks[type - 1][bank].load(std::memory_order_acquire);
}

std::atomic<KZStrataBank*>* KZStrataContent::slot(int bank, int type)
{
    if (type < kStrataPatchBank || type > kStrataUserSampleBank || bank < 0 || bank >= kBankCount)
        return nullptr;
    return &m_banks[type - 1][bank];
}

void KZStrataContent::getItemName(int type, int bank, int item, char* out, std::size_t size) const
{
    if (!out || size == 0)
        return;
    // Terminated before the lookup, so a missing bank or item yields an empty text. Negative items
    // are kept out because the bank would answer them with its own name.
    out[0] = 0;
    const KZStrataBank* b = getBank(bank, type);
    if (b && item >= 0 && item < b->itemCount())
        b->getItemName(item, out, size);
}

const std::uint8_t* KZStrataContent::globalTable(int slot) const
{
    return slot >= 0 && slot < kGlobalTableCount ? m_globalTables[slot].load(std::memory_order_acquire) : nullptr;
}

bool KZStrataContent::open(KZStrataFile* file)
{
    if (!file)
        return false;
    // Ownership is taken before the first check, so every failing return below also deletes the
    // file.
    std::unique_ptr<KZStrataFile> owned(file);
    const std::uint32_t size = file->size();
    // The first test keeps the subtraction from wrapping for files under 22 bytes; the second
    // keeps the seek position, and every directory position checked later, within a signed 32-bit
    // value.
    if (size < kEndRecordSize || size - kEndRecordSize > static_cast<std::uint32_t>(INT32_MAX) ||
        !file->seek(static_cast<std::int32_t>(size - kEndRecordSize)))
        return false;

    // The end record sits at the very end: the archive carries no comment.
    std::uint8_t end[kEndRecordSize];
    if (file->read(end, kEndRecordSize) != kEndRecordSize) {
        strataLog("Warning - content archive: its end record cannot be read");
        return false;
    }
    const int entries = readU16(end + 8);
    const std::uint32_t directorySize = readU32(end + 12);
    const std::uint32_t directoryOffset = readU32(end + 16);
    // Added in 64 bits, since a 32-bit sum could wrap: offset 0xFFFFFFF0 plus size 0x20 would give
    // 0x10 and pass.
    if (std::uint64_t(directoryOffset) + directorySize > size - kEndRecordSize) {
        strataLog("Warning - content archive: its directory lies outside the file");
        return false;
    }
    std::vector<std::uint8_t> directory(directorySize);
    if (directorySize > 0 &&
        (!file->seek(static_cast<std::int32_t>(directoryOffset)) ||
            file->read(directory.data(), static_cast<int>(directorySize)) != static_cast<int>(directorySize))) {
        strataLog("Warning - content archive: its directory cannot be read");
        return false;
    }

    // From here on the open succeeds. A directory that breaks off later costs only the remaining
    // entries; banks already added stay.
    m_files.push_back(std::move(owned));
    std::size_t position = 0;
    for (int i = 0; i < entries; ++i) {
        if (position + kCentralHeaderSize > directorySize) {
            strataLog("Warning - content archive: the directory ends inside entry %d of %d", i, entries);
            break;
        }
        const std::uint8_t* header = directory.data() + position;
        // Entries have no fixed length: a 20-byte name with no extra field or comment gives a step
        // of 46 + 20 = 66 bytes. The end is checked before addEntry, which relies on the whole
        // name lying inside the directory.
        const std::size_t next =
            position + kCentralHeaderSize + readU16(header + 28) + readU16(header + 30) + readU16(header + 32);
        if (next > directorySize) {
            strataLog("Warning - content archive: the directory ends inside entry %d of %d", i, entries);
            break;
        }
        addEntry(file, header);
        position = next;
    }
    dropUnusedFiles();
    return true;
}

// Turns one directory entry into a published bank, or skips it. The entry's name supplies only the
// number and the bank's name; the type comes from the bank's own header, so the folder part does
// not decide where the bank lands.
void KZStrataContent::addEntry(KZStrataFile* file, const std::uint8_t* header)
{
    const std::uint16_t method = readU16(header + 10);
    const std::uint32_t length = readU32(header + 20);
    const std::uint16_t nameLength = readU16(header + 28);
    const std::uint16_t extraLength = readU16(header + 30);
    const std::uint16_t commentLength = readU16(header + 32);
    const std::uint32_t localOffset = readU32(header + 42);
    // The name in the directory has no terminator; the copy supplies one for logging and for the
    // pointer into it that is passed on as the bank's name.
    const std::string name(reinterpret_cast<const char*>(header + kCentralHeaderSize), nameLength);
    const char* logged = name.c_str();

    const std::size_t separator = name.find_first_of("/\\");
    if (separator == std::string::npos) {
        strataLog("Warning - archive entry \"%.*s\" skipped: no folder", kLoggedNameLength, logged);
        return;
    }
    if (separator + 1 == name.size())
        return; // a folder entry
    if (name.size() - separator - 1 < 3) {
        strataLog("Warning - archive entry \"%.*s\" skipped: too short for a bank number", kLoggedNameLength, logged);
        return;
    }
    const char* digits = name.c_str() + separator + 1;
    // The three characters after the first separator form the number: "banks/012.x" gives 0 + 10 +
    // 2 = 12. The length test above guarantees that all three exist.
    const int number = 100 * (digits[0] - '0') + 10 * (digits[1] - '0') + (digits[2] - '0');
    if (number < 0 || number >= kBankCount) {
        strataLog("Warning - archive entry \"%.*s\" skipped: bank number out of range", kLoggedNameLength, logged);
        return;
    }
    // Banks read their bytes straight from the archive by offset, which works only for stored
    // entries, method 0.
    if (method != 0) {
        strataLog("Warning - archive entry \"%.*s\" skipped: compressed", kLoggedNameLength, logged);
        return;
    }
    // The local header repeats the central one's name and extra field.
    const std::uint64_t dataStart =
        std::uint64_t(localOffset) + kLocalHeaderSize + nameLength + extraLength + commentLength;
    // Passing this also proves that dataStart fits 32 bits, so the cast in the read call loses
    // nothing.
    if (dataStart + length > file->size()) {
        strataLog(
            "Warning - archive entry \"%.*s\" skipped: its data lies outside the archive", kLoggedNameLength, logged);
        return;
    }

    auto* bank = new KZStrataBank;
    if (!bank->read(number, digits, "", static_cast<std::uint32_t>(dataStart), file, length)) {
        freeBank(bank);
        return;
    }
    std::atomic<KZStrataBank*>* target = slot(number, bank->type());
    if (!target) {
        strataLog("Warning - bank \"%s\" skipped: unknown bank type %d", bank->name(), bank->type());
        freeBank(bank);
        return;
    }
    // The first bank of a type and number wins, also across archives opened one after the other.
    // The relaxed load suffices because the pointer is only tested, not followed.
    if (target->load(std::memory_order_relaxed)) {
        strataLog(
            "Warning - bank \"%s\" skipped: type %d bank %d is already present", bank->name(), bank->type(), number);
        freeBank(bank);
        return;
    }
    m_added.push_back(bank);
    // Published only once the bank is fully read and in the owning list; from this store on, other
    // threads can find it.
    target->store(bank, std::memory_order_release);
    addScheduled(bank);
    // Offered only by a bank that stays: a refused one takes its table with it.
    if (bank->globalTableSlot() >= 0)
        m_globalTables[bank->globalTableSlot()].store(bank->globalTable(), std::memory_order_release);
}

void KZStrataContent::addScheduled(KZStrataBank* bank)
{
    const int type = bank->type();
    if (type == kStrataPatchBank || type == kStrataPhraseBank)
        return; // read whole when asked for, never scheduled
    // By number, sample, wavetable, tuning and drawbar banks of a number
    // together in that order; the user-sample banks after them all.
    auto key = [](const KZStrataBank* b) {
        // False sorts before true, so user-sample banks come last. Otherwise the number leads:
        // sample bank 5 and wavetable bank 5 both come before sample bank 6.
        return std::make_tuple(b->type() == kStrataUserSampleBank, b->number(), b->type());
    };
    m_scheduled.insert(std::upper_bound(m_scheduled.begin(), m_scheduled.end(), bank,
                           [&key](const KZStrataBank* a, const KZStrataBank* b) { return key(a) < key(b); }),
        bank);
}

// Closes archives that no bank refers to, which happens when all their entries were skipped. The
// newest file is kept even without banks, and a later open can drop it.
void KZStrataContent::dropUnusedFiles()
{
    if (m_files.size() < 2)
        return;
    std::vector<const KZStrataFile*> used;
    auto note = [&used](const KZStrataBank* bank) {
        if (bank && std::find(used.begin(), used.end(), bank->archive()) == used.end())
            used.push_back(bank->archive());
    };
    for (const KZStrataBank* bank : m_added)
        note(bank);
    const KZStrataFile* current = m_files.back().get();
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(),
                      [&](const std::unique_ptr<KZStrataFile>& f) {
                          return f.get() != current && std::find(used.begin(), used.end(), f.get()) == used.end();
                      }),
        m_files.end());
}

namespace {

// User-sample banks are addressed as slot bank + 128 * item, item 0.
bool userSampleSlot(int& bank, int& item)
{
    // Computed in 64 bits so that extreme arguments cannot overflow before they are checked. bank
    // and item are rewritten only on success.
    const std::int64_t slot = std::int64_t(bank) + std::int64_t(KZStrataContent::kBankCount) * item;
    if (item < 0 || item >= KZStrataContent::kBankCount || slot < 0 || slot >= KZStrataContent::kUserBankCount)
        return false;
    bank = static_cast<int>(slot);
    item = 0;
    return true;
}

} // namespace

// Answers the address of a data pointer, not the data: the pointer can still be null until a
// memory pass has loaded the item. When a count leaves zero, the bank bumps m_changeCounter, which
// is what makes scheduleMemory run.
KZStrataDataSlot* KZStrataContent::requestLoad(int type, int bank, int item, bool variant)
{
    if (type == kStrataUserSampleBank && !userSampleSlot(bank, item))
        return nullptr;
    KZStrataBank* b = getBank(bank, type);
    if (!b)
        return nullptr;
    return b->acquireItem(item, variant, m_tick.load(), &m_changeCounter);
}

KZStrataDataSlot* KZStrataContent::itemSlot(KZStrataItemId id) const
{
    // The id packs type, variant flag, bank and item into one byte each, from the top down:
    // 0x02010503 is type 2, variant, bank 5, item 3. No use count is taken, so the caller must
    // already hold one.
    const int type = static_cast<int>(id >> 24);
    int bank = static_cast<int>((id >> 8) & 0xFF);
    int item = static_cast<int>(id & 0xFF);
    if (bank >= kBankCount || item >= kBankCount)
        return nullptr;
    if (type == kStrataUserSampleBank && !userSampleSlot(bank, item))
        return nullptr;
    const KZStrataBank* b = getBank(bank, type);
    return b ? b->itemSlot(item, ((id >> 16) & 0xFF) != 0) : nullptr;
}

// Decodes the id like itemSlot. Read the data pointer first and the size after it, since the
// scheduler writes the size before publishing the data.
std::uint32_t KZStrataContent::itemSize(KZStrataItemId id) const
{
    const int type = static_cast<int>(id >> 24);
    int bank = static_cast<int>((id >> 8) & 0xFF);
    int item = static_cast<int>(id & 0xFF);
    if (bank >= kBankCount || item >= kBankCount)
        return 0;
    if (type == kStrataUserSampleBank && !userSampleSlot(bank, item))
        return 0;
    const KZStrataBank* b = getBank(bank, type);
    return b ? b->loadedItemSize(item, ((id >> 16) & 0xFF) != 0) : 0;
}

void KZStrataContent::requestUnload(int type, int bank, int item, bool variant)
{
    // Counts on tuning items are not given back here, so a tuning item once requested stays
    // wanted.
    if (type == kStrataTuningBank)
        return;
    // Addressed like requestLoad, so that every load has its matching unload.
    if (type == kStrataUserSampleBank && !userSampleSlot(bank, item))
        return;
    KZStrataBank* b = getBank(bank, type);
    if (b)
        b->releaseItem(item, variant, m_tick.load(), &m_changeCounter);
}

std::uint8_t* KZStrataContent::getSample(int type, int bank, int index, std::uint32_t* size) const
{
    const KZStrataBank* b = getBank(bank, type);
    const KZStrataSampleRecord* record = b ? b->sample(index) : nullptr;
    std::uint8_t* data = record ? record->data.load() : nullptr;
    // Derived from the pointer loaded above rather than a second load, so a null result always
    // comes with size 0.
    if (size)
        *size = data ? record->size : 0;
    return data;
}

const KZStrataZone* KZStrataContent::findZone(int, int, int key, int velocity, const KZStrataZone* zones) const
{
    if (!zones)
        return nullptr;
    // The first zone's marker decides for the whole map. Marked maps are searched in order for a
    // zone containing both key and velocity, and the answer is null when even the final zone does
    // not match.
    if (std::memcmp(zones->marker, kStrataRangeMarker, sizeof kStrataRangeMarker) == 0) {
        for (const KZStrataZone* zone = zones;; ++zone) {
            if (zone->lowKey() <= key && key <= zone->highKey() && zone->lowVelocity() <= velocity &&
                velocity <= zone->highVelocity())
                return zone;
            if (zone->isFinal())
                return nullptr;
        }
    }
    // Unmarked maps must ascend by range, with high key in the top byte and velocity below it. Key
    // 60 at velocity 100 looks for 0x3C640000, and the walk stops at the first zone not below
    // that. The final zone ends both walks and is the fallback, so this branch never answers null.
    const std::int64_t wanted = (std::int64_t(key) * 256 + velocity) * 65536;
    const KZStrataZone* zone = zones;
    while (signedRange(zone) < wanted && !zone->isFinal())
        ++zone;
    // The key range found; now the velocity layer within it.
    const std::int64_t layer = std::int64_t(zone->highKey()) * (1 << 24) + std::int64_t(velocity) * 65536;
    while (signedRange(zone) < layer && !zone->isFinal())
        ++zone;
    return zone;
}

void KZStrataContent::allocMixBuffers(int maximumBlock)
{
    const int length = maximumBlock > 0 ? 2 * maximumBlock : 0;
    // Memory is replaced only when the length changes, which invalidates pointers mixBuffer gave
    // out earlier. Clearing happens on every call. A block size of zero or less frees the buffers,
    // and mixBuffer then answers null.
    if (length != m_mixLength) {
        for (auto& buffer : m_mixBuffers)
            buffer.reset(length > 0 ? new float[static_cast<std::size_t>(length)] : nullptr);
        m_mixLength = length;
    }
    for (auto& buffer : m_mixBuffers)
        if (buffer)
            std::fill(buffer.get(), buffer.get() + m_mixLength, 0.0f);
    std::memset(m_mixMarks, 0, sizeof m_mixMarks);
    std::memset(m_mixScratch, 0, sizeof m_mixScratch);
}

float* KZStrataContent::mixBuffer(int index) const
{
    return index >= 0 && index < kMixBufferCount ? m_mixBuffers[index].get() : nullptr;
}

std::int64_t KZStrataContent::manageMemory()
{
    // Runs on every call, even when the pass below returns at once because nothing changed.
    m_dispose.tick();
    return scheduleMemory();
}

std::int64_t KZStrataContent::scheduleMemory()
{
    // Read once: changes that arrive during the pass keep the counters apart.
    const std::uint32_t changes = m_changeCounter.load();
    if (changes == m_scheduledCounter.load())
        return m_memoryTotal;

    const std::int64_t before = m_memoryTotal;
    const std::uint32_t tick = m_tick.load();
    bool workRemains = false;
    auto run = [&](KZStrataBank* bank) {
        // A bank whose own counters agree is passed over, so a pass costs little for banks without
        // new requests.
        if (bank && bank->changeCount() != bank->scheduledCount() &&
            bank->schedule(tick, &m_memoryTotal, m_keepLoaded, m_debug) != 0)
            workRemains = true;
    };
    for (KZStrataBank* bank : m_scheduled)
        run(bank);
    // Advanced only after the loop, so all banks of one pass are scheduled against the same tick.
    m_tick.store(tick + 1);

    if (m_debug && m_memoryTotal != before)
        strataLog("memory %lld bytes", static_cast<long long>(m_memoryTotal));
    // m_scheduledCounter is left behind on purpose here, so the next call runs another pass
    // without a new request. The answer is the total if memory shrank, otherwise 1.
    if (workRemains)
        return m_memoryTotal < before ? m_memoryTotal : 1;
    // Stores the value read at the start, not the current one: if it was 7 and a request made it 8
    // meanwhile, 7 is stored and the next call still sees a difference.
    m_scheduledCounter.store(changes);
    return m_memoryTotal;
}

// Takes over the stream and closes it at the end, so the caller must not use it afterwards.
void KZStrataContent::writeListing(std::FILE* file) const
{
    if (!file)
        return;
    static const char* const kHeadings[] = {"Patch Banks\n", "Sample Banks\n", "Wavetable Banks\n", "Tuning Banks\n",
        "Drawbar Banks\n", "Phrase Banks\n", "User Sample Banks\n"};
    long long totalItems = 0;
    long long totalSamples = 0;
    char name[256];
    char description[256];
    for (int type = kStrataPatchBank; type <= kStrataUserSampleBank; ++type) {
        std::fputs(kHeadings[type - 1], file);
        long long typeItems = 0;
        for (int n = 0; n < kBankCount; ++n) {
            const KZStrataBank* bank = getBank(n, type);
            if (!bank)
                continue;
            // A bank without samples lists none, not the empty entry 0.
            const int samples = std::max(bank->sampleCount() - 1, 0);
            bank->getItemDescription(-1, description, sizeof description);
            std::fprintf(file, "  %.3d %s\t\t%s", n, bank->name(), description);
            std::fprintf(file, "\t(%d items, %d samples)\n", bank->itemCount(), samples);
            // Lists at most kBankCount items and leaves out unnamed ones, while the printed counts
            // and totals include them all.
            for (int i = 0; i < kBankCount && i < bank->itemCount(); ++i) {
                bank->getItemName(i, name, sizeof name);
                if (!name[0])
                    continue;
                bank->getItemDescription(i, description, sizeof description);
                std::fprintf(file, "    %.3d %s\t\t%s\n", i, name, description);
            }
            std::fputc('\n', file);
            typeItems += bank->itemCount();
            totalSamples += samples;
        }
        totalItems += typeItems;
        std::fprintf(file, "  (%lld items of this type)\n\n", typeItems);
    }
    std::fprintf(file, "Total %lld items + %lld samples\n", totalItems, totalSamples);
    std::fclose(file);
}
