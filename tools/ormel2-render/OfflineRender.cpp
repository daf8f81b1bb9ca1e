/*
 * Prepares what an offline render of the instrument needs around the render itself: parsed
 * options, a checked content archive, settings that lead the module to that archive, a chosen
 * patch, a state record for the parts, and host events made from MIDI messages. The functions
 * share no variables; those that can fail with a message return false and fill in error.
 * ModuleContentLocation changes an environment variable of the whole process, so prepare must run
 * before the module reads its settings and the object must live until it has. Setups start from
 * gdl_Setup's initial values and differ only where the caller asks.
 */
#include "ormel2-render/OfflineRender.h"

#include "editor/Ormel2Controller.h"
#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContent.h"
#include "engine/content/KZStrataFile.h"
#include "engine/root/gdl_ParameterTable.h"
#include "engine/root/gdl_Setup.h"
#include "host/PluginStateChunk.h"
#include "kiv/FourCC.h"
#include "kiv/Text.h"
#include "kivPlugin/contracts/PluginChunkEnvelope.h"
#include "platform/vst3/MemoryStream.h"
#include "tools/common/Bytes.h"
#include "tools/common/DemoContent.h"
#include "tools/common/MemoryStrataFile.h"
#include "tools/common/TempDir.h"
#include "tools/common/WavFile.h"

#include <QSettings>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

namespace ormel2render {

using namespace ormel2test;

namespace {

// Takes decimal text only when all of it is a number within low to high, and leaves out untouched
// otherwise. from_chars skips no spaces and accepts no plus sign, and the end check refuses
// trailing text, so "+5" and "12x" both fail; a number too large for int is reported through ec.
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

// An instance that has nothing but its setup chunk to give to a state record.
class SetupChunkSource : public kivPlugin::CPlugin {
public:
    explicit SetupChunkSource(QByteArray chunk)
        : m_chunk(std::move(chunk))
    { }

    void release() override { }
    void idle() override { }
    void guiIdle() override { }
    bool setChunk(std::uint32_t, const void*, int) override { return false; }
    void* getChunk(std::uint32_t id, int* size) override
    {
        // For another id or an empty chunk the answer is null and size stays as it was, so a
        // caller must look at the pointer first.
        if (id != kiv::fourCC("chnk") || m_chunk.isEmpty())
            return nullptr;
        // Each call hands out a fresh malloc block that passes to the caller, while the source
        // keeps its own bytes.
        void* const copy = std::malloc(static_cast<std::size_t>(m_chunk.size()));
        if (!copy)
            return nullptr;
        std::memcpy(copy, m_chunk.constData(), static_cast<std::size_t>(m_chunk.size()));
        *size = m_chunk.size();
        return copy;
    }

private:
    QByteArray m_chunk;
};

// A patch's name reduced to its letters and digits, in lower case.
std::string nameKey(const std::string& name)
{
    std::string key;
    for (const char c : name) {
        // isalnum and tolower are undefined for negative values other than EOF, so a char above
        // 127 has to go through unsigned char first. A name such as "Deep Bass 2" ends up as
        // "deepbass2".
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u))
            key += static_cast<char>(std::tolower(u));
    }
    return key;
}

// "BANK:ITEM" with two numbers of 0 to 127.
bool parsePatchNumbers(const std::string& text, int& bank, int& item)
{
    // False does not have to mean an error: findPatch then treats the text as a name, so a patch
    // whose name contains a colon can still be found. The bank may already be written when the
    // item fails, so neither number counts after false.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string b = text.substr(0, colon);
    const std::string i = text.substr(colon + 1);
    return !b.empty() && !i.empty() && parseInt(b.c_str(), 0, KZStrataContent::kBankCount - 1, bank) &&
        parseInt(i.c_str(), 0, KZStrataContent::kBankCount - 1, item);
}

std::string patchLabel(const PatchChoice& p)
{
    return std::to_string(p.bank) + ":" + std::to_string(p.item) + " " + p.name;
}

