#pragma once

#include <atomic>
#include <cstdint>

// Bank kinds, the type byte of each bank file.
enum KZStrataBankType : int {
    kStrataPatchBank = 1,
    kStrataSampleBank = 2,
    kStrataWavetableBank = 3,
    kStrataTuningBank = 4,
    kStrataDrawbarBank = 5,
    kStrataPhraseBank = 6,
    kStrataUserSampleBank = 7,
};

// Packed content reference: bits 24-31 bank type, 16-23 variant flag,
// 8-15 bank number, 0-7 item.
using KZStrataItemId = std::uint32_t;

constexpr KZStrataItemId makeStrataItemId(int type, int bank, int item, bool variant = false)
{
    return (static_cast<std::uint32_t>(type & 0xFF) << 24) | (variant ? 0x10000u : 0u) |
        (static_cast<std::uint32_t>(bank & 0xFF) << 8) | static_cast<std::uint32_t>(item & 0xFF);
}

// Where loaded item or sample data is published. The scheduler on the
// user-interface thread stores it; voices read it. A reader that took a use
// count (KZStrataContent::requestLoad) reads with the default sequentially
// consistent load: the scheduler then never frees data that reader can see.
using KZStrataDataSlot = std::atomic<std::uint8_t*>;

// One 64-byte record of a keymap item (little-endian in the file).
struct KZStrataZone {
    // Bits 24-31 high key, 16-23 high velocity, 8-15 low key, 0-7 low velocity.
    std::uint32_t range;
    // Bits 0-6 root key, bit 9 fixed pitch, bit 10 velocity replacement.
    std::uint32_t keyWord;
    // Index into the bank's sample table; 0 names no sample.
    std::uint32_t sample;
    std::uint32_t reserved12;
    std::uint32_t lengthLimit;
    std::uint32_t loopLength;
    float fineTune; // semitones
    float loopPitchStep; // semitones, added once at the first loop wrap
    float pan;
    float level;
    float velocityToLevel; // headed 16-bit samples with the range marker only
    float cutoffOffset; // units of ten octaves; same condition
    std::uint8_t reserved48[8];
    std::int8_t loopMode; // same condition
    std::uint8_t fixedTune;
    std::uint8_t reserved58[2];
    char marker[4]; // "uroq" in range-mode keymaps

    int highKey() const { return static_cast<int>(range >> 24); }
    int highVelocity() const { return static_cast<int>((range >> 16) & 0xFF); }
    int lowKey() const { return static_cast<int>((range >> 8) & 0xFF); }
    int lowVelocity() const { return static_cast<int>(range & 0xFF); }
    // The zone that ends every keymap.
    bool isFinal() const { return highKey() >= 127 && highVelocity() >= 127; }
};

static_assert(sizeof(KZStrataZone) == 64, "a zone record is 64 bytes");

constexpr char kStrataRangeMarker[4] = {'u', 'r', 'o', 'q'};
