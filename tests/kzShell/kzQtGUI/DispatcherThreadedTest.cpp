// Reports that reach the Dispatcher from other threads.
#include "BindingRig.h"
#include "SkinTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using ormel2test::BindingDsp;
using ormel2test::CountingFactory;
using ormel2test::DspPtr;
using ormel2test::ProbeWidget;

// Raises DSP changes on a second thread and checks that they wait until the editor thread, here
// the test's own, collects them. The fixture ties one DSP, Dispatcher, hook and widget together;
// flushPending is the point where deferred reports take effect. The last test rebinds the widget
// while another thread keeps reporting.
constexpr int kFx1Changed = static_cast<int>(kiv::fourCC("fx1c"));

class DispatcherThreaded : public testing::Test {
protected:
    DispatcherThreaded() { dispatcher.setHook(factory); }

    int triggers(int id) { return (*factory->triggers)[id]; }

    ormel2test::WithApplication application;
    DspPtr dsp{new BindingDsp};
    CountingFactory* factory = new CountingFactory;
    Dispatcher dispatcher{dsp.get()};
    ProbeWidget widget;
};

TEST_F(DispatcherThreaded, ADataChangeRaisedOnAnotherThreadWaitsForTheFlush)
{
    ASSERT_TRUE(dispatcher.bindWidget(&widget, "./user:fx1c|./user:162"));
    EXPECT_EQ(triggers(kFx1Changed), 1);
    // The join makes sure the raise is complete, so a count still at 1 means deferred, not merely
    // late.
    std::thread([&] { dsp->raise(kzEventDataChanged, kFx1Changed, 0.0f); }).join();
    EXPECT_EQ(triggers(kFx1Changed), 1);
    dispatcher.flushPending();
    EXPECT_EQ(triggers(kFx1Changed), 2);
    EXPECT_EQ(triggers(162), 1);
    dispatcher.flushPending();
    EXPECT_EQ(triggers(kFx1Changed), 2);
}

TEST_F(DispatcherThreaded, AValueChangeRaisedOnAnotherThreadReachesTheWidgetOnTheEditorThread)
{
    ASSERT_TRUE(dispatcher.bindWidget(&widget, "FX1_KNOB1|MUTE"));
    widget.values.clear();
    // A row value is held back by the DSP's observers; the pseudo-index
    // 'mute' is not, and must not be pushed from the raising thread.
    std::thread([&] {
        dsp->setParameter(BindingDsp::Knob, 0.6f);
        dsp->raise(kzEventValueChanged, static_cast<int>(kiv::fourCC("mute")), 1.0f);
    }).join();
    EXPECT_TRUE(widget.values.empty());
    // Idle lets go of the row value that the observers hold back, and the flush delivers what the
    // Dispatcher put off; in this order the knob's 0.6 comes first.
    dsp->idle();
    dispatcher.flushPending();
    ASSERT_FALSE(widget.values.empty());
    EXPECT_EQ(widget.values.front(), static_cast<double>(0.6f));
}

TEST_F(DispatcherThreaded, RecordsOutliveEveryReaderWhileWidgetsAreRebound)
{
    std::atomic<bool> stop{false};
    std::atomic<long> reports{0};
    std::thread reporter([&] {
        while (!stop.load()) {
            dsp->raise(kzEventDataChanged, kFx1Changed, 0.0f);
            dsp->raise(kzEventDataChanged, 162, 0.0f);
            reports.fetch_add(1);
        }
    });
    // Readers are under way before the first rebinding.
    while (reports.load() == 0)
        std::this_thread::yield();
    // Keep this even. Even passes bind two records and odd ones bind one, 300 in all; the last
    // pass, 199, is odd and leaves one alive, so 299 are deleted.
    constexpr int kRebinds = 200;
    for (int i = 0; i < kRebinds; ++i) {
        dispatcher.disconnectObject(&widget);
        dispatcher.bindWidget(&widget, i % 2 ? "./user:fx1c" : "./user:162|./user:fx1c");
        dispatcher.flushPending();
    }
    // Must come before the join, since the reporter loops until it sees the flag.
    stop.store(true);
    reporter.join();
    // Every notification but the last binding's went with its record.
    EXPECT_EQ(*factory->deleted, kRebinds / 2 * 3 - 1);
    EXPECT_EQ(dispatcher.userRecords().size(), 1u);
}

} // namespace