std::string patchList(const std::vector<PatchChoice>& patches)
{
    std::string text;
    for (const PatchChoice& p : patches)
        text += "\n  " + patchLabel(p);
    return text;
}

// The middle of step value on a normalised scale of that many steps: the
// module truncates a host's value to its step, and gets value back.
double midStep(int value, int steps)
{
    // For value 100 of 127 steps this gives 100.5 / 127 = 0.7913, and 0.7913 * 127 truncates to
    // 100 again, where plain 100 / 127 could land just below and become 99. The top value would
    // come out above 1 (127.5 / 127), hence the cap.
    return std::min(1.0, (value + 0.5) / steps);
}

} // namespace

// The ranges and defaults in this text are typed by hand. A change to the kOfflineRender limits or
// to the defaults of OfflineRenderSettings has to be repeated here, and the limits also in the
// parser's messages.
const char* offlineRenderUsage()
{
    return "usage: ormel2-render [--content DIR] [--patch NAME] [--midi FILE.mid | --note KEY] [--rate HZ] "
           "[--block FRAMES] -o OUT.wav\n"
           "  --content DIR   folder that holds Ormel2.big (default: the generated demo content)\n"
           "  --patch NAME    part A's patch: its name in the content, or BANK:ITEM (default: the instrument's)\n"
           "  --midi FILE     standard MIDI file to play (default: the demo phrase on all four parts)\n"
           "  --note KEY      one note (0-127) of part A's patch for two seconds at velocity 100\n"
           "  --rate HZ       sample rate, 8000-384000 (default 48000)\n"
           "  --block FRAMES  block size, 1-8192 (default 512)\n"
           "  -o OUT.wav      32-bit float stereo WAV file to write\n";
}

// Begins from default settings, so nothing of an earlier parse survives. Options may come in any
// order, and a repeated one replaces its earlier value. After false the settings may be partly
// filled and should not be used.
bool parseOfflineRenderArguments(int argc, const char* const* argv, OfflineRenderSettings& settings, std::string& error)
{
    settings = OfflineRenderSettings();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i] ? argv[i] : "";
        const bool takesValue = option == "--content" || option == "--midi" || option == "--note" ||
            option == "--patch" || option == "--rate" || option == "--block" || option == "-o" || option == "--output";
        if (!takesValue) {
            error = "unknown argument '" + option + "'";
            return false;
        }
        if (i + 1 >= argc || !argv[i + 1] || argv[i + 1][0] == '\0') {
            error = option + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like, and the index moves past it so
        // that it is not read as an option too.
        const char* value = argv[++i];
        if (option == "--content") {
            settings.contentDir = value;
        } else if (option == "--midi") {
            settings.midiPath = value;
        } else if (option == "--patch") {
            settings.patch = value;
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
            // Only -o and --output arrive here, because unknown options were turned away above. An
            // option added to takesValue without a branch of its own would set the output path.
            settings.outputPath = value;
        }
    }
    // Key 0 is a valid note, so a negative number stands for "no note given".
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

bool checkModuleBundle(const std::string& bundle, std::string& error)
{
    // With an error_code the query answers false and does not throw, so a path that cannot be
    // examined is reported as missing as well.
    std::error_code failed;
    if (std::filesystem::is_directory(bundle, failed))
        return true;
    error = "the instrument module " + bundle + " is missing (build the Ormel2 target beside the tool)";
    return false;
}

