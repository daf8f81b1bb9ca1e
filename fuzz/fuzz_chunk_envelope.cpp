// Feeds arbitrary bytes to a plug-in instance as state blocks: the first byte
// picks the block's id, the rest is the block. Then saves the state again
// and runs the idle tick.
#include "common/FuzzTarget.h"

#include "kiv/FourCC.h"
#include "kivPlugin/CSolvanePlugin.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "kivPlugin/contracts/PluginChunkEnvelope.h"

#include <algorithm>
#include <cstdlib>

namespace {

const std::uint32_t kIds[] = {kiv::fourCC("chnk"), kiv::fourCC("chna"), kiv::fourCC("chck"), kiv::fourCC("midi"),
    kiv::fourCC("prst"), kiv::fourCC("plfi"), kiv::fourCC("elck"), kiv::fourCC("ltcy")};
constexpr std::size_t kIdCount = sizeof(kIds) / sizeof(kIds[0]);

struct Instance {
    Instance()
        : plugin(dynamic_cast<CSolvanePlugin*>(kivPlugin::PluginFactory::create("KIVPluginInstance", &adapter)))
    {
        plugin->queryInterface(kivPlugin::kDspInterfaceId);
        startAssignments = plugin->assignments()->toByteArray(plugin->rootNodeCell());
        startCount = plugin->assignments()->assignmentCount();
    }

    kivPlugin::CExternalInterfaceAdapter adapter;
    CSolvanePlugin* plugin;
    // The table the instance starts with. An input that leaves the table
    // longer or shorter is followed by it: what inputs leave in the table
    // (a 1.x setup adds assignments on every restore) never piles up.
    QByteArray startAssignments;
    int startCount = 0;
};

Instance& shared()
{
    static Instance* const instance = new Instance();
    return *instance;
}

CSolvanePlugin& instance()
{
    return *shared().plugin;
}

std::vector<char> chunkOf(std::uint32_t id)
{
    int size = 0;
    void* data = instance().getChunk(id, &size);
    if (!data)
        return {};
    std::vector<char> bytes(static_cast<char*>(data), static_cast<char*>(data) + size);
    std::free(data);
    return bytes;
}

std::vector<char> seed(std::size_t idIndex, const std::vector<char>& block)
{
    std::vector<char> bytes(block.size() + 1);
    bytes[0] = static_cast<char>(idIndex);
    std::copy(block.begin(), block.end(), bytes.begin() + 1);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    CSolvanePlugin& plugin = instance();
    if (plugin.assignments()->assignmentCount() != shared().startCount)
        plugin.assignments()->fromByteArray(shared().startAssignments);
    const std::uint32_t id = kIds[data[0] % kIdCount];
    plugin.setChunk(id, data + 1, static_cast<int>(size - 1));
    chunkOf(kiv::fourCC("chnk"));
    chunkOf(kiv::fourCC("midi"));
    // Idle ticks as a host runs them between restores: alerts of refused
    // blocks, and what the restore left to free.
    for (int tick = 0; tick < 8 || plugin.deferredActionCount() > 0; ++tick)
        plugin.idle();
    return 0;
}

void ormel2WriteSeeds(const std::string& dir)
{
    CSolvanePlugin& plugin = instance();
    const std::vector<char> setup = {'G', 'D', 'L', '1', 0, 1, 2, 3};
    plugin.setChunk(kiv::fourCC("chna"), setup.data(), static_cast<int>(setup.size()));
    ormel2WriteSeed(dir, "chnk", seed(0, chunkOf(kiv::fourCC("chnk"))));
    ormel2WriteSeed(dir, "chna", seed(1, chunkOf(kiv::fourCC("chnk"))));
    ormel2WriteSeed(dir, "midi", seed(3, chunkOf(kiv::fourCC("midi"))));
    ormel2WriteSeed(dir, "raw-marker", seed(0, {char(0xDE), char(0xAD), char(0xBE), char(0xEF)}));

    PluginChunkEnvelope newer;
    newer.minimumReaderVersion = PluginChunkEnvelope::kWriterVersion + 1;
    newer.payload = QByteArray("GDL1", 4);
    const QByteArray refused = newer.write();
    ormel2WriteSeed(dir, "newer", seed(0, std::vector<char>(refused.begin(), refused.end())));

    PluginChunkEnvelope tooMany;
    tooMany.hasAssignments = true;
    tooMany.assignments = QByteArray("\x00\x00\x10\x01", 4);
    const QByteArray count = tooMany.write();
    ormel2WriteSeed(dir, "midi-4097", seed(3, std::vector<char>(count.begin(), count.end())));
    ormel2WriteSeed(dir, "plfi", seed(5, {}));
}
