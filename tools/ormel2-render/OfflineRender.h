#pragma once

#include "support/DemoPhrase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class gdl_DSP;
class kzStreamInfo;
namespace kivPlugin {
class IDSPInterface;
}

// The offline render tool's pieces: its options, the content and parts it
// sets up and the render loop that drives a root DSP block by block.
namespace ormel2render {

using ormel2test::OfflineEvent;
using ormel2test::OfflinePart;

struct OfflineRenderSettings {
    std::string contentDir; // empty: the generated demo content
    std::string midiPath;   // empty: the demo phrase, or the note
    int note = -1;          // 0-127: one note of part A's patch
    int sampleRate = 48000;
    int blockSize = 512;
    std::string outputPath;
};

constexpr int kOfflineRenderMinRate = 8000;
constexpr int kOfflineRenderMaxRate = 384000;
constexpr int kOfflineRenderMaxBlock = 8192;
// Rendered after the last event, for the releases to end.
constexpr double kOfflineTailSeconds = 2.0;

// ormel2-render [--content DIR] [--midi FILE.mid | --note KEY] [--rate HZ]
// [--block FRAMES] -o OUT.wav (argv[0] is skipped). False with a message for
// anything it cannot use.
bool parseOfflineRenderArguments(int argc, const char* const* argv, OfflineRenderSettings& settings,
                                 std::string& error);
const char* offlineRenderUsage();

// frames done, frames in all.
using OfflineProgress = std::function<void(std::int64_t, std::int64_t)>;

// Renders frames stereo frames through dsp (set up with info at its rate and
// block size): blocks of info's maximum block size, each split where an
// event falls and the event handed over between the pieces; the transport
// runs from 0 and the DSP's idle runs after every block. Interleaved stereo.
std::vector<float> renderOffline(kivPlugin::IDSPInterface& dsp, kzStreamInfo& info,
                                 const std::vector<OfflineEvent>& events, std::int64_t frames,
                                 const OfflineProgress& progress = {});

// Opens DIR/Ormel2.big in the root DSP's content (the generated demo content
// for an empty dir) and builds its lists; false with a message when the
// archive cannot be read.
bool openRenderContent(gdl_DSP& dsp, const std::string& dir, std::string& error);
// Gives each part its patch and MIDI channel as the editor would set them,
// and loads the patches.
void setUpParts(gdl_DSP& dsp, const OfflinePart* parts, int count);

} // namespace ormel2render
