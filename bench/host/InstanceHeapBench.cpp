// The heap one instance holds: the instrument's processor made in this
// process, initialised, its demo content opened and played for a second,
// with every operator new and delete of the binary counted in bytes (all
// threads, the loader's too). Reported as counters, once.

#include "host/KivVstProcess.h"
#include "ormel2-host/HostObjects.h"
#include "tools/common/DemoContent.h"
#include "tools/common/TempDir.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Usable bytes of the blocks now held through the operators below. Constant-initialised, so
// allocations made by static constructors before main are counted correctly too.
std::atomic<long long> g_live{0};
// Highest g_live reached since the benchmark last set it to its own baseline.
std::atomic<long long> g_peak{0};

void* counted(std::size_t size)
{
    // malloc(0) may return null, which would look like an exhausted heap; operator new must give a
    // real pointer for size 0.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    // The usable size is counted, not the requested one, because uncounted can ask for the same
    // number again without storing it. fetch_add returns the old total, so the size is added once
    // more: 1000 live plus a 24-byte block gives 1024.
    const long long live =
        g_live.fetch_add(static_cast<long long>(malloc_usable_size(p))) + static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends as soon as another thread has stored a
    // higher value.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void uncounted(void* p) noexcept
{
    if (!p)
        return;
    // The size has to be read while the block still exists, hence before free.
    g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

} // namespace

// Over-aligned forms keep the library's own operators: nothing here asks for them.
void* operator new(std::size_t size)
{
    return counted(size);
}
void* operator new[](std::size_t size)
{
    return counted(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms report failure as null; an exception leaving a noexcept function would end
    // the process.
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    uncounted(p);
}
void operator delete[](void* p) noexcept
{
    uncounted(p);
}
// The size passed in is ignored: it is the requested size, which can be smaller than the usable
// size that was added.
void operator delete(void* p, std::size_t) noexcept
{
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    uncounted(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    uncounted(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    uncounted(p);
}

namespace {

using namespace vst3;

void BM_InstanceHeap(benchmark::State& state)
{
    ormel2test::TempDir folder;
    ormel2test::installContentFolder(folder.path() + "/programs", true);
    // Set before the instance is made, so that a configuration lookup lands in the temporary
    // folder and not in the user's own.
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);

    constexpr int32 kFrames = 512;
    // Buffers, run loop and host context are allocated before the baseline is read and so stay out
    // of the figures.
    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    const auto runLoop = makeObject<ormel2host::RunLoop>();
    const auto context = makeObject<ormel2host::HostApplication>(runLoop);
    double afterLoad = 0.0, peak = 0.0;
    for (auto _ : state) {
        // Both figures are differences from this baseline. Setting the peak to it discards any
        // higher mark left by the setup above.
        const long long before = g_live.load();
        g_peak.store(before);
        {
            const auto processor =
                IPtr<IAudioProcessor>::adopt(static_cast<IAudioProcessor*>(KivVstProcess::createInstance()));
            const IPtr<IComponent> component = queryAs<IComponent>(processor.get());
            component->initialize(static_cast<IHostApplication*>(context.get()));
            ProcessSetup setup{kRealtime, kSample32, kFrames, 48000.0};
            processor->setupProcessing(setup);
            component->setActive(true);
            runLoop->advance(400);
            AudioBusBuffers out{};
            out.numChannels = 2;
            out.channelBuffers32 = outputs;
            ProcessData data{};
            data.processMode = kRealtime;
            data.symbolicSampleSize = kSample32;
            data.numSamples = kFrames;
            data.numOutputs = 1;
            data.outputs = &out;
            // 94 blocks of 512 frames are 48128 frames, just over one second at 48 kHz. The run
            // loop advances between blocks, so timed work gets its turn as well.
            for (int i = 0; i < 94; ++i) {
                processor->process(data);
                runLoop->advance(10);
            }
            // Read while the instance is still active and referenced; after terminate and the end
            // of this scope its memory would no longer be counted.
            afterLoad = static_cast<double>(g_live.load() - before);
            peak = static_cast<double>(g_peak.load() - before);
            component->setActive(false);
            component->terminate();
        }
    }
    state.counters["heap_MB_after_load"] = afterLoad / 1e6;
    state.counters["heap_MB_peak"] = peak / 1e6;
}

BENCHMARK(BM_InstanceHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
