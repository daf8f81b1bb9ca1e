#include "ormel2-render/OfflineRender.h"

#include "engine/KZStrataContent.h"
#include "engine/KZStrataFile.h"
#include "engine/gdl_DSP.h"
#include "kivPlugin/Interfaces.h"
#include "kivPlugin/kzStreamInfo.h"
#include "support/DemoContent.h"
#include "support/MemoryStrataFile.h"
#include "support/RootDspContent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ormel2render {

using namespace ormel2test;

namespace {

bool parseInt(const char* text, int low, int high, int& out)
{
    const char* end = text + std::strlen(text);
    int v = 0;
    const auto result = std::from_chars(text, end, v);
    if (result.ec != std::errc() || result.ptr != end || v < low || v > high)
        return false;
    out = v;
    return true;
}

} // namespace

const char* offlineRenderUsage()
{
    return "usage: ormel2-render [--content DIR] [--midi FILE.mid | --note KEY] [--rate HZ] [--block FRAMES] "
           "-o OUT.wav\n"
           "  --content DIR   folder that holds Ormel2.big (default: the generated demo content)\n"
           "  --midi FILE     standard MIDI file to play (default: the demo phrase on all four parts)\n"
           "  --note KEY      one note (0-127) of part A's patch for two seconds at velocity 100\n"
           "  --rate HZ       sample rate, 8000-384000 (default 48000)\n"
           "  --block FRAMES  block size, 1-8192 (default 512)\n"
           "  -o OUT.wav      32-bit float stereo WAV file to write\n";
}

bool parseOfflineRenderArguments(int argc, const char* const* argv, OfflineRenderSettings& settings,
                                 std::string& error)
{
    settings = OfflineRenderSettings();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i] ? argv[i] : "";
        const bool takesValue = option == "--content" || option == "--midi" || option == "--note" ||
                                option == "--rate" || option == "--block" || option == "-o" || option == "--output";
        if (!takesValue) {
            error = "unknown argument '" + option + "'";
            return false;
        }
        if (i + 1 >= argc || !argv[i + 1] || argv[i + 1][0] == '\0') {
            error = option + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (option == "--content") {
            settings.contentDir = value;
        } else if (option == "--midi") {
            settings.midiPath = value;
        } else if (option == "--note") {
            if (!parseInt(value, 0, 127, settings.note)) {
                error = std::string("--note wants a key number from 0 to 127, not '") + value + "'";
                return false;
            }
        } else if (option == "--rate") {
            if (!parseInt(value, kOfflineRenderMinRate, kOfflineRenderMaxRate, settings.sampleRate)) {
                error = std::string("--rate wants a sample rate from 8000 to 384000 Hz, not '") + value + "'";
                return false;
            }
        } else if (option == "--block") {
            if (!parseInt(value, 1, kOfflineRenderMaxBlock, settings.blockSize)) {
                error = std::string("--block wants a block size from 1 to 8192 frames, not '") + value + "'";
                return false;
            }
        } else {
            settings.outputPath = value;
        }
    }
    if (!settings.midiPath.empty() && settings.note >= 0) {
        error = "--midi and --note exclude each other";
        return false;
    }
    if (settings.outputPath.empty()) {
        error = "no output file (-o OUT.wav)";
        return false;
    }
    return true;
}

std::vector<float> renderOffline(kivPlugin::IDSPInterface& dsp, kzStreamInfo& info,
                                 const std::vector<OfflineEvent>& events, std::int64_t frames,
                                 const OfflineProgress& progress)
{
    const int block = std::max(1, info.getMaxBlockSize());
    std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(0, frames)) * 2);
    std::vector<float> left(static_cast<std::size_t>(block));
    std::vector<float> right(static_cast<std::size_t>(block));
    float* channels[2] = {left.data(), right.data()};

    info.setSongPosition(0.0);
    info.setPlaying(true);
    dsp.updateTimeInfo(kivPlugin::IDSPInterface::kTransportStarted | kivPlugin::IDSPInterface::kTempoChanged |
                           kivPlugin::IDSPInterface::kPositionJumped,
                       0.0);
    std::size_t next = 0;
    for (std::int64_t start = 0; start < frames; start += block) {
        const int n = static_cast<int>(std::min<std::int64_t>(block, frames - start));
        int offset = 0;
        while (offset < n) {
            while (next < events.size() && events[next].frame <= start + offset)
                dsp.midiEvent(events[next++].message());
            int until = n;
            if (next < events.size() && events[next].frame < start + n)
                until = static_cast<int>(events[next].frame - start);
            std::uint32_t flags = kivPlugin::IDSPInterface::kClearOutputs;
            dsp.process(nullptr, channels, until - offset, &flags, offset);
            offset = until;
        }
        float* to = out.data() + 2 * start;
        for (int i = 0; i < n; ++i) {
            to[2 * i] = left[static_cast<std::size_t>(i)];
            to[2 * i + 1] = right[static_cast<std::size_t>(i)];
        }
        info.advance(n);
        dsp.idle();
        if (progress)
            progress(start + n, frames);
    }
    return out;
}

bool openRenderContent(gdl_DSP& dsp, const std::string& dir, std::string& error)
{
    KZStrataFile* file = nullptr;
    std::string path = "the generated demo content";
    if (dir.empty()) {
        file = new MemoryStrataFile(demoArchive());
    } else {
        path = dir + "/Ormel2.big";
        file = KZStrataFile_stdio::open(path.c_str());
        if (!file) {
            error = "cannot read the content archive " + path;
            return false;
        }
    }
    // The content owns the file from here, whether it opens or not.
    if (!dsp.content().open(file)) {
        error = path + " is no content archive this instrument reads";
        return false;
    }
    dsp.buildContentLists();
    settle(dsp);
    return true;
}

void setUpParts(gdl_DSP& dsp, const OfflinePart* parts, int count)
{
    using Table = gdl_ParameterTable;
    auto select = [&dsp](int row, int n) { dsp.setParameter(row, dsp.table().row(row).type->indexToNormalised(n)); };
    for (int p = 0; p < count && p < Table::kPartCount; ++p) {
        select(Table::kChannel + p, parts[p].channel + 1);
        select(Table::kCategory + p, parts[p].bank);
        select(Table::kPatch + p, parts[p].item);
    }
    // The patch rows load at idle, and their items after it.
    dsp.idle();
    settle(dsp);
}

} // namespace ormel2render
