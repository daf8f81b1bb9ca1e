// The built module's process as a host calls it, loaded by its exports:
// 48 kHz, block 512, the demo content, 64 held notes on the channel that
// all four parts listen on (up to 256 voices). voices_per_core counts the
// notes times the parts, per CPU second.

#include "ormel2-host/HostObjects.h"
#include "ormel2-host/Module.h"
#include "ormel2-host/PluginInstance.h"
#include "tools/common/Bytes.h"
#include "tools/common/DemoContent.h"
#include "tools/common/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace vst3;

constexpr double kRate = 48000.0;
constexpr int kNotes = 64;
constexpr int kParts = 4;

void BM_ModuleProcess(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    // The module finds the demo content where a Windows install keeps it,
    // and its settings in a folder of its own.
    ormel2test::TempDir folder;
    const std::string programFiles = folder.path() + "/programs";
    const std::string content = programFiles + "/Kivvora/Ormel!2";
    std::filesystem::create_directories(content);
    ormel2test::writeFile(content + "/Ormel2.big", ormel2test::demoArchive());
    setenv("ProgramFiles", programFiles.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);

    const auto runLoop = makeObject<ormel2host::RunLoop>();
    const auto context = makeObject<ormel2host::HostApplication>(runLoop);
    std::string error;
    const auto module =
        ormel2host::Module::load(ORMEL2_MODULE_BUNDLE, error, static_cast<IHostApplication*>(context.get()));
    std::vector<ormel2host::ClassInfo> classes;
    if (!module || !module->readClasses(classes, error) || classes.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const ormel2host::ClassInfo* processor = nullptr;
    for (const ormel2host::ClassInfo& c : classes)
        if (c.category == kVstAudioEffectClass)
            processor = &c;
    ormel2host::PluginInstance instance(*module, context);
    if (!processor || !instance.open(processor->cid.data(), error) || !instance.start(kRate, frames, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    instance.context().sampleRate = kRate;
    runLoop->advance(400);
    for (int n = 0; n < kNotes; ++n)
        instance.inputEvents().addNoteOn(0, 0, static_cast<int16>(36 + n), 0.8f);
    // Past every attack, before anything else moves.
    for (int i = 0; i < 24000 / frames + 1; ++i)
        instance.process(frames);
    for (auto _ : state) {
        instance.process(frames);
        benchmark::DoNotOptimize(instance.output(0, 0));
    }
    state.counters["voices_per_core"] = benchmark::Counter(
        static_cast<double>(kNotes * kParts) * frames / kRate, benchmark::Counter::kIsIterationInvariantRate);
    instance.close();
}

BENCHMARK(BM_ModuleProcess)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace
