/*
 * Turns plain descriptions of keymaps, samples, wavetables, tunings, drawbar tables and phrases
 * into little-endian item blocks. The builders append fields to a ByteWriter in layout order and
 * return its bytes, so a field's offset follows from the sizes written before it, and adding or
 * dropping one shifts those behind it. The 8-bit delta coder differs from the other sample
 * formats: it runs the decoder's own step while encoding, so that its state table and decodeDelta8
 * arrive at the same values. Nothing is kept between calls.
 */
#include "tools/common/ContentItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ormel2test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A signed 16-bit value as its two's-complement word, clamped to full scale.
std::uint16_t pcmWord(double v)
{
    // Clamping comes before rounding so that the result fits 16 bits. The limits are symmetric, so
    // -32768 is not produced; -1.4 becomes -1, the word 0xFFFF.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0))));
}

// The high key takes the top byte, so the word orders zones by high key, then high velocity, then
// low key, then low velocity. Keys 60 to 127 at velocities 0 to 127 give 0x7F7F3C00.
std::uint32_t zoneRange(const Zone& z)
{
    auto byte = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return byte(z.highKey) << 24 | byte(z.highVelocity) << 16 | byte(z.lowKey) << 8 | byte(z.lowVelocity);
}

// One record of 64 bytes; the last four hold either the marker or zeros, so both keymap modes
// share one record size.
void writeZone(ByteWriter& out, const Zone& z, bool marker)
{
    // The mask keeps the root key out of the flag bits: key 60 with fixed pitch gives 0x23C.
    const std::uint32_t keyWord = static_cast<std::uint32_t>(z.rootKey & 0x7F) | (z.fixedPitch ? 1u << 9 : 0u) |
        (z.velocityReplacement ? 1u << 10 : 0u);
    out.u32(zoneRange(z))
        .u32(keyWord)
        .u32(z.sample)
        .u32(0)
        .u32(z.lengthLimit)
        .u32(z.loopLength)
        .f32(z.fineTune)
        .f32(z.loopPitchStep)
        .f32(z.pan)
        .f32(z.level)
        .f32(z.velocityToLevel)
        .f32(z.cutoffOffset)
        .zeros(8)
        .u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(z.loopMode)))
        .u8(z.fixedTune ? 1 : 0)
        .zeros(2);
    if (marker)
        out.raw("uroq", 4);
    else
        out.zeros(4);
}

// Sixteen bytes: three words whose meaning depends on the format, then the channel count at 12,
// the format at 13 and a starting shift per channel at 14 and 15, where decodeDelta8 picks them
// up.
Bytes sampleHeader(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, int channels, int format,
    std::uint8_t shift1 = 0, std::uint8_t shift2 = 0)
{
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("samples have one or two channels");
    ByteWriter out;
    out.u32(w0)
        .u32(w1)
        .u32(w2)
        .u8(static_cast<std::uint8_t>(channels))
        .u8(static_cast<std::uint8_t>(format))
        .u8(shift1)
        .u8(shift2);
    return out.take();
}

// Decoder state words: shift in the top byte, value * 2^21 + 2^21 below.
std::uint32_t deltaState(std::int64_t valueUnits, int shift)
{
    // The bias keeps negative values out of the shift byte: -1.0 becomes 0, silence 0x200000. A
    // value below -1.0 would borrow from that byte, so it throws.
    const std::int64_t field = valueUnits + 0x200000;
    if (field < 0 || field > 0xFFFFFF)
        throw std::out_of_range("delta decoder value outside the state word");
    return static_cast<std::uint32_t>(shift) << 24 | static_cast<std::uint32_t>(field);
}

// Upper bound for the encoder: at this shift encodeDelta no longer picks the bytes that raise it.
constexpr int kDeltaMaxShift = 20;
constexpr double kDeltaUnit = 1.0 / (1 << 21);

// One delta byte: its difference in units of 2^-21 and the shift after it.
struct DeltaStep {
    std::uint8_t byte;
    std::int64_t units;
    int shiftAfter;
};

