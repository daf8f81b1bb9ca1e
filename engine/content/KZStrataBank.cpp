/*
 * Reads a bank's directory from a file or archive and loads and frees the data of its items and
 * samples on demand. read checks the header and tables and fills the records; acquireItem and
 * releaseItem then only change use counts, and schedule, called repeatedly, does the file and
 * memory work those counts ask for. Loading a keymap raises the counts of the samples its zones
 * name, which a later stage or call of schedule then loads. Data pointers are atomic, so a
 * requester holding a slot finds null in it until the load is done.
 */
#include "engine/content/KZStrataBank.h"

#include "engine/content/KZStrataBytes.h"
#include "engine/content/KZStrataFile.h"
#include "engine/content/KZStrataSampleCheck.h"
#include "engine/util/KZStrataLog.h"
#include "kiv/Text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using strata::readI32;
using strata::readU32;

// Bytes fetched per read call: the file interface counts in int.
constexpr std::uint32_t kReadChunk = 1u << 30;

// A keymap's walk ends at the first zone whose range word is this or more.
constexpr std::uint32_t kFinalZoneRange = 0x7F7F0000u;

bool readFully(KZStrataFile& file, std::uint64_t position, std::uint32_t size, std::uint8_t* buffer)
{
    // seek takes a signed 32-bit position, so a start beyond 2 GiB is refused rather than wrapped.
    if (position > static_cast<std::uint64_t>(INT32_MAX) || !file.seek(static_cast<std::int32_t>(position)))
        return false;
    while (size > 0) {
        const std::uint32_t chunk = size < kReadChunk ? size : kReadChunk;
        if (file.read(buffer, static_cast<int>(chunk)) != static_cast<int>(chunk))
            return false;
        buffer += chunk;
        size -= chunk;
    }
    return true;
}

// Decrements unless already 0; answers whether the count is now 0 after a decrement.
bool releaseCount(std::atomic<std::uint32_t>& count)
{
    std::uint32_t value = count.load();
    while (value > 0) {
        // A failed exchange reloads value, so the loop ends without a decrement if another thread
        // has brought the count to 0 meanwhile.
        if (count.compare_exchange_weak(value, value - 1))
            return value == 1;
    }
    return false;
}

} // namespace

KZStrataBank::KZStrataBank() = default;

KZStrataBank::~KZStrataBank()
{
    freeLoadedData();
}

// The loaded blocks go first, because freeLoadedData walks the records up to the counts that are
// reset below. Name, number and folder stay.
void KZStrataBank::clearDirectory()
{
    freeLoadedData();
    m_type = 0;
    m_version = 0;
    m_items.reset();
    m_samples.reset();
    m_itemCount = 0;
    m_sampleCount = 0;
    m_directory.reset();
    m_directorySize = 0;
    m_namePool = -1;
    m_globalSlot = -1;
    m_globalOffset = 0;
}

// Always answers false, so a failed check in read can return it directly. The bank is left with no
// items or samples but keeps its name.
bool KZStrataBank::refuse(const char* reason)
{
    strataLog("Warning - bank \"%s\" refused: %s", m_name, reason);
    clearDirectory();
    return false;
}

