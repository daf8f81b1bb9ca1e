#pragma once

#include "ormel2-render/OfflineRender.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The tours of the render tool: sections rendered one after the other, each
// by a fresh instance of the module as a host opens it, joined into one file.
namespace ormel2render {

struct TourSection {
    std::string name;
    std::vector<char> state; // the setup record the instance restores
    std::vector<ormel2host::RenderEvent> events; // from the section's first frame
    std::int64_t frames = 0;
};

// Part A on each patch of the content's patch bank 0, in item order, through
// the demo's send effects. False with a message when the bank holds none.
bool voiceTourSections(
    const std::string& contentDir, int sampleRate, std::vector<TourSection>& sections, std::string& error);
// Part A's phrase dry, then as the FX1 send effect of each effect type.
std::vector<TourSection> effectTourSections(int sampleRate);

// Renders each section with the rate, block size and transport of base,
// fades each out at its end and joins them into interleaved stereo frames.
// done is told each section's number and peak as it ends. False with a
// message when a render fails or holds a value that is not a number.
bool renderTour(const std::string& bundle, const ormel2host::RenderSettings& base,
    const std::vector<TourSection>& sections, std::vector<float>& interleaved,
    const std::function<void(std::size_t, double)>& done, std::string& error);

} // namespace ormel2render
