// Restoring the instance's setup block as a host restores a state: the
// chunk envelope around the setup record, applied to an instance made
// through the factory (no content), and the idle tick after it. A record
// of a 1.x writer also re-makes the assignment of every controller slot.

#include "kiv/FourCC.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "kivPlugin/contracts/PluginChunkEnvelope.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

const std::uint32_t kSetupId = kiv::fourCC("chnk");
// The setup record's version word follows its four magic bytes.
constexpr int kVersionOffset = 4;
constexpr std::int32_t kVersion = 204000000;
constexpr std::int32_t kLast1xVersion = 199999999;

struct Instance {
    Instance()
        : plugin(kivPlugin::PluginFactory::create("KIVPluginInstance", &adapter))
    {
        plugin->queryInterface(kivPlugin::kDspInterfaceId);
    }
    ~Instance() { plugin->release(); }

    // The instance's own setup block, its record stamped with version.
    QByteArray setupBlock(std::int32_t version)
    {
        int size = 0;
        void* const data = plugin->getChunk(kSetupId, &size);
        PluginChunkEnvelope envelope = PluginChunkEnvelope::read(data, size, false);
        std::free(data);
        if (envelope.payload.size() >= kVersionOffset + static_cast<int>(sizeof version))
            std::memcpy(envelope.payload.data() + kVersionOffset, &version, sizeof version);
        return envelope.write();
    }

    kivPlugin::CExternalInterfaceAdapter adapter;
    kivPlugin::CPlugin* plugin;
};

void restoreSetup(benchmark::State& state, std::int32_t version)
{
    Instance instance;
    const QByteArray block = instance.setupBlock(version);
    for (auto _ : state) {
        benchmark::DoNotOptimize(instance.plugin->setChunk(kSetupId, block.constData(), block.size()));
        instance.plugin->idle();
    }
}

void BM_RestoreSetup(benchmark::State& state)
{
    restoreSetup(state, kVersion);
}

void BM_RestoreSetupOfA1xWriter(benchmark::State& state)
{
    restoreSetup(state, kLast1xVersion);
}

BENCHMARK(BM_RestoreSetup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestoreSetupOfA1xWriter)->Unit(benchmark::kMicrosecond);

} // namespace
