#pragma once

#include "ormel2-host/Render.h"
#include "tools/common/DemoPhrase.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ormel2test {
class TempDir;
}

// The offline render tool's pieces: its options, the content folder and
// part setup it hands the instrument module, and the module's view of the
// MIDI events it plays.
namespace ormel2render {

using ormel2test::OfflineEffects;
using ormel2test::OfflineEvent;
using ormel2test::OfflinePart;

struct OfflineRenderSettings {
    std::string contentDir; // empty: the generated demo content
    std::string midiPath; // empty: the demo phrase, or the note
    int note = -1; // 0-127: one note of part A's patch
    std::string patch; // part A's patch, by name or BANK:ITEM; empty: the instrument's own
    int sampleRate = 48000;
    int blockSize = 512;
    std::string outputPath;
};

constexpr int kOfflineRenderMinRate = 8000;
constexpr int kOfflineRenderMaxRate = 384000;
constexpr int kOfflineRenderMaxBlock = 8192;
// Rendered after the last event, for the releases to end.
constexpr double kOfflineTailSeconds = 2.0;

// ormel2-render [--content DIR] [--patch NAME] [--midi FILE.mid | --note KEY]
// [--rate HZ] [--block FRAMES] -o OUT.wav (argv[0] is skipped). False with a
// message for anything it cannot use.
bool parseOfflineRenderArguments(
    int argc, const char* const* argv, OfflineRenderSettings& settings, std::string& error);
const char* offlineRenderUsage();

// False with a message when the bundle's folder is not there.
bool checkModuleBundle(const std::string& bundle, std::string& error);
// False with a message when DIR/Ormel2.big is missing, no regular file,
// empty, no content archive this instrument reads or one without a bank of
// patches: the module would only play silence.
bool checkContentArchive(const std::string& dir, std::string& error);
// False with a message when a stereo 32-bit float WAV file of that many
// frames would pass 4 GiB, the most its 32-bit sizes describe.
bool renderFitsWav(std::int64_t frames, int sampleRate, std::string& error);

// Where the module finds its content: a per-user settings folder of this
// process alone holds the content folder under the module's settings key,
// so neither the user's own settings nor a Program Files entry can override
// it, and nothing of the user's changes. Made before the module loads (the
// settings folder is read once per process); the temporary folder goes with
// the object.
class ModuleContentLocation {
public:
    ModuleContentLocation();
    ~ModuleContentLocation();
    ModuleContentLocation(const ModuleContentLocation&) = delete;
    ModuleContentLocation& operator=(const ModuleContentLocation&) = delete;

    // Points the module at dir, or at the generated demo content written
    // into the temporary folder when dir is empty. False with a message.
    bool prepare(const std::string& dir, std::string& error);

private:
    std::unique_ptr<ormel2test::TempDir> m_folder;
    std::optional<std::string> m_previousConfigHome;
};

// A patch of the content: its bank and item in the patch banks.
struct PatchChoice {
    int bank = -1;
    int item = -1;
    std::string name;
};
// Finds a patch in the content archive of dir (the generated demo content
// when dir is empty): "BANK:ITEM", or a name: the patch of that name, else
// the one whose name matches ignoring case, spaces and punctuation, else the
// one name that contains it so. False with a message that lists the patches
// when none or several match.
bool findPatch(const std::string& dir, const std::string& patch, PatchChoice& choice, std::string& error);

// The state record that gives each part its patch and MIDI channel, and the
// send effects their presets: a setup record in the instrument's chunk
// envelope as the record's only block.
std::vector<char> partSetupState(const OfflinePart* parts, int count, const OfflineEffects& effects);
// The parts as the instrument starts, part A playing bank and item instead.
std::vector<OfflinePart> startPartsWithPartA(int bank, int item);
// The MIDI channel part A plays on when the instrument starts.
int startChannelOfPartA();
// The host parameter changes at the first frame that switch both send
// effects on (a new instance has them off).
std::vector<ormel2host::RenderEvent> sendEffectsOn();

// Notes, controllers, channel pressure and pitch bend as the module takes
// them from a host; a note-on of velocity 0 ends its note. Other messages
// (polyphonic pressure, program changes, system-exclusive) have no way into
// the module's processing and are dropped.
std::vector<ormel2host::RenderEvent> moduleEvents(const std::vector<OfflineEvent>& events);

} // namespace ormel2render
