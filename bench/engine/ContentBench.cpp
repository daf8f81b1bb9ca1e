/*
 * Measures how long content takes to open a wide archive, from memory and from a file, and how
 * long one memory pass takes to load samples. Setup and teardown run with the timer paused, so the
 * figures cover just the call under test. Each pass starts from the same state: the open
 * benchmarks make a new content object, while the sample benchmark unloads everything before it
 * repeats.
 */
#include "engine/content/KZStrataContent.h"
#include "engine/content/KZStrataFile.h"

#include "tools/common/Bytes.h"
#include "tools/common/ContentItems.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/MemoryStrataFile.h"
#include "tools/common/TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using ormel2test::Bytes;

// 128 patch banks of 128 items.
const Bytes& wideArchive()
{
    // Built at the first call and then shared by both open benchmarks. They call this before their
    // loops, so the building is not timed. The item data alone is 128 * 128 * 256 bytes, or 4 MiB.
    static const Bytes archive = [] {
        ormel2test::ContentWriter content;
        for (int bank = 0; bank < 128; ++bank) {
            ormel2test::BankWriter& b = content.addBank(1, bank, "Bank " + std::to_string(bank), "benchmark");
            for (int item = 0; item < 128; ++item)
                b.addItem("Patch " + std::to_string(item), Bytes(256, static_cast<char>(item)), "a patch");
        }
        return content.archive();
    }();
    return archive;
}

// Opens the file before handing it over, which keeps that cost in the caller's paused section.
KZStrataFile* qtFile(const std::string& path)
{
    auto* file = new KZStrataFile_QFile(QString::fromStdString(path));
    file->file().open(QIODevice::ReadOnly);
    return file;
}

void openWideArchiveFromMemory(benchmark::State& state)
{
    const Bytes& archive = wideArchive();
    for (auto _ : state) {
        state.PauseTiming();
        auto content = std::make_unique<KZStrataContent>();
        auto* file = new ormel2test::MemoryStrataFile(archive);
        state.ResumeTiming();
        benchmark::DoNotOptimize(content->open(file));
        state.PauseTiming();
        // Destroyed while the timer is paused, so the figure covers opening only.
        content.reset();
        state.ResumeTiming();
    }
    state.counters["banks"] = 128;
    state.counters["items"] = 128 * 128;
}

void openWideArchiveFromFile(benchmark::State& state)
{
    const ormel2test::TempDir temp;
    const std::string path = temp.file("wide.big");
    ormel2test::writeFile(path, wideArchive());
    for (auto _ : state) {
        state.PauseTiming();
        auto content = std::make_unique<KZStrataContent>();
        KZStrataFile* file = qtFile(path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(content->open(file));
        state.PauseTiming();
        content.reset();
        state.ResumeTiming();
    }
}

// One idle pass that loads about 8 MiB of samples: 100 samples of 100 kB
// named by one keymap, read from an archive file.
void loadEightMiBOfSamples(benchmark::State& state)
{
    constexpr int kSamples = 100;
    // 100 samples of 100,000 bytes make 10,000,000 bytes, more than 8 MiB (8,388,608), so a pass
    // of that size does not run out of samples.
    constexpr std::size_t kSize = 100 * 1000;
    const ormel2test::TempDir temp;
    const std::string path = temp.file("samples.big");
    {
        ormel2test::ContentWriter content;
        ormel2test::BankWriter& bank = content.addBank(2, 12, "Big");
        std::vector<ormel2test::Zone> zones(kSamples);
        for (int i = 0; i < kSamples; ++i) {
            zones[i].highKey = zones[i].highVelocity = i + 1 < kSamples ? 1 : 127;
            // Every zone names its own sample, so loading the one keymap asks for all 100.
            zones[i].sample = static_cast<std::uint32_t>(bank.addSample(Bytes(kSize, static_cast<char>(i))));
        }
        bank.addItem("Map", ormel2test::keymapItem(zones, ormel2test::KeymapMode::Range));
        content.write(path);
    }
    // One object serves all passes, which is why each pass has to end with nothing loaded.
    KZStrataContent content;
    content.open(qtFile(path));
    std::int64_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        content.requestLoad(2, 12, 0, false);
        content.manageMemory(); // touched in this tick
        content.manageMemory(); // the keymap
        // Taken after the keymap is in, so the difference counts only what the timed call adds.
        const std::int64_t before = content.memoryTotal();
        state.ResumeTiming();
        content.manageMemory();
        state.PauseTiming();
        loaded += content.memoryTotal() - before;
        content.requestUnload(2, 12, 0, false);
        // Repeats until the total is back to 0; samples left in memory would make the next pass
        // load less.
        while (content.memoryTotal() != 0)
            content.manageMemory();
        state.ResumeTiming();
    }
    // The sum over all passes, divided by their number for the counter; the line below uses the
    // undivided sum for the throughput.
    state.counters["bytes per pass"] = benchmark::Counter(double(loaded), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(loaded);
}

BENCHMARK(openWideArchiveFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(openWideArchiveFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(loadEightMiBOfSamples)->Unit(benchmark::kMillisecond);

} // namespace