// Starts by dropping whatever the bank held, so it must not run while someone still uses the old
// data. dataStart and length mark the bank's part of the file; kToEndOfFile takes everything from
// dataStart on.
bool KZStrataBank::read(int number, const char* name, const char* folder, std::uint32_t dataStart,
    KZStrataFile* archive, std::uint32_t length)
{
    clearDirectory();
    m_number = number;
    kiv::copyText(m_name, sizeof m_name, name ? name : "");
    m_folder = folder ? folder : "";
    m_folderBank = false;
    m_archive = archive;
    m_changeCount.store(0);
    m_scheduledCount = 0;
    m_touchedTick.store(0);

    // A path that ends in a separator names a folder: there is no directory to read, and the bank
    // is accepted with item and sample counts of 0.
    if (!m_folder.empty() && (m_folder.back() == '/' || m_folder.back() == '\\')) {
        m_folderBank = true;
        return true;
    }

    std::unique_ptr<KZStrataFile> own;
    KZStrataFile* file = openFile(own);
    if (!file)
        return refuse("its file cannot be opened");
    const std::uint32_t fileSize = file->size();
    // Tested before the subtraction below, which would otherwise wrap to a huge unsigned size.
    if (dataStart > fileSize)
        return refuse("it starts past the end of the file");
    std::uint32_t available = fileSize - dataStart;
    if (length != kToEndOfFile) {
        if (length > available)
            return refuse("it runs past the end of the file");
        available = length;
    }
    if (available < static_cast<std::uint32_t>(kHeaderSize))
        return refuse("too short for its header");

    std::uint8_t header[kHeaderSize];
    if (!readFully(*file, dataStart, kHeaderSize, header))
        return refuse("its header cannot be read");
    if (std::memcmp(header, "Vek", 3) != 0 || header[41] != 'W')
        return refuse("not a bank file");
    const int version = static_cast<std::int8_t>(header[50]);
    if (version > kMaxVersion)
        return refuse("format version above 20");
    const int type = static_cast<std::int8_t>(header[48]);

    const std::int32_t directorySize = readI32(header + 84);
    // The 16 bytes are the four integers read from the front of the directory. The subtraction
    // cannot wrap, since available was found to hold at least the header.
    if (directorySize < 16 || static_cast<std::uint32_t>(directorySize) > available - kHeaderSize)
        return refuse("its directory does not fit in the bank");
    m_directorySize = static_cast<std::uint32_t>(directorySize);
    m_directory.reset(new std::uint8_t[m_directorySize]);
    // No seek is needed: reading the header left the file at the first byte of the directory.
    if (file->read(m_directory.get(), directorySize) != directorySize)
        return refuse("its directory cannot be read");
    const std::uint8_t* dir = m_directory.get();

    const std::int32_t itemCount = readI32(dir + 0);
    const std::int32_t namePool = readI32(dir + 4);
    const std::int32_t sampleTable = readI32(dir + 8);
    const std::int32_t sampleCount = readI32(dir + 12);
    // The product is formed in 64 bits; a large count times the record size would overflow 32 bits
    // and could pass the test.
    if (itemCount < 0 || 16 + std::int64_t(kItemRecordSize) * itemCount > directorySize)
        return refuse("its item table does not fit in the directory");
    if (sampleCount < 0 ||
        (sampleCount > 0 &&
            (sampleTable < 0 || sampleTable + std::int64_t(kSampleRecordSize) * sampleCount > directorySize)))
        return refuse("its sample table does not fit in the directory");
    // A bad name pool does not refuse the bank: -1 makes the names and descriptions taken from it
    // empty.
    m_namePool = namePool >= 0 && namePool < directorySize ? namePool : -1;

    const bool masked = version == kMaskedVersion;
    // For other versions the masks are 0, and XOR with 0 leaves the stored values as they are.
    const std::uint32_t offsetMask = masked ? kOffsetMask : 0;
    const std::uint32_t sizeMask = masked ? kSizeMask : 0;
    int outside = 0;
    // Data of 5 bytes or more lies in the bank; 1 to 4 name user files.
    auto fits = [&](std::uint32_t offset, std::uint32_t& size, bool userFiles) {
        if (size == 0 || (userFiles && size <= 4))
            return;
        // The 64-bit sum cannot wrap. With 1000 bytes available, offset 900 and size 200 end at
        // 1100, so the size becomes 0, and size 0 makes loadItem answer null.
        if (std::uint64_t(offset) + size > available) {
            size = 0;
            ++outside;
        }
    };
    m_items.reset(new KZStrataItemRecord[static_cast<std::size_t>(itemCount)]);
    for (int i = 0; i < itemCount; ++i) {
        const std::uint8_t* r = dir + 16 + kItemRecordSize * i;
        KZStrataItemRecord& item = m_items[i];
        // Text offsets are taken unchecked here; copyPoolText tests the position each time a text
        // is read.
        item.name = readU32(r + 0);
        item.description = readU32(r + 4);
        item.offset = readU32(r + 16) ^ offsetMask;
        item.size = readU32(r + 20) ^ sizeMask;
        item.variantOffset = readU32(r + 32) ^ offsetMask;
        item.variantSize = readU32(r + 36) ^ sizeMask;
        fits(item.offset, item.size, true);
        fits(item.variantOffset, item.variantSize, true);
    }
    m_samples.reset(new KZStrataSampleRecord[static_cast<std::size_t>(sampleCount)]);
    // Sample data follows the directory: a sample that starts in the header
    // or the directory would play them as sound.
    const std::uint32_t sampleDataStart = kHeaderSize + m_directorySize;
    // A zone uses sample number 0 for no sample, so record 0 is not read and sample() does not
    // give it out.
    for (int i = 1; i < sampleCount; ++i) {
        const std::uint8_t* r = dir + sampleTable + kSampleRecordSize * i;
        KZStrataSampleRecord& sample = m_samples[i];
        sample.offset = readU32(r + 8) ^ offsetMask;
        sample.size = readU32(r + 12) ^ sizeMask;
        if (sample.size != 0 && sample.offset < sampleDataStart) {
            sample.size = 0;
            ++outside;
        }
        // A sample emptied just above has size 0 and returns from fits at once, so it is counted
        // only once.
        fits(sample.offset, sample.size, false);
    }
    if (outside > 0)
        strataLog(
            "Warning - bank \"%s\": %d items or samples with data outside the bank are left empty", m_name, outside);

    // Offset 0 means the bank has no global table. The table's first byte is its slot, 0 to 15; a
    // bad table is dropped with a warning and the bank still loads.
    const std::int32_t globalOffset = readI32(header + 80);
    if (globalOffset != 0) {
        if (globalOffset > 0 && globalOffset < directorySize && dir[globalOffset] < 16) {
            m_globalSlot = dir[globalOffset];
            m_globalOffset = static_cast<std::uint32_t>(globalOffset);
        } else {
            strataLog("Warning - bank \"%s\": global table ignored (outside the directory or slot above 15)", m_name);
        }
    }

    // The counts are set only after the last check. Until then they are 0, so a refused bank shows
    // no half-read records.
    m_itemCount = itemCount;
    m_sampleCount = sampleCount;
    m_version = version;
    m_type = type;
    m_dataStart = dataStart;
    m_length = available;
    return true;
}

