// ormel2-render [--content DIR] [--patch NAME] [--midi FILE.mid | --note KEY]
// [--rate HZ] [--block FRAMES] -o OUT.wav: renders offline through the built
// instrument module, loaded by its exports as a host loads it, and writes a
// 32-bit float stereo WAV file.
#include "ormel2-render/OfflineRender.h"

#include "kiv/Text.h"
#include "ormel2-host/Render.h"
#include "tools/common/MidiFile.h"
#include "tools/common/ReplacingFile.h"
#include "tools/common/WavFile.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef ORMEL2_MODULE_BUNDLE
#error "ORMEL2_MODULE_BUNDLE names the instrument's bundle built beside the tool"
#endif

namespace {

using namespace ormel2render;

int fail(std::string message)
{
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    std::fprintf(stderr, "ormel2-render: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    OfflineRenderSettings settings;
    std::string error;
    if (!parseOfflineRenderArguments(argc, argv, settings, error)) {
        std::fprintf(stderr, "ormel2-render: %s\n%s", error.c_str(), offlineRenderUsage());
        return 2;
    }

    const std::string bundle = ORMEL2_MODULE_BUNDLE;
    if (!checkModuleBundle(bundle, error))
        return fail(error);

    ormel2test::MidiFileData file;
    if (!settings.midiPath.empty() && !ormel2test::readMidiFile(settings.midiPath, file, &error))
        return fail("cannot play " + settings.midiPath + ": " + error);

    ormel2host::RenderSettings render;
    render.sampleRate = settings.sampleRate;
    render.blockSize = settings.blockSize;
    render.playing = true;
    std::vector<ormel2test::MidiFileEvent> events;
    if (settings.note >= 0) {
        // Part A as the instrument starts: its first patch, on its channel.
        events = ormel2test::singleNoteEvents(settings.note, startChannelOfPartA());
    } else {
        if (settings.midiPath.empty()) {
            events = ormel2test::demoPhraseEvents();
        } else {
            events = std::move(file.events);
            render.tempo = file.firstTempo;
        }
    }
    const std::vector<OfflineEvent> timed = ormel2test::toFrames(events, settings.sampleRate);
    const std::int64_t last = timed.empty() ? 0 : timed.back().frame;
    render.frames = last + static_cast<std::int64_t>(std::llround(kOfflineTailSeconds * settings.sampleRate));

    // Refused before anything is rendered: the WAV file's sizes are 32-bit.
    if (!renderFitsWav(render.frames, settings.sampleRate, error))
        return fail(error);
    // The output is made now, beside its name: a path that cannot take it
    // fails here, not after the render.
    ormel2test::ReplacingFile output;
    if (!output.open(settings.outputPath, error))
        return fail(error);

    if (!settings.contentDir.empty() && !checkContentArchive(settings.contentDir, error))
        return fail(error);
    // The parts: as the instrument starts for one note, as the demo phrase
    // wants them otherwise; part A plays the patch asked for.
    std::vector<OfflinePart> parts;
    if (settings.note >= 0) {
        if (!settings.patch.empty())
            parts = startPartsWithPartA(0, 0);
    } else {
        parts.assign(ormel2test::demoPhraseParts(), ormel2test::demoPhraseParts() + 4);
    }
    if (!settings.patch.empty()) {
        PatchChoice patch;
        if (!findPatch(settings.contentDir, settings.patch, patch, error))
            return fail(error);
        parts[0].bank = patch.bank;
        parts[0].item = patch.item;
        std::fprintf(stderr, "part A plays %d:%d %s\n", patch.bank, patch.item, patch.name.c_str());
    }
    if (!parts.empty()) {
        const OfflineEffects effects = settings.note >= 0 ? OfflineEffects{-1, -1} : ormel2test::demoPhraseEffects();
        render.state = partSetupState(parts.data(), static_cast<int>(parts.size()), effects);
        if (render.state.empty())
            return fail("cannot write the parts' setup");
    }
    // The module makes its Qt application when it loads and starts it
    // headless where no display is reachable; this host opens no editor.
    ModuleContentLocation location;
    if (!location.prepare(settings.contentDir, error))
        return fail(error);

    int shown = -1;
    render.progress = [&shown](std::int64_t done, std::int64_t all) {
        const int percent = all > 0 ? static_cast<int>(10 * done / all) * 10 : 100;
        if (percent != shown) {
            shown = percent;
            std::fprintf(stderr, "\rrendering %3d%%", percent);
        }
    };
    ormel2host::RenderResult result;
    const auto started = std::chrono::steady_clock::now();
    std::vector<ormel2host::RenderEvent> moduleInput = moduleEvents(timed);
    if (settings.note < 0) {
        // The demo's setup plays through both send effects.
        const std::vector<ormel2host::RenderEvent> on = sendEffectsOn();
        moduleInput.insert(moduleInput.begin(), on.begin(), on.end());
    }
    const bool rendered = ormel2host::renderModule(bundle, render, moduleInput, result, error);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "\n");
    if (!rendered)
        return fail("cannot render through " + bundle + ": " + error);

    for (const float v : result.interleaved) {
        if (!std::isfinite(v))
            return fail("the render produced a value that is not a number");
    }
    const auto frameCount = static_cast<std::size_t>(render.frames);
    if (!ormel2test::writeWav(output, result.interleaved.data(), frameCount, 2, settings.sampleRate,
            ormel2test::WavSampleFormat::Float32)) {
        error = output.failure();
        output.discard();
        return fail(error);
    }
    if (!output.commit(error))
        return fail(error);
    const double seconds = static_cast<double>(render.frames) / settings.sampleRate;
    char line[256];
    kiv::formatText(line, sizeof line, "wrote %s: %.2f s in %.2f s, %.1fx real time\n", settings.outputPath.c_str(),
        seconds, elapsed, elapsed > 0.0 ? seconds / elapsed : 0.0);
    std::fputs(line, stderr);
    return 0;
}
