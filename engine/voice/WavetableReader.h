#pragma once

#include "engine/util/KZStrataLaws.h"

#include <cstdint>
#include <cstring>

// Reads a wavetable item: signed 16-bit values from byte 8, 64 waves per mip
// level, level L holding (256 >> L) values per cycle and one guard value,
// each level directly after the one before. The phase runs 2^23 per cycle;
// level and wave are chosen again only at cycle boundaries, so a wave never
// changes inside a cycle.
struct KZStrataWavetableReader {
    static constexpr std::int32_t kCycle = 1 << 23;
    static constexpr std::int32_t kMaxIncrement = 0x400000;
    static constexpr int kWaves = 64;
    // An increment of at most 2^22 chooses one of levels 0 to 7.
    static constexpr int kLevels = 8;

    const std::uint8_t* values = nullptr; // level 0, wave 0
    const std::uint8_t* wave = nullptr; // the current wave
    int levels = 0; // complete levels in the item, at most kLevels; 0 reads silence
    std::int32_t phase = kCycle; // the first sample chooses level and wave
    std::int32_t increment = 0;
    int level = 0;
    int mask = 0; // XOR-ed into every value read (the "aliasing" setting)
};

namespace strata {

constexpr int wavetableCycle(int level)
{
    return 256 >> level;
}

// Values before level L: 64 waves of each level below, guard value included.
constexpr int wavetableLevelOffset(int level)
{
    int offset = 0;
    for (int l = 0; l < level; ++l)
        offset += KZStrataWavetableReader::kWaves * (wavetableCycle(l) + 1);
    return offset;
}

// What a reader without a usable item reads: one wave of zeros.
inline constexpr std::uint8_t kSilentWave[2 * (256 + 1)] = {};

// Points the reader at an item of size bytes (null: none); an item holds as
// many levels as fit completely, and one without any reads silence.
inline void openWavetable(KZStrataWavetableReader& r, const std::uint8_t* item, std::uint32_t size)
{
    constexpr std::uint32_t kFirstValue = 8;
    r.levels = 0;
    if (item && size > kFirstValue) {
        const std::uint32_t count = (size - kFirstValue) / 2;
        while (r.levels < KZStrataWavetableReader::kLevels &&
            static_cast<std::uint32_t>(wavetableLevelOffset(r.levels + 1)) <= count)
            ++r.levels;
    }
    r.values = r.levels > 0 ? item + kFirstValue : kSilentWave;
    r.wave = r.values;
    r.phase = KZStrataWavetableReader::kCycle;
    r.level = 0;
}

// Level and wave for the current increment and a wave position (0..1): the
// lowest level that steps at most two values per sample, so that its
// harmonics stay below half the rate.
inline void chooseWave(KZStrataWavetableReader& r, float position)
{
    int level = 0;
    while (level + 1 < r.levels && (r.increment >> level) > 65535)
        ++level;
    r.level = level;
    if (r.levels == 0)
        return;
    int w = truncate(position * static_cast<float>(KZStrataWavetableReader::kWaves));
    w = w < 0 ? 0 : w >= KZStrataWavetableReader::kWaves ? KZStrataWavetableReader::kWaves - 1 : w;
    r.wave = r.values + 2 * static_cast<std::size_t>(wavetableLevelOffset(level) + w * (wavetableCycle(level) + 1));
}

inline int wavetableValue(const std::uint8_t* wave, int k)
{
    std::int16_t v;
    std::memcpy(&v, wave + 2 * k, sizeof v);
    return v;
}

// The value at the phase, linearly interpolated. A phase below 0 (a sync
// restart lands there) reads the end of the cycle: the value index wraps
// within the cycle by a mask, which keeps it in range for any sign.
inline float readWave(const KZStrataWavetableReader& r)
{
    const std::int32_t i = r.phase >> r.level;
    const int k = (i >> 15) & (wavetableCycle(r.level) - 1);
    const int f = i & 0x7FFF;
    const int a = wavetableValue(r.wave, k) ^ r.mask;
    const int b = wavetableValue(r.wave, k + 1) ^ r.mask;
    constexpr float kScale = 1.0f / 32768.0f;
    return (static_cast<float>(a) + static_cast<float>(b - a) * static_cast<float>(f) * kScale) * kScale;
}

// One sample: the boundary the last step reached (choosing level and wave),
// the value, then the step.
inline float stepWave(KZStrataWavetableReader& r, float position)
{
    if (r.phase >= KZStrataWavetableReader::kCycle) {
        r.phase -= KZStrataWavetableReader::kCycle;
        chooseWave(r, position);
    }
    const float value = readWave(r);
    r.phase += r.increment;
    return value;
}

// trunc(x) held to 0 .. 2^22, the table's largest increment.
inline std::int32_t wavetableIncrement(float x)
{
    if (!(x > 0.0f))
        return 0;
    return x < static_cast<float>(KZStrataWavetableReader::kMaxIncrement) ? static_cast<std::int32_t>(x)
                                                                          : KZStrataWavetableReader::kMaxIncrement;
}

} // namespace strata
