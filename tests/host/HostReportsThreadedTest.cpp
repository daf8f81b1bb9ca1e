// MIDI controllers moved on the audio thread while the user-interface thread
// reads parameter infos and runs the idle tick: the instrument itself, made
// as the factory makes it, under ThreadSanitizer.

#include "HostRig.h"

#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/Router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace vst3;

// Records what the host hears and counts the calls that come from another
// thread than the one that made it.
class InterfaceThreadHandler : public ormel2host::ComponentHandler {
public:
    tresult beginEdit(ParamID id) override
    {
        check();
        return ComponentHandler::beginEdit(id);
    }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        check();
        return ComponentHandler::performEdit(id, value);
    }
    tresult endEdit(ParamID id) override
    {
        check();
        return ComponentHandler::endEdit(id);
    }

    std::atomic<int> offThread{0};

protected:
    ~InterfaceThreadHandler() override = default;

private:
    void check()
    {
        if (std::this_thread::get_id() != m_thread)
            offThread.fetch_add(1);
    }
    const std::thread::id m_thread = std::this_thread::get_id();
};

TEST(HostReportsThreaded, ControllersMovedWhileTheInterfaceReadsParameterInfos)
{
    hosttest::IsolatedSettings settings{std::string()};
    hosttest::Processor processor;
    hosttest::Controller controller;
    ASSERT_EQ(processor.initialize(), kResultOk);
    ASSERT_EQ(controller.initialize(processor.context()), kResultOk);
    controller.connect(processor);
    const IPtr<InterfaceThreadHandler> handler = makeObject<InterfaceThreadHandler>();
    controller.controller()->setComponentHandler(handler.get());
    ASSERT_EQ(processor.setup(44100.0, 512), kResultOk);

    // Controllers of the default assignments (pans, edit knobs, levels, an
    // effect knob with a live text), and one on a depth row, whose type the
    // info of the row follows.
    auto* const plugin = dynamic_cast<Ormel2Plugin*>(processor.get().instance());
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(plugin->assignments()->addAssignment(plugin->rootDsp(), 3, 25), nullptr);
    struct Moved {
        int controller;
        ParamID row;
    };
    const Moved moved[] = {{10, 14}, {12, 39}, {16, 7}, {17, 8}, {20, 13}, {21, 38}, {102, 108}, {3, 25}};

    constexpr int kBlocks = 300;
    std::atomic<bool> done{false};
    std::map<ParamID, int> sent;
    std::thread audio([&] {
        hosttest::Block block;
        for (int b = 0; b < kBlocks; ++b) {
            // One block's reports at a time wait for the tick, so that the
            // queue never fills and every one of them is heard.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (processor.get().hostEdits().pending() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            block.changes.clear();
            for (std::size_t m = 0; m < std::size(moved); ++m) {
                const double value = static_cast<double>((b * 7 + static_cast<int>(m) * 13) % 128) / 127.0;
                block.point(kivvst::kMidiControllerParamBase + static_cast<ParamID>(moved[m].controller),
                    static_cast<int32>(m * 50), value);
                ++sent[moved[m].row];
            }
            processor.audio()->process(block.prepare(512));
        }
        done.store(true);
    });

    KivVstController& edit = controller.get();
    int infos = 0;
    while (!done.load()) {
        for (int32 i = 0; i < 148; ++i) {
            ParameterInfo info{};
            if (edit.getParameterInfo(i, info) == kResultOk)
                ++infos;
        }
        processor.get().idleTick();
    }
    audio.join();
    processor.get().idleTick();

    EXPECT_GT(infos, 0);
    EXPECT_EQ(handler->offThread.load(), 0);
    std::map<ParamID, int> heard;
    std::map<ParamID, double> last;
    for (const ormel2host::HandlerCall& call : handler->calls()) {
        ASSERT_EQ(call.kind, ormel2host::HandlerCall::PerformEdit);
        ++heard[call.id];
        last[call.id] = call.value;
    }
    // Each move once: none twice, none lost.
    EXPECT_EQ(heard, sent);
    for (const Moved& m : moved)
        EXPECT_FLOAT_EQ(static_cast<float>(last[m.row]), plugin->router()->getParameter(static_cast<int>(m.row)))
            << m.row;
    EXPECT_EQ(processor.get().hostEdits().dropped(), 0);

    controller.terminate();
    EXPECT_EQ(processor.terminate(), kResultOk);
}

} // namespace
