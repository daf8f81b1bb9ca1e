#pragma once

#include "tools/common/DemoContent.h"
#include "tools/common/MidiFile.h"

#include <cstddef>

#include <vector>

// The demo's tours, rendered beside the demo phrase: every patch of the demo
// content's patch bank 0 in turn, and every effect type the factory builds in
// turn as the FX1 send effect. Each section is a fresh instance, rendered
// alone and joined to the others; shared by the render tool and its tests.
namespace ormel2test {

// Voice tour: part A holds a chord on each patch of this bank, in item order.
constexpr int kVoiceTourBank = 0;
constexpr double kVoiceTourSectionSeconds = 2.5;
// Effect tour: part A plays a short phrase on this patch (no sends or inserts
// of its own), first dry, then through each effect.
constexpr int kEffectTourBank = 0;
constexpr int kEffectTourItem = kDemoSineKeys;
constexpr double kEffectTourSectionSeconds = 1.5;
// Part A's FX1 send in the effect tour, normalised (its gain is the square,
// -12 dB): the dynamics effects make up their input's level, and their
// return beside the dry phrase keeps its headroom.
constexpr double kEffectTourSend = 0.5;
// Each section fades out over its last stretch, so that a tail cut at the
// join does not click.
constexpr double kTourFadeSeconds = 0.1;

// The notes of a section on a channel, from its start.
std::vector<MidiFileEvent> voiceTourEvents(int channel);
std::vector<MidiFileEvent> effectTourEvents(int channel);

// An effect of the tour: its factory type, its FX1 preset number and name.
struct TourEffect {
    int type;
    int preset;
    const char* name;
};
// Every effect type the factory builds, in type order (the preset order).
std::vector<TourEffect> effectTourEffects();

// Fades the last fadeFrames of count interleaved frames out to silence.
void fadeOut(float* frames, std::size_t count, int channels, std::size_t fadeFrames);

} // namespace ormel2test
