#pragma once

#include <cstdint>

// What a sample block may carry to the voices. Float samples are held to
// full scale, where the 16-bit formats end by their type. An 8-bit delta
// block is refused when its decoder leaves twice full scale (room for the
// coder's steps around a full-scale wave; damaged data goes far beyond).
constexpr float kStrataFloatSampleLimit = 1.0f;
constexpr float kStrataDeltaSampleLimit = 2.0f;

struct KZStrataSampleCheck {
    bool playable = true; // false: refuse the block
    std::uint32_t repaired = 0; // float values set to 0 or held to full scale
};

// Checks a loaded sample block of size bytes in place, before any voice can
// see it: float values that are not numbers become 0, the others are held
// to full scale; 8-bit delta data is decoded from its header over the
// frames it holds, and neither it nor its table of decoder states may leave
// the delta limit. A block too short for its own header or table is left to
// the voice, which plays it as silence.
KZStrataSampleCheck strataCheckSampleBlock(std::uint8_t* block, std::uint32_t size);