// Takes a position from the start of the directory, not of the pool. The copy stops at the
// terminator, the end of the directory or the end of out, and out is terminated in each case:
// "Piano" into 4 bytes gives "Pia".
void KZStrataBank::copyPoolText(std::int64_t position, char* out, std::size_t size) const
{
    if (!out || size == 0)
        return;
    out[0] = 0;
    // The pool has to be tested by itself: callers add their offsets to it, and -1 + 0 + 1 would
    // give the valid looking position 0.
    if (m_namePool < 0 || position < 0 || position >= m_directorySize)
        return;
    const char* text = reinterpret_cast<const char*>(m_directory.get()) + position;
    const std::size_t room = m_directorySize - static_cast<std::size_t>(position);
    std::size_t n = 0;
    while (n < room && n + 1 < size && text[n])
        ++n;
    std::memcpy(out, text, n);
    out[n] = 0;
}

void KZStrataBank::getItemName(int item, char* out, std::size_t size) const
{
    if (!out || size == 0)
        return;
    // A negative index asks for the bank's own name, the one given to read.
    if (item < 0) {
        kiv::copyText(out, size, m_name);
        return;
    }
    out[0] = 0;
    // The sum is 64-bit because the stored offset may be any unsigned 32-bit value.
    if (item < m_itemCount)
        copyPoolText(m_namePool + std::int64_t(m_items[item].name) + 1, out, size);
}

