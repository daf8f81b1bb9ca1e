// Runs one effect on a test signal and reports what comes out:
//   fxrender --type 10 --param 0=0.7 --signal impulse --rate 48000 --out delay.wav
#include "tools/common/FxRender.h"

#include "fx/FX.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Takes two entries, left then right, and prints each peak and RMS both as a linear value and in
// decibels.
void printLevels(const char* what, const ormel2test::ChannelLevels levels[2])
{
    static const char* const channels[2] = {"left", "right"};
    for (int c = 0; c < 2; ++c) {
        std::printf("%-6s %-5s peak %.6f (%7.2f dBFS)  rms %.6f (%7.2f dBFS)\n", what, channels[c], levels[c].peak,
            ormel2test::toDecibels(levels[c].peak), levels[c].rms, ormel2test::toDecibels(levels[c].rms));
    }
}

} // namespace

// Exits with 2 for bad arguments, 1 for an unknown or unbuilt effect type or a failed write, and 0
// otherwise.
int main(int argc, char** argv)
{
    ormel2test::FxRenderSettings settings;
    std::string error;
    if (!ormel2test::parseFxRenderArguments(argc, argv, settings, error)) {
        std::fprintf(stderr, "fxrender: %s\n%s", error.c_str(), ormel2test::fxRenderUsage());
        return 2;
    }
    // The lookup and the creation are checked separately, so a number that names no type is told
    // apart from a listed type that cannot be created. The type information also supplies the
    // class name for the messages.
    const FX_TypeInfo* info = FX::findType(settings.type);
    if (!info) {
        std::fprintf(stderr, "fxrender: %d is not an effect type\n", settings.type);
        return 1;
    }
    std::unique_ptr<FX> fx(FX::create(settings.type));
    if (!fx) {
        std::fprintf(stderr, "fxrender: effect type %d (%s) is not built\n", settings.type, info->className);
        return 1;
    }

    const ormel2test::FxRenderResult result = ormel2test::renderEffect(*fx, settings);

    char name[64];
    char text[64];
    fx->getParameterName(-1, name, sizeof name);
    std::printf("%s (type %d, %s) at %.0f Hz, blocks of %d\n", name, settings.type, info->className,
        static_cast<double>(settings.sampleRate), settings.blockSize);
    // Listed after the render, so these are the values the effect holds at the end of it. The
    // index -1 above asked for the name in the heading; parameters count from 0.
    for (int i = 0; i < FX::kParameterCount; ++i) {
        fx->getParameterName(i, name, sizeof name);
        fx->getParameterText(i, text, sizeof text);
        std::printf("  %2d %-16s %-12s (%.4f)\n", i, name, text, static_cast<double>(fx->getParameter(i)));
    }
    printLevels("input", result.inputLevels);
    printLevels("output", result.outputLevels);

    if (!settings.outputPath.empty()) {
        // The output is interleaved stereo, so 96000 floats are 48000 frames.
        const std::size_t frames = result.output.size() / 2;
        // The cast drops any fraction of the rate: 44100.5 is written as 44100.
        if (!ormel2test::writeWav(settings.outputPath, result.output.data(), frames, 2,
                static_cast<int>(settings.sampleRate), settings.format)) {
            std::fprintf(stderr, "fxrender: cannot write %s\n", settings.outputPath.c_str());
            return 1;
        }
        std::printf("wrote %s (%zu frames)\n", settings.outputPath.c_str(), frames);
    }
    return 0;
}
