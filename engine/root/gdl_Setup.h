#pragma once

#include <cstddef>
#include <cstdint>

// The instrument-level part of the saved state: the patch each part plays,
// the two effect presets, the parts' MIDI channels, the editor's place, the
// controller table and the global comment. Stored as it lies in memory,
// little-endian when this system writes it; 724 bytes.
struct gdl_Setup {
    static constexpr std::size_t kSize = 724;
    static constexpr std::int32_t kVersion = 204000000;
    // Version bounds of the restore (error state and fix-ups).
    static constexpr std::int32_t kVersion2 = 200000000; // older: one set of edits for all parts
    static constexpr std::int32_t kVersion201 = 201000000; // older: restores as "ok"
    static constexpr std::int32_t kVersion3 = 300000000; // this and newer are refused
    static constexpr std::int32_t kFirstVersion = 100000000;
    static constexpr std::int32_t kSlot7FixedVersion = 100000683;
    static constexpr int kSlotCount = 128;
    static constexpr std::int32_t kSlotDefault = -2;
    static constexpr std::size_t kCommentSize = 128;
    static constexpr std::size_t kCommentLength = 126;
    // Bytes 0 to here are 32-bit words (swapped in big-endian records).
    static constexpr std::size_t kWordBytes = 592;

    char magic[4];
    std::int32_t version;
    std::int32_t byteOrder; // 0; not 0 in a record written big-endian
    std::int32_t currentPage;
    std::int32_t partAndEditMode; // bits 0-3 current part, bits 4-7 edit mode
    struct Selection {
        std::int32_t bank;
        std::int32_t item;
    } parts[4];
    std::int32_t fxPreset[2];
    std::int32_t channel[4]; // 0 = MIDI channel 1
    std::int32_t reserved1;
    // Slot c: the parameter row of controller c; -2 takes the default, any
    // other negative value means none.
    std::int32_t controllerSlots[kSlotCount];
    std::int32_t reserved2;
    char comment[kCommentSize];

    // Defaults: magic, version, the parts' patches, presets and the default
    // controller slots.
    void init();
    // Every slot that holds -2 and has a default takes it.
    static void fillDefaultAssignments(std::int32_t* slots);
    // The default row of controller c, or -2 when it has none.
    static std::int32_t defaultSlot(int controller);

    int currentPart() const { return partAndEditMode & 15; }
    int editMode() const { return (partAndEditMode >> 4) & 15; }
    void setCurrentPart(int n) { partAndEditMode = (partAndEditMode & ~15) | (n & 15); }
    void setEditMode(int n) { partAndEditMode = (partAndEditMode & ~0xF0) | ((n & 15) << 4); }
    // Stores the text cut to kCommentLength characters, terminated.
    void setComment(const char* text, std::size_t size);

    // How a record of that version restores: the Error State row's value
    // (0 "ok", 0.5 "v2.x patch loaded", 1 "v3.x patch load failed": refused).
    static float errorStateFor(std::int32_t version);
    static bool refused(std::int32_t version) { return version >= kVersion3; }

    // Reads a record out of a block of size bytes into out: little-endian,
    // the comment terminated. A block shorter than the record is refused
    // (false, out untouched): its fields would be guesses. A big-endian
    // record has its words swapped; its comment is taken as it stands.
    static bool read(const void* data, std::size_t size, gdl_Setup& out);

    // Version fix-ups of a restored record's controller slots: slot 7 of the
    // early 1.x records goes back to its default, and a table that does not
    // hold the last default (controller 97) gets the defaults it lacks.
    void fixUpSlots(std::int32_t recordVersion);
};

static_assert(sizeof(gdl_Setup) == gdl_Setup::kSize, "the setup record is 724 bytes");
static_assert(offsetof(gdl_Setup, parts) == 20, "setup record layout");
static_assert(offsetof(gdl_Setup, fxPreset) == 52, "setup record layout");
static_assert(offsetof(gdl_Setup, channel) == 60, "setup record layout");
static_assert(offsetof(gdl_Setup, controllerSlots) == 80, "setup record layout");
static_assert(offsetof(gdl_Setup, comment) == 596, "setup record layout");