void KZStrataBank::getItemDescription(int item, char* out, std::size_t size) const
{
    if (!out || size == 0)
        return;
    out[0] = 0;
    // The bank's own description starts 3 bytes into the pool; those of the items are found
    // through their records.
    if (item < 0)
        copyPoolText(m_namePool + 3, out, size);
    else if (item < m_itemCount)
        copyPoolText(m_namePool + std::int64_t(m_items[item].description) + 1, out, size);
}

KZStrataItemRecord* KZStrataBank::item(int index)
{
    return index >= 0 && index < m_itemCount ? &m_items[index] : nullptr;
}

const KZStrataItemRecord* KZStrataBank::item(int index) const
{
    return index >= 0 && index < m_itemCount ? &m_items[index] : nullptr;
}

const KZStrataSampleRecord* KZStrataBank::sample(int index) const
{
    return index >= 1 && index < m_sampleCount ? &m_samples[index] : nullptr;
}

// Null both for a number that is out of range and for a sample that is not loaded at the moment.
std::uint8_t* KZStrataBank::sampleData(int index) const
{
    const KZStrataSampleRecord* record = sample(index);
    return record ? record->data.load() : nullptr;
}

// Points into the directory, so it is valid only until the bank is read again, cleared or
// destroyed.
const std::uint8_t* KZStrataBank::globalTable() const
{
    return m_globalSlot >= 0 ? m_directory.get() + m_globalOffset : nullptr;
}

// Storing tick + 1 makes schedule pass over the bank for the rest of this tick: a touch at tick 7
// stores 8, so schedule at 7 answers 99 and at 8 goes ahead.
void KZStrataBank::touch(std::uint32_t tick)
{
    m_touchedTick.store(tick + 1);
}

void KZStrataBank::noteChange(std::atomic<std::uint32_t>* contentChanges)
{
    // The bank's count first: a scheduler that sees the content's change sees the bank's.
    m_changeCount.fetch_add(1);
    if (contentChanges)
        contentChanges->fetch_add(1);
}

// A request for the variant of an item that has none falls back to the main data. Null means that
// there is nothing to load, not that loading is still due.
KZStrataDataSlot* KZStrataBank::itemSlot(int item, bool variant) const
{
    if (item < 0 || item >= m_itemCount)
        return nullptr;
    KZStrataItemRecord& record = m_items[item];
    if (variant && record.variantSize != 0)
        return &record.variantData;
    return record.size != 0 ? &record.data : nullptr;
}

std::uint32_t KZStrataBank::loadedItemSize(int item, bool variant) const
{
    if (item < 0 || item >= m_itemCount)
        return 0;
    const KZStrataItemRecord& record = m_items[item];
    // Takes the same fallback as itemSlot, so the size belongs to the data the caller got from
    // there.
    if (variant && record.variantSize != 0)
        return record.variantData.load() ? record.loadedVariantSize.load() : 0;
    return record.data.load() ? record.loadedSize.load() : 0;
}

// The caller must read the slot only after this returns, as the count is what keeps the scheduler
// from freeing the data. Each non-null answer needs one releaseItem with the same item and
// variant.
KZStrataDataSlot* KZStrataBank::acquireItem(
    int item, bool variant, std::uint32_t tick, std::atomic<std::uint32_t>* contentChanges)
{
    touch(tick);
    KZStrataDataSlot* slot = itemSlot(item, variant);
    if (!slot)
        return nullptr;
    KZStrataItemRecord& record = m_items[item];
    // With the fallback to the main data the main count is raised, even though variant was asked
    // for.
    std::atomic<std::uint32_t>& count = slot == &record.variantData ? record.variantUseCount : record.useCount;
    // Only the step from 0 to 1 gives the scheduler work; further users share the data.
    if (count.fetch_add(1) == 0)
        noteChange(contentChanges);
    return slot;
}

