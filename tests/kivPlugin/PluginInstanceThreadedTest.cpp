#include "editor/Action.h"
#include "kivPlugin/InterfaceIds.h"
#include "kivPlugin/Ormel2Plugin.h"

#include "support/RecordingHostAdapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class CountingAction : public Action {
public:
    CountingAction(std::vector<int>& runs, int number) : m_runs(runs), m_number(number) {}
    bool trigger() override
    {
        m_runs.push_back(m_number);
        return true;
    }

private:
    std::vector<int>& m_runs;
    int m_number;
};

// Chunk restores queue alerts on the host's state thread while the
// user-interface thread's idle takes them: each runs once, in queue order.
TEST(PluginInstanceThreaded, ActionsQueuedOnAnotherThreadRunOncePerIdleInOrder)
{
    constexpr int kActions = 2000;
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
