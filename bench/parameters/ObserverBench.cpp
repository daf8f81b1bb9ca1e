#include "parameters/R7ObserverChain.h"
#include "parameters/kzDSP.h"
#include "parameters/kzDSPProxy.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

// Every allocation of the process is counted, so a figure can show that the
// measured calls allocate nothing.
namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr int kRows = 181; // as many as the instrument's root DSP
constexpr int kBatch = 10000;

class BenchDSP : public kzDSP {
public:
    BenchDSP()
        : kzDSP(nullptr, nullptr)
        , m_keys(kRows)
        , m_rows(kRows)
    {
        for (int i = 0; i < kRows; ++i) {
            m_keys[i] = "PARAM" + std::to_string(i);
            m_rows[i] = {i, m_keys[i].c_str(), -1, 0.0f, m_keys[i].c_str(), nullptr, nullptr, 0, nullptr};
        }
        setParameterTable(m_rows.data(), kRows, kRows);
    }

private:
    std::vector<std::string> m_keys;
    std::vector<kzParameterDescriptor> m_rows;
};

class CountingTarget : public kzObserver {
public:
    void notify(kzDSP*, int, int, float value, void*, int) override
    {
        ++reports;
        benchmark::DoNotOptimize(value);
    }
    long reports = 0;
};

// A DSP watched by three editor proxies.
struct Watched {
    Watched()
    {
        for (int i = 0; i < 3; ++i) {
            proxies.push_back(std::make_unique<kzDSPProxy>(&dsp, &targets[i]));
            proxies.back()->attach();
        }
    }

    BenchDSP dsp;
    CountingTarget targets[3];
    std::vector<std::unique_ptr<kzDSPProxy>> proxies;
};

float valueOf(int i)
{
    return static_cast<float>(i & 1023) / 1024.0f;
}

struct Figures {
    double seconds = 0.0;
    long calls = 0;
    long allocations = 0;

    // One batch of changes on the calling thread; answers its time.
    double runBatch(kzDSP& dsp)
    {
        const long before = g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            dsp.setParameter(i % kRows, valueOf(i));
        const auto end = std::chrono::steady_clock::now();
        allocations += g_allocations.load() - before;
        const double batchSeconds = std::chrono::duration<double>(end - start).count();
        seconds += batchSeconds;
        calls += kBatch;
        return batchSeconds;
    }

    void report(benchmark::State& state) const
    {
        state.counters["ns_per_call"] = benchmark::Counter(calls ? seconds * 1e9 / static_cast<double>(calls) : 0.0);
        state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations));
        state.SetItemsProcessed(calls);
    }
};

// The audio thread's case: the changes are held back for the next idle. Each
// batch runs on a thread of its own (the benchmark's thread loaded the
// library); the idle flush after it is not measured.
void setParameterOffLoaderThread(benchmark::State& state)
{
    Watched watched;
    Figures figures;
    for (auto _ : state) {
        double batchSeconds = 0.0;
        std::thread audio([&] { batchSeconds = figures.runBatch(watched.dsp); });
        audio.join();
        state.SetIterationTime(batchSeconds);
        watched.dsp.idle();
    }
    figures.report(state);
}

// The editor's case: every change reaches the three proxies at once.
void setParameterOnLoaderThread(benchmark::State& state)
{
    Watched watched;
    Figures figures;
    for (auto _ : state)
        state.SetIterationTime(figures.runBatch(watched.dsp));
    figures.report(state);
}

// The idle tick after a block that moved every parameter.
void flushEveryParameter(benchmark::State& state)
{
    Watched watched;
    for (auto _ : state) {
        state.PauseTiming();
        std::thread audio([&] {
            for (int i = 0; i < kRows; ++i)
                watched.dsp.setParameter(i, valueOf(i));
        });
        audio.join();
        state.ResumeTiming();
        watched.dsp.idle();
    }
}

BENCHMARK(setParameterOffLoaderThread)->UseManualTime();
BENCHMARK(setParameterOnLoaderThread)->UseManualTime();
BENCHMARK(flushEveryParameter);

} // namespace