void KZStrataBank::releaseItem(int item, bool variant, std::uint32_t tick, std::atomic<std::uint32_t>* contentChanges)
{
    touch(tick);
    if (item < 0 || item >= m_itemCount)
        return;
    KZStrataItemRecord& record = m_items[item];
    // Has to choose the count the way itemSlot chooses the slot, or a release would lower a count
    // its acquire never raised.
    std::atomic<std::uint32_t>& count = variant && record.variantSize != 0 ? record.variantUseCount : record.useCount;
    if (releaseCount(count))
        noteChange(contentChanges);
}

// Only items of these two bank types are read as zones; in other banks the same bytes may be
// anything, and no sample counts are derived from them.
bool KZStrataBank::keepsKeymaps() const
{
    return m_type == kStrataSampleBank || m_type == kStrataUserSampleBank;
}

// An archive is borrowed and leaves own empty; otherwise own holds the newly opened file and
// closes it when the caller's scope ends.
KZStrataFile* KZStrataBank::openFile(std::unique_ptr<KZStrataFile>& own) const
{
    if (m_archive)
        return m_archive;
    own.reset(KZStrataFile_stdio::open(m_folder.c_str()));
    return own.get();
}

// The offset counts from the start of the bank. The test against m_length keeps a read from
// running into whatever follows the bank in a shared archive.
bool KZStrataBank::readRange(std::uint32_t offset, std::uint32_t size, std::uint8_t* buffer) const
{
    if (std::uint64_t(offset) + size > m_length)
        return false;
    std::unique_ptr<KZStrataFile> own;
    KZStrataFile* file = openFile(own);
    if (!file)
        return false;
    return readFully(*file, std::uint64_t(m_dataStart) + offset, size, buffer);
}

// The stored size, 1 to 4, serves as the kind and picks the extension, so callers must not pass a
// larger one. The block comes from malloc or calloc and belongs to the caller.
std::uint8_t* KZStrataBank::readUserFile(
    const KZStrataItemRecord& record, int index, std::uint32_t kind, std::uint32_t* size) const
{
    // Archive banks have no folder: their user files would resolve against
    // whatever the process's current folder is.
    if (m_folder.empty())
        return nullptr;
    char name[256];
    copyPoolText(m_namePool + std::int64_t(record.name) + 1, name, sizeof name);
    // An empty name stands for no file, and a separator would lead out of the bank's folder.
    if (!name[0] || std::strpbrk(name, "/\\"))
        return nullptr;
    static const char* const kExtensions[] = {"", ".fxp", ".fxb", ".tun", ".phr"};
    char file[1024];
    // Folder "/b/", index 7, name "Lead" and kind 1 give "/b/007 Lead.fxp".
    const int n = kiv::formatText(file, sizeof file, "%s%.3d %s%s", m_folder.c_str(), index, name, kExtensions[kind]);
    // A path that was cut short could name a different file, so it is not opened.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof file)
        return nullptr;

    if (kind == 3) {
        std::FILE* in = std::fopen(file, "r");
        if (!in)
            return nullptr;
        constexpr int kEntries = 128;
        // One 32-bit count and 128 floats. calloc leaves a deviation of 0 for each key the file
        // does not mention.
        auto* table = static_cast<std::uint8_t*>(std::calloc(kEntries + 1, 4));
        if (!table) {
            std::fclose(in);
            return nullptr;
        }
        const std::int32_t count = kEntries;
        std::memcpy(table, &count, 4);
        char line[1026];
        while (std::fgets(line, sizeof line, in)) {
            int note = -1;
            double value = 0;
            if (kiv::scanText(line, "note %d=%lf", &note, &value) == 2 && note >= 0 && note < kEntries) {
                // The value is in hundredths of a key: "note 69=6950" gives 69.5 - 69 = 0.5,
                // stored at byte 4 * 70 = 280, behind the count.
                const float deviation = static_cast<float>(value * 0.01 - note);
                std::memcpy(table + 4 * (note + 1), &deviation, 4);
            }
        }
        std::fclose(in);
        if (size)
            *size = (kEntries + 1) * 4;
        return table;
    }

    std::unique_ptr<KZStrataFile_stdio> in(KZStrataFile_stdio::open(file));
    if (!in)
        return nullptr;
    // Skips the first 60 bytes of an .fxp or 160 of an .fxb: an .fxp of 1060 bytes yields 1000. A
    // file with nothing beyond that is refused.
    const std::uint32_t start = kind == 1 ? 60 : kind == 2 ? 160 : 0;
    const std::uint32_t total = in->size();
    if (total <= start)
        return nullptr;
    const std::uint32_t length = total - start;
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(length));
    if (!buffer)
        return nullptr;
    if (!readFully(*in, start, length, buffer)) {
        std::free(buffer);
        return nullptr;
    }
    if (size)
        *size = length;
    return buffer;
}

