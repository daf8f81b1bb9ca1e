#include "parameters/R7ObserverChain.h"
#include "parameters/kzDSPProxy.h"

#include "ObserverTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using observertest::RecordingTarget;
using observertest::Report;
using observertest::TableDSP;

constexpr int kParams = 16;

// Exact in a float for every call number used here.
float valueOfCall(int call)
{
    return static_cast<float>(call) / 1048576.0f;
}

TEST(ObserverChainThreaded, AMillionChangesWhileProxiesComeAndGo)
{
    constexpr int kCalls = 1000000;
    TableDSP dsp{kParams};
    RecordingTarget keeperTarget;
    kzDSPProxy keeper(&dsp, &keeperTarget);
    keeper.attach();

    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int call = 0; call < kCalls; ++call)
            dsp.setParameter(call % kParams, valueOfCall(call));
        done.store(true);
    });

    struct Visitor {
        RecordingTarget target;
        std::unique_ptr<kzDSPProxy> proxy;
    };
    std::array<Visitor, 4> visitors;
    int round = 0;
    while (!done.load()) {
        Visitor& v = visitors[round % visitors.size()];
        v.proxy.reset();
        v.proxy = std::make_unique<kzDSPProxy>(&dsp, &v.target);
        v.proxy->attach();
        dsp.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++round;
    }
    audio.join();
    dsp.idle();

    // Entries are reused: the keeper and at most four visitors.
    EXPECT_LE(Kiv::R7::R7ObserverChain::find(&dsp)->entryCount(), 5);

    // Every report is a later value than the one before for its parameter,
    // and the last one is the parameter's last value.
    std::array<float, kParams> last;
    last.fill(-1.0f);
    for (const Report& r : keeperTarget.reports) {
        ASSERT_EQ(r.source, &dsp);
        ASSERT_EQ(r.event, kzEventValueChanged);
        ASSERT_TRUE(r.index >= 0 && r.index < kParams) << r.index;
        ASSERT_GT(r.value, last[r.index]) << r.index;
        last[r.index] = r.value;
    }
    for (int index = 0; index < kParams; ++index) {
        const int lastCall = kCalls - kParams + ((index - kCalls % kParams + kParams) % kParams);
        EXPECT_EQ(last[index], valueOfCall(lastCall)) << index;
        EXPECT_EQ(dsp.getParameter(index), valueOfCall(lastCall)) << index;
    }
}

// An editor object that embeds a proxy; reports reach it on the raising thread.
struct Widget : kzObserver {
    explicit Widget(kzDSP* dsp, std::atomic<int>* late)
        : proxy(dsp, this)
        , m_late(late)
    { }

    void notify(kzDSP*, int, int, float, void*, int) override
    {
        if (detached.load())
            m_late->fetch_add(1);
        seen.fetch_add(1);
    }

    kzDSPProxy proxy;
    std::atomic<bool> detached{false};
    std::atomic<int> seen{0};

private:
    std::atomic<int>* m_late;
};

TEST(ObserverChainThreaded, NoReportReachesAProxyAfterItsDetachReturns)
{
    TableDSP dsp{kParams};
    std::atomic<int> late{0};
    std::atomic<bool> done{false};
    Widget first(&dsp, &late);
    first.proxy.attach();
    std::thread audio([&] {
        // Data reports are never held back: they reach the proxies on this thread.
        while (!done.load())
            dsp.raise(kzEventDataChanged, 1, 0.5f);
    });

    for (int i = 0; i < 2000; ++i) {
        auto widget = std::make_unique<Widget>(&dsp, &late);
        widget->proxy.attach();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (widget->seen.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_GT(widget->seen.load(), 0);
        widget->proxy.detach();
        widget->detached.store(true);
        // The widget and its proxy are freed here while reports keep coming.
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(late.load(), 0);
    EXPECT_GT(first.seen.load(), 0);
}

} // namespace
