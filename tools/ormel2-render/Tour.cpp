/*
 * Turns a list of sections into one stretch of stereo audio. Two builders fill the list, one from
 * the content's patches and one from a table of effects; each section gets a setup state, its
 * events counted from frame 0 and a length. renderTour then runs the sections in order through
 * separate renderModule calls, checks and fades each result, and appends it. The builders and
 * renderTour must be given the same sample rate, since event frames and section lengths are
 * already converted when the render starts.
 */
#include "ormel2-render/Tour.h"

#include "engine/root/gdl_ParameterTable.h"
#include "tools/common/DemoTour.h"

#include <algorithm>
#include <cmath>

namespace ormel2render {

using namespace ormel2test;
using Table = gdl_ParameterTable;

namespace {

// Rounds to the nearest frame: 0.5 s at 44100 Hz is 22050 frames.
std::int64_t framesOf(double seconds, int sampleRate)
{
    return static_cast<std::int64_t>(std::llround(seconds * sampleRate));
}

std::vector<ormel2host::RenderEvent> notesOf(const std::vector<MidiFileEvent>& events, int sampleRate)
{
    return moduleEvents(toFrames(events, sampleRate));
}

} // namespace

bool voiceTourSections(
    const std::string& contentDir, int sampleRate, std::vector<TourSection>& sections, std::string& error)
{
    // Cleared first, so a failure to read the patches leaves an empty list and not an earlier one.
    sections.clear();
    std::vector<PatchChoice> patches;
    if (!contentPatches(contentDir, patches, error))
        return false;
    // Converted once and copied into each section, which works because every section counts its
    // frames from its own start.
    const std::vector<ormel2host::RenderEvent> notes = notesOf(voiceTourEvents(startChannelOfPartA()), sampleRate);
    for (const PatchChoice& patch : patches) {
        if (patch.bank != kVoiceTourBank)
            continue;
        TourSection s;
        s.name = std::to_string(patch.bank) + ":" + std::to_string(patch.item) + " " + patch.name;
        const std::vector<OfflinePart> parts = startPartsWithPartA(patch.bank, patch.item);
        s.state = partSetupState(parts.data(), static_cast<int>(parts.size()), demoPhraseEffects());
        // The patch as the demo plays it: its sends heard.
        s.events = sendEffectsOn();
        // The switch-on events sit at the first frame, so they go in front of the notes to keep
        // the list in frame order.
        s.events.insert(s.events.end(), notes.begin(), notes.end());
        s.frames = framesOf(kVoiceTourSectionSeconds, sampleRate);
        sections.push_back(std::move(s));
    }
    if (sections.empty()) {
        error = "the content holds no patch in bank " + std::to_string(kVoiceTourBank) + " to tour";
        return false;
    }
    return true;
}

std::vector<TourSection> effectTourSections(int sampleRate)
{
    const std::vector<ormel2host::RenderEvent> notes = notesOf(effectTourEvents(startChannelOfPartA()), sampleRate);
    const std::vector<OfflinePart> parts = startPartsWithPartA(kEffectTourBank, kEffectTourItem);
    const auto send = ormel2host::RenderEvent::parameter(0, Table::playRow(0, Table::kFx1Send), kEffectTourSend);
    // The second send effect gets preset -1 throughout. Without fx1On no switch event is added and
    // FX1 stays off, as in a new instance, while the send level remains the same.
    auto section = [&](std::string name, int preset, bool fx1On) {
        TourSection s;
        s.name = std::move(name);
        s.state = partSetupState(parts.data(), static_cast<int>(parts.size()), {preset, -1});
        s.events = {send};
        if (fx1On)
            s.events.push_back(ormel2host::RenderEvent::parameter(0, Table::kFx1On, 1.0));
        s.events.insert(s.events.end(), notes.begin(), notes.end());
        s.frames = framesOf(kEffectTourSectionSeconds, sampleRate);
        return s;
    };
    // The same send into an effect switched off: what every other section adds to.
    std::vector<TourSection> sections = {section("Dry", -1, false)};
    for (const TourEffect& effect : effectTourEffects())
        sections.push_back(section(effect.name, effect.preset, true));
    return sections;
}

bool renderTour(const std::string& bundle, const ormel2host::RenderSettings& base,
    const std::vector<TourSection>& sections, std::vector<float>& interleaved,
    const std::function<void(std::size_t, double)>& done, std::string& error)
{
    interleaved.clear();
    for (std::size_t n = 0; n < sections.size(); ++n) {
        const TourSection& section = sections[n];
        // Frames, state and progress of base are replaced for each section; the caller hears of
        // progress through done instead.
        ormel2host::RenderSettings render = base;
        render.frames = section.frames;
        render.state = section.state;
        render.progress = nullptr;
        ormel2host::RenderResult result;
        if (!ormel2host::renderModule(bundle, render, section.events, result, error)) {
            error = section.name + ": " + error;
            return false;
        }
        // Checked before the peak is taken: std::max(peak, NaN) keeps peak, so a NaN would pass
        // unnoticed there.
        double peak = 0.0;
        for (const float v : result.interleaved) {
            if (!std::isfinite(v)) {
                error = section.name + ": the render produced a value that is not a number";
                return false;
            }
        }
        fadeOut(result.interleaved.data(), result.interleaved.size() / 2, 2,
            static_cast<std::size_t>(std::llround(kTourFadeSeconds * base.sampleRate)));
        // Measured after the fade, so the peak is that of the samples joined into the output.
        for (const float v : result.interleaved)
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
        // Sections joined before a later failure stay in interleaved, so the return value decides
        // whether it is complete.
        interleaved.insert(interleaved.end(), result.interleaved.begin(), result.interleaved.end());
        if (done)
            done(n, peak);
    }
    return true;
}

} // namespace ormel2render