// The id holds an index and flag bits for a sample or a variant. The caller owns the block and
// frees it with std::free; null stands for nothing stored as well as for a failure.
std::uint8_t* KZStrataBank::loadItem(std::uint32_t id, std::uint32_t* size) const
{
    const std::uint32_t index = id & kIndexMask;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    const KZStrataItemRecord* record = nullptr;
    if (id & kSampleBit) {
        if (index < 1 || index >= static_cast<std::uint32_t>(m_sampleCount))
            return nullptr;
        offset = m_samples[index].offset;
        length = m_samples[index].size;
    } else {
        if (index >= static_cast<std::uint32_t>(m_itemCount))
            return nullptr;
        record = &m_items[index];
        if ((id & kVariantBit) && record->variantSize != 0) {
            offset = record->variantOffset;
            length = record->variantSize;
        } else {
            offset = record->offset;
            length = record->size;
        }
    }
    if (length == 0)
        return nullptr;
    if (record && length <= 4)
        return readUserFile(*record, static_cast<int>(index), length, size);

    // A keymap gets a final zone (all keys and velocities, no sample) after
    // its data: a zone walk, or a cursor stepped past the keymap's own final
    // zone, then stops inside the block whatever the stored zones say.
    const bool keymap = record && keepsKeymaps();
    // Rounds up to a multiple of 64: a length of 100 puts the extra zone at byte 128, and a length
    // of 128 does too.
    const std::size_t zonesEnd = (std::size_t(length) + 63) / 64 * 64;
    const std::size_t allocation = keymap ? zonesEnd + sizeof(KZStrataZone) : length;
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(allocation));
    if (!buffer)
        return nullptr;
    if (!readRange(offset, length, buffer)) {
        std::free(buffer);
        return nullptr;
    }
    if (keymap) {
        // The zeros fill the gap after the data and the sample field of the extra zone, so that
        // zone names no sample.
        std::memset(buffer + length, 0, allocation - length);
        const std::uint32_t range = kFinalZoneRange;
        std::memcpy(buffer + zonesEnd, &range, sizeof range);
    }
    if (id & kSampleBit) {
        const KZStrataSampleCheck check = strataCheckSampleBlock(buffer, length);
        // A refused sample looks like a failed read to schedule, which then drops its use count.
        if (!check.playable) {
            strataLog("Warning - bank \"%s\": sample %u refused: its 8-bit deltas decode beyond twice full scale",
                m_name, index);
            std::free(buffer);
            return nullptr;
        }
        if (check.repaired > 0)
            strataLog("Warning - bank \"%s\": sample %u: %u float values not numbers or beyond full scale repaired",
                m_name, index, check.repaired);
    }
    // Reports the stored length without the added zone, so fixSampleTable walks only the data from
    // the bank.
    if (size)
        *size = length;
    return buffer;
}

