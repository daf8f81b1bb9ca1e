// Feeds arbitrary bytes to both readers of the host state record, against a
// plug-in instance built through the factory and an editor that copies the
// block it is given. The first byte picks the reader and the preset flag.
// Then writes the state again and runs the idle tick.
#include "common/FuzzTarget.h"

#include "host/PluginStateChunk.h"
#include "kiv/FourCC.h"
#include "kivPlugin/CSolvanePlugin.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "platform/vst3/MemoryStream.h"
#include "support/NullEditor.h"
#include "support/RecordingHostAdapter.h"

#include <algorithm>
#include <string>

namespace {

// Keeps a copy of what it restores, so that a block read out of bounds shows.
class CopyingEditor : public ormel2test::NullEditor {
public:
    bool restoreState(const char* data, long size, bool) override
    {
        m_state.assign(data, static_cast<std::size_t>(size));
        return true;
    }
    const char* saveState(int* size) override
    {
        *size = static_cast<int>(m_state.size());
        return m_state.empty() ? nullptr : m_state.data();
    }

private:
    std::string m_state;
};

struct Rig {
    Rig()
        : plugin(dynamic_cast<CSolvanePlugin*>(kivPlugin::PluginFactory::create("KIVPluginInstance", &host)))
    {
        plugin->registerInterface(&host, kivPlugin::kAutomationId);
        plugin->registerInterface(&host, kivPlugin::kHostAdapterId);
        dsp = kiv::queryInterfaceAs<kivPlugin::IDSPInterface>(plugin, kivPlugin::kDspInterfaceId);
        host.setDspInterface(dsp);
        startAssignments = plugin->assignments()->toByteArray(plugin->rootNodeCell());
        startCount = plugin->assignments()->assignmentCount();
    }

    PluginStateChunk::Parties parties() { return {plugin, dsp, &editor}; }

    ormel2test::RecordingHostAdapter host;
    CSolvanePlugin* plugin;
    kivPlugin::IDSPInterface* dsp = nullptr;
    CopyingEditor editor;
    // The table the instance starts with. An input that leaves the table
    // longer or shorter is followed by it: what inputs leave in the table
    // (a 1.x setup adds assignments on every restore) never piles up.
    QByteArray startAssignments;
    int startCount = 0;
};

Rig& rig()
{
    static Rig* const r = new Rig();
    return *r;
}

std::vector<char> stateOf(Rig& r)
{
    vst3::MemoryStream stream;
    PluginStateChunk::write(&stream, r.parties());
    return stream.bytes();
}

std::vector<char> seed(char selector, const std::vector<char>& record)
{
    std::vector<char> bytes(record.size() + 1);
    bytes[0] = selector;
    std::copy(record.begin(), record.end(), bytes.begin() + 1);
    return bytes;
}

// A header, zeros up to offset, then the record.
std::vector<char> behindHeader(std::int32_t magic, std::size_t offset, const std::vector<char>& record)
{
    std::vector<char> bytes(offset, 0);
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(magic) >> (8 * i)) & 0xFF);
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Rig& r = rig();
    // The host side's record of calls would grow with every input.
    r.host.calls.clear();
    if (r.plugin->assignments()->assignmentCount() != r.startCount)
        r.plugin->assignments()->fromByteArray(r.startAssignments);
    vst3::MemoryStream stream(data + 1, size - 1);
    if (data[0] & 1)
        PluginStateChunk::readForController(&stream, r.parties());
    else
        PluginStateChunk::readForProcessor(&stream, r.parties(), (data[0] & 2) != 0);
    stateOf(r);
    // Idle ticks as a host runs them between restores: alerts of refused
    // chunks, and what the restore left to free.
    for (int tick = 0; tick < 8 || r.plugin->deferredActionCount() > 0; ++tick)
        r.plugin->idle();
    return 0;
}

void ormel2WriteSeeds(const std::string& dir)
{
    Rig& r = rig();
    ormel2WriteSeed(dir, "default-processor", seed(0, stateOf(r)));
    ormel2WriteSeed(dir, "default-controller", seed(1, stateOf(r)));

    for (int i = 0; i < r.dsp->getParameterCount(false); ++i)
        r.dsp->setParameter(i, static_cast<float>(i % 10) / 10.0f);
    const char setup[] = "GDL1 setup";
    r.plugin->setChunk(kiv::fourCC("chna"), setup, sizeof setup);
    r.plugin->assignments()->addAssignment(r.dsp, 74, 3);
    const char page[] = "page state";
    r.editor.restoreState(page, sizeof page, false);
    const std::vector<char> edited = stateOf(r);
    ormel2WriteSeed(dir, "edited-preset", seed(2, edited));
    ormel2WriteSeed(dir, "edited-controller", seed(1, edited));
    ormel2WriteSeed(dir, "wrapped-processor",
        seed(0, behindHeader(PluginStateChunk::kWrapperMagic, PluginStateChunk::kProcessorWrapperOffset, edited)));
    ormel2WriteSeed(dir, "wrapped-controller",
        seed(1, behindHeader(PluginStateChunk::kWrapperMagic, PluginStateChunk::kControllerWrapperOffset, edited)));
    ormel2WriteSeed(dir, "preset-file",
        seed(0, behindHeader(PluginStateChunk::kPresetMagic, PluginStateChunk::kPresetCountOffset, edited)));
    ormel2WriteSeed(
        dir, "cut", seed(0, std::vector<char>(edited.begin(), edited.begin() + static_cast<long>(edited.size() / 2))));
}
