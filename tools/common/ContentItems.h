#pragma once

#include "tools/common/ContentWriter.h"

#include <cstdint>
#include <functional>
#include <vector>

// Item and sample data in the formats the engine's elements and voices read.
namespace ormel2test {

// ---- Keymaps (items of sample and user-sample banks) ----

struct Zone {
    int lowKey = 0;
    int highKey = 127;
    int lowVelocity = 0;
    int highVelocity = 127;
    int rootKey = 60;
    bool fixedPitch = false; // key word bit 9
    bool velocityReplacement = false; // key word bit 10
    std::uint32_t sample = 1; // index into the bank's sample table
    std::uint32_t lengthLimit = 0xFFFFFFFFu;
    std::uint32_t loopLength = 0; // frames; 0: no loop
    float fineTune = 0.0f; // semitones
    float loopPitchStep = 0.0f;
    float pan = 0.0f;
    float level = 1.0f;
    // Read only for headed 16-bit samples in range-mode keymaps.
    float velocityToLevel = 0.0f;
    float cutoffOffset = 0.0f;
    int loopMode = 0;
    bool fixedTune = false;
};

enum class KeymapMode {
    // Zones sorted by their range word; the last must reach key and velocity 127.
    Sorted,
    // Every zone carries the "uroq" marker; the first zone that covers key and
    // velocity plays, and layered zones follow one another.
    Range,
};

// Sorted mode sorts the zones itself and refuses a set without a final
// 127/127 zone; range mode keeps the given order and appends a silent final
// zone when the last one does not reach 127/127.
Bytes keymapItem(std::vector<Zone> zones, KeymapMode mode = KeymapMode::Sorted);

// ---- Samples (entries of the sample table) ----

// 16-bit PCM, interleaved when stereo.
Bytes sample16Item(const std::vector<std::int16_t>& frames, int channels, std::uint32_t rate);
// 32-bit float, interleaved when stereo.
Bytes sampleFloatItem(const std::vector<float>& frames, int channels, std::uint32_t rate);

constexpr std::uint32_t kNoLoop = 0xFFFFFFFFu;
// 8-bit adaptive delta coding of interleaved frames in -1..1. The block's two
// words hold w1 = rate - frames and w2 = 2 * frames - rate, so that the
// voice's end (w1 + w2) and rate (w2 + 2 * w1) come out right: the frame count
// must lie within rate / 2 .. rate. The decoder-state table holds, for start
// point s (1..63), the state before the delta byte of frame
// (zoneLength * s * s) >> 12, and for s = 0 the state at loopStart.
// zoneLength 0 means the frame count.
Bytes sampleDelta8Item(const std::vector<float>& frames, int channels, std::uint32_t rate,
    std::uint32_t loopStart = kNoLoop, std::uint32_t zoneLength = 0, int initialShift = 12);
// The decoder the voice runs over a block from sampleDelta8Item, for tests:
// every frame's value per channel (interleaved), starting from the header's
// shifts, and one frame more: where the last byte leads.
std::vector<float> decodeDelta8(const Bytes& block);

// Headed 16-bit (format 5), mono: loop end in frames at 0, loop-length
// fraction (1/65536 frame) at 4, loop mode at 6 (0 loops, 1 loops until
// note-off, 2 never), start position at 8, samples from byte 64. These header
// words lie where the other formats keep their length and rate.
Bytes sampleHeaded16Item(const std::vector<std::int16_t>& frames, std::uint32_t loopEnd, std::uint16_t loopFraction,
    std::uint16_t loopMode, std::uint32_t start);

std::vector<std::int16_t> toPcm16(const std::vector<float>& samples);

// ---- Wavetables (items of wavetable banks) ----

// 64 waves per level; level L has (256 >> L) values per cycle plus one guard
// value, levels of 2 values repeat to the end; a voice chooses among levels
// 0 to 7, so an item needs 8 levels to play every pitch band-limited. Wave w
// of every level is the
// sum of harmonics h = 1 .. (cycle length / 4) with amplitude(w, h) (sine
// phase), each wave scaled so that its level-0 form peaks at 0.9 of full scale.
// Values are signed 16-bit from byte 8.
constexpr int kWavetableWaves = 64;
constexpr int kWavetableLevels = 16;
Bytes wavetableItem(const std::function<double(int wave, int harmonic)>& amplitude, int levels = kWavetableLevels);
// Values of one level, for tests: where level L begins, counted in values.
std::size_t wavetableLevelStart(int level);
int wavetableLevelSize(int level);

// ---- Tunings (items of tuning banks) ----

// An i32 count n, then n float offsets in cents. 1 <= n <= 100 repeats every
// n keys; more than 100 clamps.
Bytes tuningItem(const std::vector<float>& cents);

// ---- Drawbar organs (items of drawbar banks) ----

// A tonewheel table: f32 tuning offset (log pitch) at 4, twelve u32 start
// positions at 16 and twelve u32 cycle lengths at 64, both counted in 16-bit
// values from the item start; per pitch class frames of 8 signed 16-bit
// values, value j being the sine of MIDI note 24 + pitch class + 12 j, at
// tableRate frames per second. A pitch class's cycle holds the whole number
// of periods of its lowest wheel (1 to 4) that comes closest to its pitch,
// so that every wheel is in tune within a tenth of a cent at 88.2 kHz, and
// is followed by three guard frames that repeat its first ones: the organ
// reads up to 4 partials past its position and one frame ahead.
Bytes drawbarItem(double tableRate = 88200.0);
constexpr int kDrawbarTableStart = 112;
constexpr int kDrawbarGuardFrames = 3;

// ---- Phrases ----

struct PhraseEvent {
    double start = 0; // phrase units
    double duration = 0; // phrase units
    std::uint8_t status = 0x90;
    std::uint8_t data1 = 60;
    std::uint8_t data2 = 64;
    std::uint8_t flag = 0; // event 0: 1 = pass the played keys through
};

// f32 length, i32 event count, then 24 bytes per event.
Bytes phraseRecord(float length, const std::vector<PhraseEvent>& events);

// A user block as patches store them and phrase banks hold them.
struct UserBlock {
    bool hasKnobs = false;
    float knobs[6] = {};
    bool hasArpeggiator = false;
    float arpeggiator[17] = {}; // patch parameters 17 .. 33
    float steps[80] = {}; // patch parameters 172 .. 251
    Bytes phrase; // a phraseRecord, or empty
};
Bytes userBlock(const UserBlock& block);
// A phrase bank item: a user block that carries the phrase.
Bytes phraseItem(float length, const std::vector<PhraseEvent>& events);

} // namespace ormel2test
