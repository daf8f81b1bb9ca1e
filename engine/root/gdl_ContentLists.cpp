/*
 * Turns an opened content archive into the name lists, preset and phrase data, and browse order
 * that the rest of the plug-in reads. The builder fills one gdl_ContentLists in four independent
 * steps: categories with their part groups, the effect preset patch, the phrases, and the browse
 * list. Empty names and missing banks shape the results, because positions in the '|'-separated
 * strings must keep matching bank and item numbers. The static patch readers at the end work on
 * raw bytes and check the stored element count against the size actually loaded, so callers get no
 * record that runs past the data.
 */
#include "engine/root/gdl_ContentLists.h"

#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContent.h"
#include "engine/content/KZStrataContentTypes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kNameSize = 64;

struct NamedItem {
    std::string name;
    int item;
};

// Byte by byte as unsigned values: the order does not follow the locale.
bool nameBefore(const NamedItem& a, const NamedItem& b)
{
    // The unsigned cast places bytes from 0x80 up after ASCII; with a signed char they would sort
    // before it.
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

std::string itemName(const KZStrataBank& bank, int item)
{
    char name[kNameSize];
    bank.getItemName(item, name, sizeof name);
    return name;
}

// A bank without a name counts as missing here, so it yields an empty category instead of shifting
// the banks after it.
const KZStrataBank* namedPatchBank(const KZStrataContent& content, int b)
{
    const KZStrataBank* bank = content.getBank(b, kStrataPatchBank);
    return bank && bank->itemCount() >= 0 && bank->name()[0] != '\0' ? bank : nullptr;
}

// The bank's group of the part list: its names up to the first empty one.
std::string partGroup(const KZStrataBank& bank)
{
    std::string group = "{";
    const int count = std::min(bank.itemCount(), 128);
    for (int i = 0; i < count; ++i) {
        std::string name = itemName(bank, i);
        if (name.empty())
            break;
        // A brace at the front of a name would read as a group delimiter, so one leading brace is
        // dropped.
        if (name[0] == '{' || name[0] == '}')
            name.erase(0, 1);
        group += name;
        group += '|';
    }
    // The last '|' closes the group; a bank without names still gets both braces.
    if (group.size() > 1)
        group.back() = '}';
    else
        group += '}';
    return group;
}

// Both strings get one entry per bank number up to the last named bank. With only banks 0 and 2
// named A and C, categories is "A||C" and partList has a "{}" as its middle group.
void buildCategories(const KZStrataContent& content, gdl_ContentLists& lists)
{
    // Stays -1 when no bank is named; the second loop then does not run and both strings remain
    // empty.
    int last = -1;
    for (int b = 0; b <= gdl_ContentLists::kLastBrowseBank; ++b) {
        if (namedPatchBank(content, b))
            last = b;
    }
    for (int b = 0; b <= last; ++b) {
        const KZStrataBank* bank = namedPatchBank(content, b);
        if (b > 0)
            lists.categories += '|';
        if (bank) {
            lists.categories += bank->name();
            lists.partList += partGroup(*bank);
        } else {
            lists.partList += "{}";
        }
    }
}

void loadFxPresets(const KZStrataContent& content, gdl_ContentLists& lists)
{
    const KZStrataBank* bank = content.getBank(gdl_ContentLists::kFxPresetBank, kStrataPatchBank);
    // The preset item needs a bank of at least 128 items, since its index is 127.
    if (!bank || gdl_ContentLists::kFxPresetItem >= bank->itemCount())
        return;
    std::uint32_t size = 0;
    lists.fxPresetPatch.data.reset(bank->loadItem(gdl_ContentLists::kFxPresetItem, &size));
    if (!lists.fxPresetPatch.data)
        return;
    // Set only once data has arrived, so a failed load leaves size at 0.
    lists.fxPresetPatch.size = size;
    const std::uint8_t* data = lists.fxPresetPatch.data.get();
    const int count = gdl_PatchData::elementCount(data, size);
    for (int n = 0; n < count; ++n) {
        char name[gdl_PatchData::kElementNameSize + 1];
        gdl_PatchData::elementName(gdl_PatchData::element(data, size, n), name, sizeof name);
        if (n > 0)
            lists.fxPresets += '|';
        lists.fxPresets += name;
    }
}

void loadPhrases(const KZStrataContent& content, gdl_ContentLists& lists)
{
    const KZStrataBank* bank = content.getBank(0, kStrataPhraseBank);
    if (!bank)
        return;
    for (int i = 0; i < gdl_ContentLists::kPhraseCount && i < bank->itemCount(); ++i) {
        const std::string name = itemName(*bank, i);
        // Stopping at the first gap keeps name n in arpModes in step with phrases[n].
        if (name.empty())
            break;
        lists.arpModes += name;
        lists.arpModes += '|';
        std::uint32_t size = 0;
        lists.phrases[i].data.reset(bank->loadItem(static_cast<std::uint32_t>(i), &size));
        lists.phrases[i].size = lists.phrases[i].data ? size : 0;
    }
    // Each name already ended in '|', so the blank becomes an entry of its own: two phrases give
    // "A|B| ".
    if (!lists.arpModes.empty())
        lists.arpModes += ' ';
}

// Banks must go in ascending order, because gdl_insertBrowseBank places a higher bank relative to
// entries that are already in the list.
void buildBrowseList(const KZStrataContent& content, gdl_ContentLists& lists)
{
    for (int b = 0; b <= gdl_ContentLists::kLastBrowseBank; ++b) {
        const KZStrataBank* bank = content.getBank(b, kStrataPatchBank);
        if (!bank)
            continue;
        std::vector<NamedItem> named;
        const int count = std::min(bank->itemCount(), gdl_ContentLists::kLastBrowseItem + 1);
        for (int i = 0; i < count; ++i) {
            std::string name = itemName(*bank, i);
            if (!name.empty())
                named.push_back({std::move(name), i});
        }
        // Stable: of equal names the lowest item stays.
        std::stable_sort(named.begin(), named.end(), nameBefore);
        std::vector<gdl_BrowseEntry> entries;
        for (std::size_t k = 0; k < named.size(); ++k) {
            // Sorting has put equal names side by side, so comparing with the previous one is
            // enough to drop duplicates within the bank.
            if (k == 0 || named[k].name != named[k - 1].name)
                entries.push_back({b, named[k].item});
        }
        gdl_insertBrowseBank(lists.browse, b, entries);
    }
}

} // namespace