// The top bit selects a raise: bytes from 128 first increment the shift and are scaled by the new
// one. Lower bytes use the current shift, and small ones (32 to 95, a difference of -32 to 31
// steps) lower it afterwards. At shift 12, byte 72 means 8 * 4096 units and leaves shift 11; byte
// 200 means 8 * 8192 units and leaves shift 13.
DeltaStep decodeDeltaByte(std::uint8_t b, int shift)
{
    int v;
    if (b >= 128) {
        ++shift;
        v = b - 192;
    } else {
        v = b - 64;
    }
    // Multiplied instead of shifted because v may be negative.
    const std::int64_t units = std::int64_t(v) * (std::int64_t(1) << shift);
    if (b < 128 && b >= 32 && b <= 95 && shift > 0)
        --shift;
    return DeltaStep{b, units, shift};
}

// Picks the byte whose difference comes closest to the wanted one and returns its decoded effect,
// so that the caller tracks exactly what a decoder will hold. At shift 12 the reach is about
// 0.124; an error of 0.2 exceeds it, so the byte is 51 + 192 = 243 at shift 13, which adds about
// 0.1992.
DeltaStep encodeDelta(double error, int shift)
{
    auto pick = [error](int s) {
        return static_cast<int>(std::clamp(std::lround(error / (kDeltaUnit * double(1 << s))), -64L, 63L));
    };
    const double reach = 63.5 * kDeltaUnit * double(1 << shift);
    if (std::fabs(error) <= reach || shift >= kDeltaMaxShift)
        return decodeDeltaByte(static_cast<std::uint8_t>(pick(shift) + 64), shift);
    // An error beyond even the doubled step is clamped here; the remainder shows up in the next
    // frame's error.
    return decodeDeltaByte(static_cast<std::uint8_t>(pick(shift + 1) + 192), shift);
}

} // namespace

Bytes keymapItem(std::vector<Zone> zones, KeymapMode mode)
{
    if (zones.empty())
        throw std::invalid_argument("a keymap needs at least one zone");
    const bool range = mode == KeymapMode::Range;
    if (range) {
        const Zone& last = zones.back();
        // The default zone covers keys and velocities 0 to 127, so it catches whatever the zones
        // before it leave open. Sample 0 is the all-zero record that BankWriter puts ahead of the
        // real samples.
        if (last.highKey < 127 || last.highVelocity < 127) {
            Zone final;
            final.sample = 0;
            zones.push_back(final);
        }
    } else {
        // Compared as signed numbers, so a high key above 127 sorts to the front. Zones with equal
        // range words keep the caller's order.
        std::stable_sort(zones.begin(), zones.end(), [](const Zone& a, const Zone& b) {
            return static_cast<std::int32_t>(zoneRange(a)) < static_cast<std::int32_t>(zoneRange(b));
        });
        // Checked after sorting, when the zone with the greatest range word is last.
        if (zones.back().highKey < 127 || zones.back().highVelocity < 127)
            throw std::invalid_argument("a sorted keymap ends with a zone that reaches key and velocity 127");
    }
    ByteWriter out;
    for (const Zone& zone : zones)
        writeZone(out, zone, range);
    return out.take();
}

Bytes sample16Item(const std::vector<std::int16_t>& frames, int channels, std::uint32_t rate)
{
    ByteWriter out;
    // The header counts frames, not values: 200 stereo values are 100 frames.
    out.raw(sampleHeader(0, static_cast<std::uint32_t>(frames.size() / channels), rate, channels, 2));
    for (std::int16_t s : frames)
        out.u16(static_cast<std::uint16_t>(s));
    return out.take();
}

Bytes sampleFloatItem(const std::vector<float>& frames, int channels, std::uint32_t rate)
{
    ByteWriter out;
    out.raw(sampleHeader(0, static_cast<std::uint32_t>(frames.size() / channels), rate, channels, 4));
    for (float s : frames)
        out.f32(s);
    return out.take();
}

