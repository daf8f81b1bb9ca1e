/*
 * Vets a loaded sample block according to its format byte. The two 16-bit formats pass untouched,
 * float data is repaired in place, and any other format is decoded as 8-bit delta and refused when
 * a value leaves the limit. A repair does not make a block unplayable, and a refusal changes no
 * data.
 */
#include "engine/content/KZStrataSampleCheck.h"

#include "engine/content/KZStrataBytes.h"
#include "engine/content/KZStrataSampleFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace strata;

std::uint32_t repairFloats(std::uint8_t* data, std::uint32_t count)
{
    std::uint32_t repaired = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        float v;
        std::memcpy(&v, data + 4 * std::size_t(i), sizeof v);
        // Infinities become 0 like NaN instead of being held to the limit; 1.5 becomes 1.0 and
        // counts as one repair.
        const float held = std::isfinite(v) ? std::clamp(v, -kStrataFloatSampleLimit, kStrataFloatSampleLimit) : 0.0f;
        if (held != v) { // also for NaN
            std::memcpy(data + 4 * std::size_t(i), &held, sizeof held);
            ++repaired;
        }
    }
    return repaired;
}

bool withinLevel(float v)
{
    return std::fabs(v) <= kStrataDeltaSampleLimit;
}

// The states a loop wrap or a start point loads, and every value the
// decoder reaches from the header's shifts, as the voice decodes them.
bool deltasWithinLevel(const std::uint8_t* block, std::uint32_t size)
{
    const int channels = block[12] == 2 ? 2 : 1;
    // The delta bytes start at 16 + 4 * 64 = 272 for one channel and at 528 for two.
    const std::uint32_t first = kSampleHeaderSize + 4 * kDeltaTableEntries * static_cast<std::uint32_t>(channels);
    if (size < first)
        return true; // never played
    for (int entry = 0; entry < kDeltaTableEntries * channels; ++entry) {
        int shift = 0;
        float value = 0.0f;
        loadDeltaState(readU32(block + kSampleHeaderSize + 4 * entry), shift, value);
        if (!withinLevel(value))
            return false;
    }
    // Summed in 64 bits, since two 32-bit header words could wrap to a small count and leave data
    // unchecked. The count is then cut to the bytes present: a mono block of 1000 bytes has at
    // most 728 frames.
    const std::uint64_t stored = std::uint64_t(readU32(block + 4)) + readU32(block + 8);
    const std::uint64_t frames = std::min<std::uint64_t>(stored, (size - first) / static_cast<std::uint32_t>(channels));
    for (int c = 0; c < channels; ++c) {
        int shift = std::min<int>(block[14 + c], kMaxDeltaShift);
        float value = 0.0f;
        // Stereo bytes alternate, so each channel walks every second byte with its own shift and
        // running sum.
        const std::uint8_t* p = block + first + c;
        for (std::uint64_t k = 0; k < frames; ++k, p += channels) {
            value += decodeDelta(*p, shift);
            if (!withinLevel(value))
                return false;
        }
    }
    return true;
}

} // namespace

KZStrataSampleCheck strataCheckSampleBlock(std::uint8_t* block, std::uint32_t size)
{
    KZStrataSampleCheck check;
    if (!block || size < static_cast<std::uint32_t>(kSampleHeaderSize))
        return check;
    switch (block[13]) {
    case kSampleFormatPcm16:
    case kSampleFormatHeaded16:
        break;
    case kSampleFormatFloat:
        check.repaired = repairFloats(block + kSampleHeaderSize, (size - kSampleHeaderSize) / 4);
        break;
    default:
        check.playable = deltasWithinLevel(block, size);
        break;
    }
    return check;
}
