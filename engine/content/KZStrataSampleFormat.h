#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// Sample blocks as stored: a 16-byte header (word 1 and word 2 at bytes 4
// and 8, the channel count at 12, the format at 13, the 8-bit delta shifts
// at 14 and 15), then the data; the headed format keeps its own 64-byte
// header. Any format byte but these three is 8-bit delta, whose data
// follows a table of 64 decoder states per channel.
namespace strata {

constexpr int kSampleFormatPcm16 = 2;
constexpr int kSampleFormatFloat = 4;
constexpr int kSampleFormatHeaded16 = 5;
constexpr int kSampleHeaderSize = 16;
constexpr int kHeadedSampleHeaderSize = 64;
constexpr int kDeltaTableEntries = 64;
// An 8-bit delta shift above this only comes from damaged data; holding it
// keeps the decoded steps finite.
constexpr int kMaxDeltaShift = 24;

// 2^(shift - 21) from the bit pattern of a float.
inline float deltaScale(int shift)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(shift + 127 - 21) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return scale;
}

// Loads a decoder-state word: the shift in the top byte, the value in the
// low 24 bits as value * 2^21 + 2^21.
inline void loadDeltaState(std::uint32_t word, int& shift, float& value)
{
    shift = std::min(static_cast<int>(word >> 24), kMaxDeltaShift);
    value = static_cast<float>(static_cast<int>(word & 0xFFFFFFu) - 0x200000) * deltaScale(0);
}

// One byte of the adaptive delta code: a 7-bit signed difference scaled by a
// power of two that grows after every byte with the top bit set and shrinks
// after every small difference.
inline float decodeDelta(int b, int& shift)
{
    const int high = b >> 7;
    shift = std::min(shift + high, kMaxDeltaShift);
    const int v = b - 64 - 128 * high;
    const float delta = static_cast<float>(v) * deltaScale(shift);
    shift -= static_cast<int>(static_cast<unsigned>(b - 32) < 64u) & static_cast<int>(shift > 0);
    return delta;
}

} // namespace strata