void gdl_insertBrowseBank(std::vector<gdl_BrowseEntry>& list, int bank, const std::vector<gdl_BrowseEntry>& entries)
{
    auto at = list.end();
    // Bank 30 lands before the first entry of bank 2. If the bank it looks for has no entries,
    // find_if answers end() and the new entries are appended.
    if (bank > 27) {
        const int m = bank == 54 ? 55 : bank == 55 ? 54 : bank;
        at = std::find_if(list.begin(), list.end(), [m](const gdl_BrowseEntry& e) { return e.bank == m - 28; });
    }
    list.insert(at, entries.begin(), entries.end());
}

gdl_ContentLists gdl_buildContentLists(const KZStrataContent& content)
{
    gdl_ContentLists lists;
    buildCategories(content, lists);
    loadFxPresets(content, lists);
    loadPhrases(content, lists);
    buildBrowseList(content, lists);
    return lists;
}

int gdl_PatchData::elementCount(const std::uint8_t* data, std::uint32_t size)
{
    if (!data || size <= kElementCountOffset)
        return 0;
    const int stored = data[kElementCountOffset];
    // Counts whole records only: 3680 bytes leave 2112 after the offset, room for 2, so a stored
    // count of 5 is cut to 2. Data that ends before the first record gives 0.
    const std::size_t room = size > kElementsOffset ? (size - kElementsOffset) / kElementRecordSize : 0;
    return std::min(stored, static_cast<int>(room));
}

const std::uint8_t* gdl_PatchData::element(const std::uint8_t* data, std::uint32_t size, int n)
{
    if (n < 0 || n >= elementCount(data, size))
        return nullptr;
    return data + kElementsOffset + kElementRecordSize * static_cast<std::size_t>(n);
}

float gdl_PatchData::elementValue(const std::uint8_t* record, int i)
{
    // Value 255 is the last 4 bytes of a 1056-byte record: 32 + 4 * 255 = 1052. The record itself
    // must be held whole, as element() ensures.
    if (!record || i < 0 || i > 255)
        return 0.0f;
    float v;
    // Copied bytewise because the record may not be aligned for a float.
    std::memcpy(&v, record + kElementValuesOffset + 4 * static_cast<std::size_t>(i), sizeof v);
    return v;
}

void gdl_PatchData::elementName(const std::uint8_t* record, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    std::size_t n = 0;
    if (record) {
        // Stops at a zero byte, after 32 characters, or with one byte left for the terminator. A
        // null record gives an empty string.
        while (n < kElementNameSize && n + 1 < size && record[n] != 0)
            ++n;
        std::memcpy(out, record, n);
    }
    out[n] = 0;
}