// Goes from the cheap checks to the costly ones, so that each kind of failure gets its own
// message: present, a regular file, not empty, can be opened, has a readable index, and holds at
// least one bank of patches.
bool checkContentArchive(const std::string& dir, std::string& error)
{
    const std::string path = dir + "/" + Ormel2Controller::kContentFileName;
    // Regular files only: opening a FIFO would wait for a writer.
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(path, failed);
    if (!std::filesystem::exists(status)) {
        error = "cannot read the content archive " + path + ": there is no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "cannot read the content archive " + path + ": it is not a regular file";
        return false;
    }
    // On an error file_size answers the largest possible number, not 0, so a failed query passes
    // here and the opening below decides.
    if (std::filesystem::file_size(path, failed) == 0) {
        error = "the content archive " + path + " is empty";
        return false;
    }
    KZStrataFile* const file = KZStrataFile_stdio::open(path.c_str());
    if (!file) {
        error = "cannot read the content archive " + path;
        return false;
    }
    // Only the index is read, to see that the module will find content there.
    KZStrataContent content;
    // The content owns the file from here, whether it opens or not.
    if (!content.open(file)) {
        error = path + " is no content archive this instrument reads";
        return false;
    }
    // Every part plays a patch: without one the render is silence.
    for (int bank = 0; bank < KZStrataContent::kBankCount; ++bank) {
        // The first bank of patches found settles the matter. Whether a particular patch is in it
        // is left to findPatch.
        if (content.getBank(bank, kStrataPatchBank))
            return true;
    }
    error = path + " holds no bank of patches this instrument reads: the render would be silent";
    return false;
}

bool renderFitsWav(std::int64_t frames, int sampleRate, std::string& error)
{
    constexpr int kChannels = 2;
    // The sign is tested first because a negative count would turn into a huge unsigned one. A
    // frame takes 8 bytes (two channels of 4), so 4 GiB are reached at about 536.9 million frames,
    // a little over three hours at 48000 Hz.
    if (frames >= 0 && wavFits(static_cast<std::uint64_t>(frames), kChannels, WavSampleFormat::Float32))
        return true;
    const double bytes = static_cast<double>(wavDataBytes(
        static_cast<std::uint64_t>(std::max<std::int64_t>(frames, 0)), kChannels, WavSampleFormat::Float32));
    char text[256];
    kiv::formatText(text, sizeof text,
        "the render would last %.1f s at %d Hz, %.2f GB of samples: more than a WAV file holds (4 GiB); "
        "render at a lower rate or a shorter piece",
        static_cast<double>(frames) / sampleRate, sampleRate, bytes / 1e9);
    error = text;
    return false;
}

ModuleContentLocation::ModuleContentLocation() = default;