Bytes sampleDelta8Item(const std::vector<float>& frames, int channels, std::uint32_t rate, std::uint32_t loopStart,
    std::uint32_t zoneLength, int initialShift)
{
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("samples have one or two channels");
    const std::uint32_t count = static_cast<std::uint32_t>(frames.size() / channels);
    // Both header words must not go negative. At rate 44100, 30000 frames give w1 = 14100 and w2 =
    // 15900: their sum is the frame count again, and w2 + 2 * w1 is the rate. The product is taken
    // in 64 bits so that it cannot wrap.
    if (count == 0 || std::uint64_t(count) * 2 < rate || count > rate)
        throw std::invalid_argument("8-bit delta samples hold rate / 2 to rate frames");
    if (loopStart != kNoLoop && loopStart >= count)
        throw std::invalid_argument("the loop starts past the end");
    initialShift = std::clamp(initialShift, 0, kDeltaMaxShift);
    if (zoneLength == 0)
        zoneLength = count;

    // Per channel: the bytes and the state before each byte.
    std::vector<std::vector<std::uint8_t>> bytes(channels);
    std::vector<std::vector<std::uint32_t>> states(channels);
    for (int c = 0; c < channels; ++c) {
        // The decoder starts from 0 whatever the first frame holds; the first byte already aims at
        // frame 1.
        std::int64_t value = 0;
        int shift = initialShift;
        for (std::uint32_t k = 0; k < count; ++k) {
            states[c].push_back(deltaState(value, shift));
            // Byte k leads from frame k to frame k + 1; the last one leads to
            // the loop start, or holds the last frame.
            std::uint32_t next = k + 1 < count ? k + 1 : (loopStart != kNoLoop ? loopStart : k);
            // Kept inside full scale so that rounding never leaves the state word's range.
            const double target = std::clamp<double>(frames[std::size_t(next) * channels + c], -0.99, 0.99);
            // The error is measured from the decoded value, not from the previous input frame, so
            // rounding and clamped steps are made up by later bytes instead of adding up.
            const DeltaStep step = encodeDelta(target - double(value) * kDeltaUnit, shift);
            bytes[c].push_back(step.byte);
            value += step.units;
            shift = step.shiftAfter;
        }
        // The loop-start state is loaded before the last byte's difference is
        // added: take that difference out again.
        if (loopStart != kNoLoop) {
            // With a loop-start value of 1000 units and a last difference of 300, the state stored
            // is 700, and adding the last byte lands on 1000 again. The shift stays that of the
            // loop start. The extra state goes to index count, behind the per-frame ones.
            const std::uint32_t state = states[c][loopStart];
            const std::int64_t loopValue = std::int64_t(state & 0xFFFFFF) - 0x200000;
            const int lastShift = static_cast<int>(states[c][count - 1] >> 24);
            const std::int64_t last = decodeDeltaByte(bytes[c][count - 1], lastShift).units;
            states[c].push_back(deltaState(loopValue - last, static_cast<int>(state >> 24)));
        }
    }

    ByteWriter out;
    out.raw(sampleHeader(0x40404040u, rate - count, 2 * count - rate, channels, 1,
        static_cast<std::uint8_t>(initialShift), static_cast<std::uint8_t>(initialShift)));
    // 64 states per channel make the 256 * channels bytes that decodeDelta8 skips. Start points
    // are spaced by squares, denser near the beginning: with a zone length of 40000, s = 32 refers
    // to frame 10000. The index is capped because a zone length may exceed the frame count.
    for (int s = 0; s < 64; ++s) {
        for (int c = 0; c < channels; ++c) {
            std::uint32_t state;
            if (s == 0)
                state = loopStart != kNoLoop ? states[c][count] : states[c][0];
            else
                state = states[c][std::min<std::uint64_t>((std::uint64_t(zoneLength) * s * s) >> 12, count - 1)];
            out.u32(state);
        }
    }
    for (std::uint32_t k = 0; k < count; ++k)
        for (int c = 0; c < channels; ++c)
            out.u8(bytes[c][k]);
    return out.take();
}

