#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class KZStrataContent;

// Item data as KZStrataBank::loadItem hands it out (freed with std::free).
struct gdl_FreeData {
    void operator()(std::uint8_t* data) const { std::free(data); }
};
using gdl_ItemData = std::unique_ptr<std::uint8_t, gdl_FreeData>;

struct gdl_LoadedItem {
    gdl_ItemData data;
    std::uint32_t size = 0;
};

// One patch of the content's browse list.
struct gdl_BrowseEntry {
    int bank;
    int item;
    bool operator==(const gdl_BrowseEntry& other) const { return bank == other.bank && item == other.item; }
};

// The name lists the editor and the host show, built once the content
// archive is open, and the content items the root DSP keeps from it.
struct gdl_ContentLists {
    // Reserved content positions.
    static constexpr int kFxPresetBank = 127;
    static constexpr int kFxPresetItem = 127;
    static constexpr int kPhraseCount = 27;
    static constexpr int kLastBrowseBank = 126;
    static constexpr int kLastBrowseItem = 126;

    // Patch bank names, '|'-separated, entry b naming bank b (empty entries
    // for the numbers between that have no named bank); empty: no bank.
    std::string categories;
    // One brace-enclosed, '|'-separated group of patch names per category
    // entry, in the same order.
    std::string partList;
    // Element names of the effect preset patch, '|'-separated; empty: none.
    std::string fxPresets;
    // Up to 27 phrase names and a final " " entry; empty: no phrases.
    std::string arpModes;
    // Patch bank 127, item 127 (the effect presets), or no data.
    gdl_LoadedItem fxPresetPatch;
    // Phrase bank 0, items 0-26 (no data for items that have none).
    gdl_LoadedItem phrases[kPhraseCount];
    // Every named patch of banks 0-126 in browse order.
    std::vector<gdl_BrowseEntry> browse;
};

// Reads the lists from the content; user-interface thread (items are loaded
// from the archive).
gdl_ContentLists gdl_buildContentLists(const KZStrataContent& content);

// The browse list's bank order: banks 0-27 in turn; a higher bank b goes
// before the first entry of bank m(b) - 28 (with 54 and 55 swapped), so 28
// comes before 0 and 55 before 26.
void gdl_insertBrowseBank(std::vector<gdl_BrowseEntry>& list, int bank, const std::vector<gdl_BrowseEntry>& entries);

// Patch data places the root DSP reads.
struct gdl_PatchData {
    static constexpr std::size_t kElementCountOffset = 20;
    static constexpr std::size_t kElementsOffset = 1568;
    static constexpr std::size_t kElementRecordSize = 1056;
    static constexpr std::size_t kElementNameSize = 32;
    static constexpr std::size_t kElementValuesOffset = 32;

    // The element records of the patch that the data holds whole.
    static int elementCount(const std::uint8_t* data, std::uint32_t size);
    // Element n's record, or null when it is not held whole.
    static const std::uint8_t* element(const std::uint8_t* data, std::uint32_t size, int n);
    // Value i (0-255) of an element record.
    static float elementValue(const std::uint8_t* record, int i);
    // The element's name, terminated, cut to fit.
    static void elementName(const std::uint8_t* record, char* out, std::size_t size);
};
