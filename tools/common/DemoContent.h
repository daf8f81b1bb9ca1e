#pragma once

#include "tools/common/ContentWriter.h"

#include <string>

// The demo content that tools/contentgen writes as Ormel2.big, and that tests,
// benchmarks and fuzz seeds use:
//   Patches/000 Demo       patches that play every kind of sound element;
//                          "Saw Strings" and "Just Sine" run insert effects
//                          and feed both send effects
//   Samples/012 Demo       keymaps "Sine", "Saw" (one band-limited sample per
//                          octave) and "Sine Saw Layers" (range mode, velocity
//                          layers); 16-bit looped single-cycle samples
//   Wavetables/000 Demo    "Sine To Saw", "Odd Harmonics"
//   Tunings/000 Demo       "Equal", "Just C", "Pythagorean C" (12 notes, cents)
//   Drawbars/000 Demo      "Tonewheels"
//   Phrases/000 Demo       the 27 arpeggiator modes the part lists offer:
//                          arpeggio orders and step sequences (user blocks
//                          with arpeggiator settings), then phrases
//                          ("Chord Walk" and others)
//   Patches/127 Effect Presets
//                          item 127: the send effects' presets, one effect
//                          element per type the factory builds
namespace ormel2test {

constexpr int kDemoSampleBank = 12;
enum DemoKeymap : int { kDemoSine = 0, kDemoSaw = 1, kDemoSineSawLayers = 2 };
// Item 1 is what part A plays in a new instance: a keys sound with a clear attack.
enum DemoPatch : int {
    kDemoSawStrings = 0,
    kDemoSineKeys,
    kDemoWavePad,
    kDemoOrgan,
    kDemoAnalogBass,
    kDemoFmBell,
    kDemoJustSine,
    kDemoPhraseWalk,
    kDemoArpKeys,
    kDemoPatchCount
};

// Items of phrase bank 0: "Up" first, the phrases from "Chord Walk" on.
constexpr int kDemoArpModeCount = 27;
enum DemoArpMode : int { kDemoArpUp = 0, kDemoArpUpDown = 2, kDemoChordWalk = 18 };

// The demo patches that the demo phrase plays feed both send effects (the
// part's FX1 and FX2 sends); either can be left out, to hear what it adds.
struct DemoSends {
    bool fx1 = true;
    bool fx2 = true;
};
void addDemoContent(ContentWriter& content, DemoSends sends = {});

// The effect preset patch (patch bank 127, item 127, items 0-126 empty): one
// effect element per type that FX::create builds, in type order, named with
// the type's display name and holding its default values, so that every
// effect added to the factory gets a preset. Answers the number of presets,
// at most the 64 steps of the root DSP's preset list.
constexpr int kMaxEffectPresets = 64;
// Element parameters of an effect element: the effect type n(128.9 v) and the
// effect's twelve values.
constexpr int kEffectTypeParameter = 19;
constexpr int kFirstEffectParameter = 25;
int addEffectPresets(ContentWriter& content);
// The number of the preset of an effect type in that patch (the row of the
// FX1 and FX2 preset lists), or -1 when the type has none.
int effectPresetNumber(int type);
Bytes demoArchive(DemoSends sends = {});
// Points ProgramFiles at programFiles and makes the instrument's content
// folder below it, laid out as a Windows install keeps it; withDemo puts the
// demo archive there as Ormel2.big. Answers the folder.
std::string installContentFolder(const std::string& programFiles, bool withDemo);

// A compact archive of every bank kind, item and sample format (masked and
// plain banks, variants, range and sorted keymaps, user samples, a global
// table), small enough for fuzz seeds.
void addCompactContent(ContentWriter& content);

} // namespace ormel2test