// Called with +1 after a load and -1 before the free, on the same bytes and size, so that the
// sample counts balance. These counts are plain integers, so calls must not overlap.
void KZStrataBank::fixSampleTable(const std::uint8_t* keymap, std::uint32_t size, int delta)
{
    // A tuning or wavetable read as zones would load whatever samples its
    // bytes happen to name, and keep them as long as it stays.
    if (!keymap || m_sampleCount < 2 || !keepsKeymaps())
        return;
    const std::uint32_t zones = size / sizeof(KZStrataZone);
    for (std::uint32_t z = 0; z < zones; ++z) {
        const std::uint8_t* zone = keymap + std::size_t(z) * sizeof(KZStrataZone);
        const std::uint32_t s = readU32(zone + 8);
        if (s != 0 && s < static_cast<std::uint32_t>(m_sampleCount) && m_samples[s].size != 0) {
            std::uint32_t& count = m_samples[s].useCount;
            // Lowering stops at 0, since a failed sample load may have cleared the count while the
            // keymap stayed loaded.
            if (delta > 0)
                count += static_cast<std::uint32_t>(delta);
            else
                count -= std::min(count, static_cast<std::uint32_t>(-static_cast<std::int64_t>(delta)));
        }
        // Tested after the counting, because the final zone may name a sample too.
        if (readU32(zone) >= kFinalZoneRange)
            break;
    }
}

namespace {

// The main data or the second variant of an item, seen alike.
struct ItemPart {
    // The references reach into the record, so writing through a part changes the item itself;
    // only storedSize is a copy.
    KZStrataDataSlot& data;
    std::atomic<std::uint32_t>& useCount;
    std::uint32_t storedSize;
    std::atomic<std::uint32_t>& loadedSize;
};

// Does not test whether a variant exists. Without one the variant's count stays at 0 and its slot
// empty, so the walks below pass it over.
ItemPart part(KZStrataItemRecord& record, bool variant)
{
    if (variant)
        return {record.variantData, record.variantUseCount, record.variantSize, record.loadedVariantSize};
    return {record.data, record.useCount, record.size, record.loadedSize};
}

} // namespace

// Loads all wanted parts in one pass and answers how many it tried, failures included.
int KZStrataBank::loadWanted(bool variant, std::int64_t& total, bool log)
{
    int handled = 0;
    for (int i = 0; i < m_itemCount; ++i) {
        ItemPart p = part(m_items[i], variant);
        if (p.useCount.load() == 0 || p.data.load())
            continue;
        ++handled;
        std::uint32_t length = 0;
        std::uint8_t* data = loadItem(static_cast<std::uint32_t>(i) | (variant ? kVariantBit : 0), &length);
        if (!data) {
            // Clearing the count keeps a failed item from being tried on each call; the next
            // acquire asks again. Holders that release it later are stopped at 0 by releaseCount.
            p.useCount.store(0);
            if (log)
                logItem("load failed", i, variant);
            continue;
        }
        // The size goes in before the pointer, so whoever sees the data also sees its size.
        p.loadedSize = length;
        p.data.store(data);
        // User files (stored sizes 1 to 4) are not counted, loaded or freed.
        if (p.storedSize > 4)
            total += p.storedSize;
        fixSampleTable(data, length, +1);
        if (log)
            logItem("load", i, variant);
    }
    return handled;
}

// Frees at most one part per call, so the work of freeing is spread over several calls of
// schedule.
bool KZStrataBank::freeFirstUnwanted(bool variant, std::int64_t& total, bool log)
{
    for (int i = 0; i < m_itemCount; ++i) {
        ItemPart p = part(m_items[i], variant);
        if (p.useCount.load() != 0 || !p.data.load())
            continue;
        if (std::uint8_t* data = takeForFree(p.data, p.useCount)) {
            // Has to read the zones before the block is freed. The samples whose count falls to 0
            // are freed by later calls of schedule.
            fixSampleTable(data, p.loadedSize, -1);
            std::free(data);
            if (p.storedSize > 4)
                total -= p.storedSize;
            if (log)
                logItem("free", i, variant);
        }
        // Also true when takeForFree gave the data back because a request came in between; the
        // next call looks again.
        return true;
    }
    return false;
}

