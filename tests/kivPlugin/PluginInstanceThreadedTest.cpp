#include "editor/Action.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/contracts/InterfaceIds.h"

#include "support/RecordingHostAdapter.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class CountingAction : public Action {
public:
    CountingAction(std::vector<int>& runs, int number)
        : m_runs(runs)
        , m_number(number)
    { }
    bool trigger() override
    {
        // Handed over to the thread that runs it before it was queued.
        m_runs.push_back(thread() == QThread::currentThread() ? m_number : -1);
        return true;
    }

private:
    std::vector<int>& m_runs;
    int m_number;
};

// Chunk restores queue alerts on the host's state thread while the
// user-interface thread's idle takes them: each runs once, in queue order, on
// the application's thread.
TEST(PluginInstanceThreaded, ActionsQueuedOnAnotherThreadRunOncePerIdleInOrder)
{
    constexpr int kActions = 2000;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ormel2test::RecordingHostAdapter host;
    auto* plugin = static_cast<Ormel2Plugin*>(kivPlugin::PluginFactory::create("KIVPluginInstance", &host));
    ASSERT_NE(plugin, nullptr);
    plugin->queryInterface(kivPlugin::kDspInterfaceId);

    std::vector<int> runs; // written by idle only
    std::atomic<bool> done{false};
    std::thread state([&] {
        for (int i = 0; i < kActions; ++i)
            plugin->queueDeferredAction(new CountingAction(runs, i));
        done = true;
    });
    int idles = 0;
    while (!done || plugin->deferredActionCount() > 0) {
        const std::size_t before = runs.size();
        plugin->idle();
        EXPECT_LE(runs.size(), before + 1);
        ++idles;
    }
    state.join();
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kActions));
    for (int i = 0; i < kActions; ++i)
        ASSERT_EQ(runs[static_cast<std::size_t>(i)], i);
    EXPECT_GE(idles, kActions);
    plugin->release();
}

} // namespace