ModuleContentLocation::~ModuleContentLocation()
{
    if (!m_folder)
        return;
    if (m_previousConfigHome)
        setenv("XDG_CONFIG_HOME", m_previousConfigHome->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// Leads the module to its content through the settings it reads itself. The steps build on each
// other: the temporary folder comes first since the demo archive and the settings both go into it,
// then the content folder is settled, and only then are the environment and the settings file
// written.
bool ModuleContentLocation::prepare(const std::string& dir, std::string& error)
{
    try {
        m_folder = std::make_unique<ormel2test::TempDir>();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // An empty dir asks for the demo content, which is written into the temporary folder under the
    // file name that checkContentArchive looks for.
    std::string content = dir;
    if (content.empty()) {
        content = m_folder->file("content");
        std::error_code failed;
        std::filesystem::create_directory(content, failed);
        if (failed) {
            error = "cannot make the folder " + content + ": " + failed.message();
            return false;
        }
        ormel2test::writeFile(content + "/" + Ormel2Controller::kContentFileName, ormel2test::demoArchive());
        // Catches a write that failed.
        if (!checkContentArchive(content, error))
            return false;
    }
    std::error_code failed;
    // The setting holds an absolute path, because a relative one would depend on the working
    // directory at the time it is read.
    const std::string absolute = std::filesystem::absolute(content, failed).string();
    if (failed) {
        error = "cannot find the folder " + content + ": " + failed.message();
        return false;
    }

    // The old value is copied into a string before setenv runs, as the pointer from getenv need
    // not survive that call.
    if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
        m_previousConfigHome = previous;
    const std::string configHome = m_folder->file("config");
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    // The module's per-user settings file in that folder, written by Qt as
    // the module reads it.
    QSettings settings(QString::fromStdString(configHome + "/Kivvora/Ormel!2.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Content"), QString::fromStdString(absolute));
    // QSettings may hold changes back until later. Syncing puts them on disk now, and the status
    // read next then covers the write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        error = "cannot write the module's settings below " + configHome;
        return false;
    }
    return true;
}

// Matches from strict to loose: bank and item numbers, the exact name, an equal key of letters and
// digits, and last a key that contains the wanted one. Text that reads as two numbers is never
// tried as a name. The choice is written only on success, and the messages list the candidates.
bool findPatch(const std::string& dir, const std::string& patch, PatchChoice& choice, std::string& error)
{
    KZStrataContent content;
    // Without a folder the demo archive is read from memory, so its patches can be looked up
    // before any file has been written.
    KZStrataFile* const file = dir.empty()
        ? static_cast<KZStrataFile*>(new MemoryStrataFile(demoArchive()))
        : KZStrataFile_stdio::open((dir + "/" + Ormel2Controller::kContentFileName).c_str());
    // The content owns the file from here, whether it opens or not.
    if (!file || !content.open(file)) {
        error = "cannot read the patches of the content archive";
        return false;
    }
    std::vector<PatchChoice> patches;
    for (int bank = 0; bank < KZStrataContent::kBankCount; ++bank) {
        const KZStrataBank* b = content.getBank(bank, kStrataPatchBank);
        // The test of b covers banks the content does not have: the loop then runs zero times.
        for (int item = 0; b && item < b->itemCount(); ++item) {
            if (b->item(item)->size == 0)
                continue; // an empty place in the bank
            char name[64];
            b->getItemName(item, name, sizeof name);
            patches.push_back({bank, item, name});
        }
    }

    int bank = 0;
    int item = 0;
    if (parsePatchNumbers(patch, bank, item)) {
        for (const PatchChoice& p : patches) {
            if (p.bank == bank && p.item == item) {
                choice = p;
                return true;
            }
        }
        error = "the content has no patch " + patch + "; its patches are:" + patchList(patches);
        return false;
    }
    const std::string key = nameKey(patch);
    std::vector<PatchChoice> same;
    std::vector<PatchChoice> containing;
    for (const PatchChoice& p : patches) {
        // An exact name ends the search at once, even when looser matches were gathered before it;
        // of several patches with the same exact name the first one wins.
        if (p.name == patch) {
            choice = p;
            return true;
        }
        // An empty key, from text without a letter or digit, must be kept out of the comparisons,
        // since every string contains the empty one and all patches would match.
        const std::string other = nameKey(p.name);
        if (!key.empty() && other == key)
            same.push_back(p);
        else if (!key.empty() && other.find(key) != std::string::npos)
            containing.push_back(p);
    }
    // Equal keys outrank containing ones: "piano" picks "Piano" although "Piano 2" contains it
    // too. The name is ambiguous only when the stronger group that has matches holds more than
    // one.
    const std::vector<PatchChoice>& found = same.empty() ? containing : same;
    if (found.size() == 1) {
        choice = found.front();
        return true;
    }
    if (found.empty())
        error = "the content has no patch named '" + patch + "'; its patches are:" + patchList(patches);
    else
        error = "'" + patch + "' names more than one patch:" + patchList(found);
    return false;
}

// Replaces the patch of the first part only. Its channel, and the patches and channels of the
// other three, stay as a newly initialised setup has them.
std::vector<OfflinePart> startPartsWithPartA(int bank, int item)
{
    gdl_Setup setup;
    setup.init();
    std::vector<OfflinePart> parts;
    for (int p = 0; p < 4; ++p)
        parts.push_back({setup.parts[p].bank, setup.parts[p].item, setup.channel[p]});
    parts[0].bank = bank;
    parts[0].item = item;
    return parts;
}

// Builds the record in layers: the setup's bytes go into an envelope, the envelope becomes the
// chunk of a SetupChunkSource, and PluginStateChunk writes that source to a stream. Parts beyond
// the fourth are ignored, and parts not given keep their start values. An empty result means the
// write failed; since renderModule takes an empty state as none to restore, the caller has to
// check for it.
std::vector<char> partSetupState(const OfflinePart* parts, int count, const OfflineEffects& effects)
{
    gdl_Setup setup;
    setup.init();
    for (int p = 0; p < count && p < 4; ++p) {
        setup.parts[p] = {parts[p].bank, parts[p].item};
        setup.channel[p] = parts[p].channel;
    }
    const int presets[2] = {effects.fx1Preset, effects.fx2Preset};
    for (int k = 0; k < 2; ++k) {
        // A negative preset leaves the one from the start setup in place, while 0 is a real
        // choice.
        if (presets[k] >= 0)
            setup.fxPreset[k] = presets[k];
    }
    PluginChunkEnvelope envelope;
    // The struct is copied as it lies in memory, so the payload follows its exact layout; a
    // changed field order or size changes the record.
    envelope.payload = QByteArray(reinterpret_cast<const char*>(&setup), static_cast<int>(sizeof setup));
    SetupChunkSource source(envelope.write());
    const auto stream = vst3::makeObject<vst3::MemoryStream>();
    if (PluginStateChunk::write(stream.get(), {&source, nullptr, nullptr}) != vst3::kResultOk)
        return {};
    return stream->bytes();
}

// Asks a newly initialised setup and not a constant, so the answer follows the start values that
// the other functions here build on.
int startChannelOfPartA()
{
    gdl_Setup setup;
    setup.init();
    return setup.channel[0];
}

// Both switches sit at frame 0 with the full normalised value, so they reach the module at offset
// 0 of the first block.
std::vector<ormel2host::RenderEvent> sendEffectsOn()
{
    using ormel2host::RenderEvent;
    return {RenderEvent::parameter(0, gdl_ParameterTable::kFx1On, 1.0),
        RenderEvent::parameter(0, gdl_ParameterTable::kFx2On, 1.0)};
}

// Translates MIDI messages into host events one for one, keeping their order and frames. Seven-bit
// values pass through midStep so that the module arrives at the same step again.
std::vector<ormel2host::RenderEvent> moduleEvents(const std::vector<OfflineEvent>& events)
{
    using ormel2host::RenderEvent;
    std::vector<RenderEvent> out;
    out.reserve(events.size());
    for (const OfflineEvent& e : events) {
        const MidiMessage& m = *e.message();
        const auto channel = static_cast<vst3::int16>(m.channel());
        const int data1 = m.data1 & 0x7F;
        const int data2 = m.data2 & 0x7F;
        switch (m.kind()) {
        case MidiMessage::NoteOn:
            // In MIDI a note on with velocity 0 means note off, so it falls through to that case.
            // The release velocity of a note off is not passed on.
            if (data2 > 0) {
                out.push_back(RenderEvent::noteOn(
                    e.frame, channel, static_cast<vst3::int16>(data1), static_cast<float>(midStep(data2, 127))));
                break;
            }
            [[fallthrough]];
        case MidiMessage::NoteOff:
            out.push_back(RenderEvent::noteOff(e.frame, channel, static_cast<vst3::int16>(data1)));
            break;
        case MidiMessage::Controller:
            out.push_back(
                RenderEvent::controller(e.frame, channel, static_cast<vst3::CtrlNumber>(data1), midStep(data2, 127)));
            break;
        case MidiMessage::ChannelPressure:
            // Channel pressure carries its value in the first data byte, unlike a controller
            // message, where that byte is the controller number.
            out.push_back(RenderEvent::controller(e.frame, channel, vst3::kAfterTouch, midStep(data1, 127)));
            break;
        case MidiMessage::PitchBend:
            // The first byte holds the low seven bits and the second the high seven. The centre
            // position (0 and 64) gives 8192, and 8192.5 / 16383 = 0.50006 truncates back to 8192.
            out.push_back(
                RenderEvent::controller(e.frame, channel, vst3::kPitchBend, midStep(data1 | (data2 << 7), 16383)));
            break;
        // Other kinds of message have no host event here and are dropped, so the result can be
        // shorter than the input.
        default:
            break;
        }
    }
    return out;
}

} // namespace ormel2render