std::vector<float> decodeDelta8(const Bytes& block)
{
    if (block.size() < 16)
        return {};
    const auto* p = reinterpret_cast<const std::uint8_t*>(block.data());
    const int channels = p[12];
    // w1 + w2, the frame count that sampleDelta8Item split between the two words.
    const std::uint32_t count = getU32(block, 4) + getU32(block, 8);
    const std::size_t data = 16 + 256 * std::size_t(channels);
    // A block too short for its own header's frame count yields an empty result, as does a channel
    // count other than 1 or 2.
    if (channels < 1 || channels > 2 || data + std::size_t(count) * channels > block.size())
        return {};
    std::vector<float> out((std::size_t(count) + 1) * channels);
    for (int c = 0; c < channels; ++c) {
        std::int64_t value = 0;
        int shift = p[14 + c];
        for (std::uint32_t k = 0; k < count; ++k) {
            // Stored before the byte is applied, so frame k is the value that the encoder's state
            // k describes.
            out[std::size_t(k) * channels + c] = static_cast<float>(double(value) * kDeltaUnit);
            const DeltaStep step = decodeDeltaByte(p[data + std::size_t(k) * channels + c], shift);
            value += step.units;
            shift = step.shiftAfter;
        }
        out[std::size_t(count) * channels + c] = static_cast<float>(double(value) * kDeltaUnit);
    }
    return out;
}

Bytes sampleHeaded16Item(const std::vector<std::int16_t>& frames, std::uint32_t loopEnd, std::uint16_t loopFraction,
    std::uint16_t loopMode, std::uint32_t start)
{
    if (loopEnd == 0)
        throw std::invalid_argument("a headed sample's first word (its loop end) is not 0");
    ByteWriter out;
    // The named fields take 14 bytes and leave channels and format at 12 and 13, as in
    // sampleHeader; zeros fill up to byte 64.
    out.u32(loopEnd).u16(loopFraction).u16(loopMode).u32(start).u8(1).u8(5).zeros(64 - 14);
    for (std::int16_t s : frames)
        out.u16(static_cast<std::uint16_t>(s));
    return out.take();
}

std::vector<std::int16_t> toPcm16(const std::vector<float>& samples)
{
    std::vector<std::int16_t> out;
    out.reserve(samples.size());
    for (float s : samples)
        out.push_back(static_cast<std::int16_t>(pcmWord(32767.0 * s)));
    return out;
}

// Halves the cycle and keeps one guard value: 257, 129, 65, 33, 17, 9, 5, 3, then 2 from level 8
// on.
int wavetableLevelSize(int level)
{
    int size = 257;
    for (int l = 0; l < level; ++l)
        size = (size >> 1) + 1;
    return size;
}

std::size_t wavetableLevelStart(int level)
{
    std::size_t start = 0;
    // Level 1 starts at 64 * 257 = 16448. The item's eight leading bytes are not counted.
    for (int l = 0; l < level; ++l)
        start += std::size_t(kWavetableWaves) * wavetableLevelSize(l);
    return start;
}

Bytes wavetableItem(const std::function<double(int wave, int harmonic)>& amplitude, int levels)
{
    auto value = [&amplitude](int wave, int harmonics, int cycle, int i) {
        double sum = 0;
        for (int h = 1; h <= harmonics; ++h)
            sum += amplitude(wave, h) * std::sin(2 * kPi * h * i / cycle);
        return sum;
    };
    // Each wave is scaled by its own level-0 peak, so that morphing through
    // the table keeps the loudness.
    double scale[kWavetableWaves];
    for (int w = 0; w < kWavetableWaves; ++w) {
        double peak = 0;
        // The same 64 harmonics and 256 points as level 0. The other levels reuse this scale, so a
        // wave keeps its loudness when the level changes; a wave without output gets 0 instead of
        // a division by zero.
        for (int i = 0; i < 256; ++i)
            peak = std::max(peak, std::fabs(value(w, 64, 256, i)));
        scale[w] = peak > 0 ? 0.9 * 32767.0 / peak : 0.0;
    }
    ByteWriter out;
    out.zeros(8);
    for (int level = 0; level < levels; ++level) {
        const int size = wavetableLevelSize(level);
        const int cycle = size - 1;
        const int harmonics = cycle / 4;
        for (int w = 0; w < kWavetableWaves; ++w)
            for (int i = 0; i < size; ++i) {
                // The modulo makes the guard value repeat the first one. Cycles shorter than 4
                // values have no harmonic left and are written as zeros.
                const double v = harmonics > 0 ? value(w, harmonics, cycle, i % cycle) * scale[w] : 0.0;
                out.u16(pcmWord(v));
            }
    }
    return out.take();
}