std::uint8_t* KZStrataBank::takeForFree(KZStrataDataSlot& slot, const std::atomic<std::uint32_t>& useCount)
{
    // A request takes its count before it reads the slot; the scheduler
    // empties the slot before it looks at the count. Whichever comes second
    // sees the other, so nobody can keep a pointer this frees.
    std::uint8_t* data = slot.exchange(nullptr);
    if (useCount.load() != 0) {
        slot.store(data);
        return nullptr;
    }
    return data;
}

void KZStrataBank::logItem(const char* what, int index, bool variant) const
{
    char itemName[64];
    getItemName(index, itemName, sizeof itemName);
    strataLog("%s %d.%d.%d%s %s: %s", what, m_type, m_number, index, variant ? "e" : "", m_name, itemName);
}

// Does the first stage that has work and answers the bank type plus that stage's number, so it is
// to be called again until it answers 0. Loading comes before freeing, and 99 means that the bank
// was touched too recently.
int KZStrataBank::schedule(std::uint32_t tick, std::int64_t* memoryTotal, bool keepLoaded, bool log)
{
    if (m_touchedTick.load() > tick)
        return 99;
    // Read before any work, so a change that arrives during the pass leaves m_scheduledCount
    // behind m_changeCount.
    const std::uint32_t changes = m_changeCount.load();
    std::int64_t& total = *memoryTotal;

    if (loadWanted(false, total, log))
        return m_type;

    // With fewer than 2 records there is no sample besides the unused number 0.
    if (m_sampleCount >= 2) {
        if (loadWanted(true, total, log))
            return m_type + 512;

        int handled = 0;
        // The limit is tested after each load, so at least one sample is loaded and the last may
        // overshoot. With a budget of 1000 and samples of 600 each, two are loaded and the rest
        // wait for the next call.
        const std::int64_t limit = total + kSampleLoadBudget;
        for (int s = 1; s < m_sampleCount; ++s) {
            KZStrataSampleRecord& sample = m_samples[s];
            if (sample.useCount == 0 || sample.data.load())
                continue;
            ++handled;
            std::uint8_t* data = loadItem(static_cast<std::uint32_t>(s) | kSampleBit);
            if (!data) {
                // Not tried again until the load of another keymap raises the count.
                sample.useCount = 0;
                continue;
            }
            sample.data.store(data);
            total += sample.size;
            if (total > limit)
                break;
        }
        if (handled) {
            if (log)
                strataLog(
                    "load samples %d.%d: %d, memory %lld", m_type, m_number, handled, static_cast<long long>(total));
            return m_type + 2048;
        }

        for (int s = 1; s < m_sampleCount; ++s) {
            KZStrataSampleRecord& sample = m_samples[s];
            if (sample.useCount != 0 || !sample.data.load())
                continue;
            std::free(sample.data.exchange(nullptr));
            total -= sample.size;
            if (log)
                strataLog("free sample %d.%d.%d, memory %lld", m_type, m_number, s, static_cast<long long>(total));
            return m_type + 4096;
        }
        // Unused samples have been freed by now, but unused items stay loaded, and
        // m_scheduledCount is not updated.
        if (keepLoaded)
            return 0;
    } else if (keepLoaded) {
        return 0;
    }

    if (freeFirstUnwanted(true, total, log))
        return m_type + 1024;
    if (freeFirstUnwanted(false, total, log))
        return m_type + 256;
    m_scheduledCount = changes;
    return 0;
}

// Pays no heed to use counts, so nobody may still be reading the data. On a bank whose counts are
// 0 it does nothing.
void KZStrataBank::freeLoadedData()
{
    for (int i = 0; i < m_itemCount; ++i) {
        std::free(m_items[i].data.exchange(nullptr));
        std::free(m_items[i].variantData.exchange(nullptr));
    }
    for (int s = 1; s < m_sampleCount; ++s)
        std::free(m_samples[s].data.exchange(nullptr));
}
