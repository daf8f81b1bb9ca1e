#pragma once

#include "tools/common/ContentWriter.h"

// Content damaged on purpose, written with the content writer: what a
// corrupt archive or an unlucky download hands the instrument.
namespace ormel2test {

// A patch record that ends two bytes into the size word of its last user
// block: that word would lie past the record.
Bytes cutUserBlockPatch();
// Patch bank 0 whose item 1, the patch part A gets in a new instance, is
// cutUserBlockPatch(); item 0 is a plain patch.
Bytes cutUserBlockArchive();

// Patch bank 0 of damagedSampleArchive(): one Sample element each, playing
// keymap n of sample bank 12 with the level of the demo's sine patch. Every
// sample is looped whole; the good one is a 441 Hz sine at key 69.
enum DamagedSamplePatch : int {
    kGoodSinePatch = 0,
    kNanFloatsPatch, // a float sine with NaN and infinite values in it
    kHugeFloatsPatch, // a float square wave of +-1e30
    kRandomDeltasPatch, // 8-bit delta data of random bytes
    kDamagedSamplePatchCount
};
constexpr int kDamagedSampleBank = 12;
Bytes damagedSampleArchive();

// The demo archive with one bit of the stored offset of sample 1 of its
// sample bank (the sine that "Sine Keys" plays) flipped.
Bytes demoWithFlippedSampleOffset(int bit);

} // namespace ormel2test