Bytes tuningItem(const std::vector<float>& cents)
{
    ByteWriter out;
    out.i32(static_cast<std::int32_t>(cents.size()));
    for (float c : cents)
        out.f32(c);
    return out.take();
}

Bytes drawbarItem(double tableRate)
{
    constexpr double kAmplitude = 16000.0;
    constexpr int kMostPeriods = 4;
    ByteWriter table;
    std::uint32_t starts[12];
    std::uint32_t lengths[12];
    for (int pc = 0; pc < 12; ++pc) {
        const double frequency = 440.0 * std::pow(2.0, (24 + pc - 69) / 12.0);
        // The whole number of frames closest to a whole number of periods.
        int periods = 1;
        double error = 1e9;
        // The logarithm of the length ratio is the pitch error. The small margin lets the shortest
        // cycle win a tie: C at 88200 Hz needs 2696.984 frames, and two to four periods round with
        // the same relative error, so one period in 2697 frames is kept.
        for (int m = 1; m <= kMostPeriods; ++m) {
            const double exact = m * tableRate / frequency;
            const double e = std::fabs(std::log(std::round(exact) / exact));
            if (e < error - 1e-12) {
                error = e;
                periods = m;
            }
        }
        const auto frames = static_cast<std::uint32_t>(std::lround(periods * tableRate / frequency));
        // Counted in 16-bit values, with the 112 bytes ahead of the table included: the first
        // cycle starts at 56, the second at 56 + 8 * (2697 + 3) = 21656 at the default rate. The
        // length leaves out the guard frames.
        starts[pc] = static_cast<std::uint32_t>(kDrawbarTableStart / 2 + table.size() / 2);
        lengths[pc] = 8 * frames;
        for (std::uint32_t n = 0; n < frames + kDrawbarGuardFrames; ++n)
            for (int j = 0; j < 8; ++j) {
                // Each j doubles the frequency, and a whole number of periods times a power of two
                // still closes at the cycle's end. The modulo makes the guard frames repeat the
                // first ones.
                const double phase = 2 * kPi * periods * double(1 << j) * double(n % frames) / frames;
                table.u16(pcmWord(kAmplitude * std::sin(phase)));
            }
    }
    ByteWriter out;
    out.zeros(4).f32(static_cast<float>(std::log(tableRate / 44100.0))).zeros(8);
    for (std::uint32_t s : starts)
        out.u32(s);
    for (std::uint32_t l : lengths)
        out.u32(l);
    out.raw(table.bytes());
    return out.take();
}

Bytes phraseRecord(float length, const std::vector<PhraseEvent>& events)
{
    ByteWriter out;
    out.f32(length).i32(static_cast<std::int32_t>(events.size()));
    for (const PhraseEvent& e : events)
        out.f64(e.start).f64(e.duration).u8(e.status).u8(e.data1).u8(e.data2).u8(e.flag).zeros(4);
    return out.take();
}

Bytes userBlock(const UserBlock& block)
{
    ByteWriter out;
    // The zero runs are written as differences of offsets: knobs at 44, arpeggiator at 92, steps
    // at 172, phrase at 496. The values are written even when their flag is clear, so the offsets
    // do not depend on the flags.
    out.zeros(4).zeros(36);
    out.u32((block.hasKnobs ? 1u : 0u) | (block.hasArpeggiator ? 2u : 0u));
    for (float v : block.knobs)
        out.f32(v);
    out.zeros(92 - 68);
    for (float v : block.arpeggiator)
        out.f32(v);
    out.zeros(172 - 160);
    for (float v : block.steps)
        out.f32(v);
    out.zeros(496 - 492);
    // The phrase's count word at 500 is read even without a phrase.
    if (block.phrase.size() >= 8)
        out.raw(block.phrase);
    else
        out.zeros(8);
    Bytes bytes = out.take();
    // The first word is the block's total size, known only now; without a phrase it is 504.
    putU32(bytes, 0, static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

Bytes phraseItem(float length, const std::vector<PhraseEvent>& events)
{
    UserBlock block;
    block.phrase = phraseRecord(length, events);
    return userBlock(block);
}

} // namespace ormel2test
