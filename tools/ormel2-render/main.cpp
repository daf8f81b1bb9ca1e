// ormel2-render [--content DIR] [--midi FILE.mid | --note KEY] [--rate HZ]
// [--block FRAMES] -o OUT.wav: renders offline through the instrument's root
// DSP and writes a 32-bit float stereo WAV file.
#include "ormel2-render/OfflineRender.h"

#include "engine/gdl_DSP.h"
#include "kivPlugin/kzStreamInfo.h"
#include "support/MidiFile.h"
#include "support/WavFile.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace ormel2render;
using namespace ormel2test;

struct DspRelease {
    void operator()(gdl_DSP* dsp) const { dsp->release(); }
};

int fail(const std::string& message)
{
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

    std::vector<MidiFileEvent> events;
    if (!settings.midiPath.empty()) {
        ormel2test::MidiFileData file;
        if (!ormel2test::readMidiFile(settings.midiPath, file, &error))
            return fail("cannot play " + settings.midiPath + ": " + error);
        events = std::move(file.events);
    }

    kzStreamInfo info;
    info.setSampleRate(static_cast<float>(settings.sampleRate));
    info.setMaxBlockSize(settings.blockSize);
    info.setNumOutputs(2);
    const std::unique_ptr<gdl_DSP, DspRelease> dsp(new gdl_DSP(nullptr, &info));
    dsp->setStreamInfo(&info);
    if (!openRenderContent(*dsp, settings.contentDir, error))
        return fail(error);

    if (settings.note >= 0) {
        // Part A as the instrument starts: its first patch, on its channel.
        events = singleNoteEvents(settings.note, dsp->midiChannel(0));
    } else {
        setUpParts(*dsp, demoPhraseParts(), 4);
        if (settings.midiPath.empty())
            events = demoPhraseEvents();
    }

    const std::vector<OfflineEvent> timed = toFrames(events, settings.sampleRate);
    const std::int64_t last = timed.empty() ? 0 : timed.back().frame;
    const std::int64_t frames = last + static_cast<std::int64_t>(std::llround(kOfflineTailSeconds * settings.sampleRate));

    int shown = -1;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<float> out = renderOffline(*dsp, info, timed, frames, [&shown](std::int64_t done, std::int64_t all) {
        const int percent = all > 0 ? static_cast<int>(10 * done / all) * 10 : 100;
        if (percent != shown) {
            shown = percent;
            std::fprintf(stderr, "\rrendering %3d%%", percent);
        }
    });
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "\n");

    for (const float v : out) {
        if (!std::isfinite(v))
            return fail("the render produced a value that is not a number");
    }
    const auto frameCount = static_cast<std::size_t>(frames);
    if (!ormel2test::writeWav(settings.outputPath, out.data(), frameCount, 2, settings.sampleRate,
                              ormel2test::WavSampleFormat::Float32))
        return fail("cannot write " + settings.outputPath);
    const double seconds = static_cast<double>(frames) / settings.sampleRate;
    std::fprintf(stderr, "wrote %s: %.2f s in %.2f s, %.1fx real time\n", settings.outputPath.c_str(), seconds,
                 elapsed, elapsed > 0.0 ? seconds / elapsed : 0.0);
    return 0;
}
