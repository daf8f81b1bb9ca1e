#pragma once

#include <cstdint>

struct KZStrataVoiceKind;

// The stored-sample voice's own state: where its sample is read. Positions
// count samples (16-bit, float and headed formats) or bytes from the block
// start (8-bit delta); the reader only ever reads below the end position.
struct KZStrataSampleReader {
    static constexpr std::int32_t kOne = 1 << 24; // one frame of phase

    const std::uint8_t* data = nullptr;
    int position = 0;
    int end = 0; // also where the loop wraps
    int loopLength = 0; // 0: no loop
    int step = 0; // samples or bytes per frame; 0: stopped
    int shift[2] = {}; // 8-bit delta decoder state per channel
    float value[2] = {};
    float delta[2] = {};
    float loopPitchStep = 0.0f; // added to the base pitch at the first wrap only
    // Neighbouring frames read since the start or the last jump (at most 2):
    // at 2 the value and delta follow from the position alone.
    int reads = 0;
    // The fractional read position in units of 2^-24 frames: an integer,
    // so that the frames due before each output sample take no conversion.
    std::int32_t phase = 0;
    // The headed format's loop: wraps where the position reaches loopEnd,
    // jumping back by loopLength samples and loopFraction (2^-24 units) of
    // one more.
    int loopEnd = 0;
    std::int32_t loopFraction = 0;
    int loopMode = 0; // 0 loops, 1 loops until note-off, 2 and above never
    const std::uint8_t* table = nullptr; // 8-bit delta: the decoder-state table
};

// The sample voice (element type Sample): its start and its render modes 6
// and 20 to 28, for the render-mode table.
const KZStrataVoiceKind& strataSampleVoiceKind();
// Whether stereo runs filter both channels in one AVX vector (the default
// where the processor has AVX; the same bits as one channel at a time).
// For tests and benchmarks: switching it on is refused without AVX.
bool strataWideStereoFilter();
void strataSetWideStereoFilter(bool on);
// Whether a pair of voices filters side by side in AVX vectors (the default
// where the processor has AVX; the same bits as one voice after the other).
// For tests and benchmarks: switching it on is refused without AVX.
bool strataPairedFilters();
void strataSetPairedFilters(bool on);
// Points reader at silence, whichever format's loop goes on running it.
void strataSilenceReader(KZStrataSampleReader& reader);
