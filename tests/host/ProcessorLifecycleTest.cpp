// The processor's life: buses, initialise and terminate, the shared init
// object, the registries and the 40 ms idle tick on each kind of timer.

#include "HostRig.h"
#include "ProbeInstance.h"

#include "host/KivVstRegistry.h"
#include "kiv/FourCC.h"
#include "kivPlugin/CInitObject.h"
#include "platform/win/Timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>

namespace {

using namespace vst3;
using namespace vst3::MediaTypes;
using namespace vst3::BusDirections;
using hosttest::Processor;
using vst3::BusTypes::kMain;

// Copies each UTF-16 unit into one byte, which is right only for ASCII names such as those
// expected here. The name must be terminated.
std::string busName(const BusInfo& info)
{
    return std::string(info.name, info.name + std::char_traits<char16>::length(info.name));
}

// Tests create their processors as locals, so these are gone before the probe registration is. The
// registries, the timers and the init object are shared by the whole process, and several tests
// expect them to be empty at the start: a processor left alive by one test would fail another.
class ProcessorLifecycle : public testing::Test {
protected:
    using ProbePlugin = hosttest::ProbePlugin;
    // Null before initialize and after terminate, when there is no instance. The pointer must not
    // be kept beyond terminate.
    static ProbePlugin* probeOf(const Processor& p) { return dynamic_cast<ProbePlugin*>(p.get().instance()); }

    hosttest::ProbeRegistration m_probe;
};

TEST_F(ProcessorLifecycle, AnnouncesTwoStereoInputsOneStereoOutputAndOneEventInput)
{
    Processor p;
    ASSERT_EQ(p.initialize(), kResultOk);
    IComponent* const c = p.component();
    ASSERT_EQ(c->getBusCount(kAudio, kInput), 2);
    ASSERT_EQ(c->getBusCount(kAudio, kOutput), 1);
    ASSERT_EQ(c->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
    BusInfo info{};
    for (int32 i = 0; i < 2; ++i) {
        ASSERT_EQ(c->getBusInfo(kAudio, kInput, i, info), kResultOk);
        EXPECT_EQ(busName(info), "In" + std::to_string(i + 1));
        EXPECT_EQ(info.channelCount, 2);
    }
    ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    EXPECT_EQ(busName(info), "MainOut1");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    ASSERT_EQ(c->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    EXPECT_EQ(busName(info), "Event Input");
    EXPECT_EQ(info.channelCount, 16);

    // The DSP side heard of the path and of each main output channel.
    const auto& ids = probeOf(p)->dsp.dataIds;
    // One path and one entry for each channel of the stereo main output: 1 + 2 = 3.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], kiv::fourCC("path"));
    EXPECT_EQ(ids[1], kiv::fourCC("auxo"));
    EXPECT_EQ(ids[2], kiv::fourCC("auxo"));
    // Only the plain parameters 0 to 147 are counted here, not the ids for MIDI controllers.
    EXPECT_EQ(p.get().hostParameterCount(), 148);
    EXPECT_FALSE(p.get().effectMode());
}

TEST_F(ProcessorLifecycle, SecondInitializeIsRefusedBeforeItDoesAnything)
{
    Processor p;
    ASSERT_EQ(p.initialize(), kResultOk);
    // Taken before the second call, so that an instance, timer or registry entry made and then
    // left behind by the refused call would show up as a difference.
    kivPlugin::CPlugin* const instance = p.get().instance();
    const std::uintptr_t timer = p.get().timerId();
    const int timers = platform::win::timerCount();
    const std::size_t pairs = kivvst::processorInstanceRegistry().size();

    EXPECT_EQ(p.initialize(), kResultFalse);
    EXPECT_EQ(p.get().instance(), instance);
    EXPECT_EQ(p.get().timerId(), timer);
    EXPECT_EQ(platform::win::timerCount(), timers);
    EXPECT_EQ(kivvst::processorInstanceRegistry().size(), pairs);
    // Buses added a second time would read 4 and 2 here.
    EXPECT_EQ(p.component()->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(p.component()->getBusCount(kEvent, kInput), 1);
}

TEST_F(ProcessorLifecycle, TerminateTakesEverythingDownAndAllowsANewStart)
{
    Processor p;
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_EQ(p.terminate(), kResultOk);
    EXPECT_EQ(p.get().instance(), nullptr);
    EXPECT_EQ(p.get().timerId(), 0u);
    EXPECT_EQ(platform::win::timerCount(), 0);
    // The timer has to be gone on both sides: from the platform layer's own count and from the
    // host's run loop.
    EXPECT_EQ(p.runLoop()->timerCount(), 0);
    EXPECT_TRUE(kivvst::processorInstanceRegistry().empty());
    EXPECT_TRUE(kivvst::timerProcessorMap().empty());
    EXPECT_EQ(p.component()->getBusCount(kAudio, kInput), 0);
    // The context of the last initialize stays known.
    EXPECT_EQ(kivvst::lastProcessorContext(), static_cast<IHostApplication*>(&p.context()));

    ASSERT_EQ(p.initialize(), kResultOk);
    EXPECT_NE(p.get().instance(), nullptr);
    EXPECT_EQ(p.component()->getBusCount(kAudio, kInput), 2);
}

TEST_F(ProcessorLifecycle, ProcessorsMadeBeforeAnyInitializeShareOneInitObjectAndApplication)
{
    ASSERT_EQ(kivvst::sharedInitObject(), nullptr);
    auto first = std::make_unique<Processor>();
    // The object comes from the constructor; no initialize has run yet.
    kivPlugin::CInitObject* const shared = kivvst::sharedInitObject();
    ASSERT_NE(shared, nullptr);
    QCoreApplication* const application = QCoreApplication::instance();
    ASSERT_NE(application, nullptr);
    auto second = std::make_unique<Processor>();
    EXPECT_EQ(kivvst::sharedInitObject(), shared);
    EXPECT_EQ(QCoreApplication::instance(), application);
    EXPECT_EQ(kivvst::initObjectHolders(), 2);

    // Initialised in the opposite order to construction, to show that the sharing does not depend
    // on who comes first.
    ASSERT_EQ(second->initialize(), kResultOk);
    ASSERT_EQ(first->initialize(), kResultOk);
    EXPECT_EQ(kivvst::sharedInitObject(), shared);

    // Terminating one leaves the other's registration and timer running.
    second->terminate();
    EXPECT_EQ(kivvst::sharedInitObject(), shared);
    EXPECT_NE(first->get().timerId(), 0u);
    EXPECT_EQ(kivvst::timerProcessorMap().size(), 1u);
    EXPECT_EQ(kivvst::findInstance(static_cast<IHostApplication*>(&first->context())), first->get().instance());
    EXPECT_EQ(kivvst::findInstance(static_cast<IHostApplication*>(&second->context())), nullptr);
    // terminate has already given up this processor's hold. If the destructor released it once
    // more, the object would be deleted while the first processor still uses it.
    second.reset();
    EXPECT_EQ(kivvst::sharedInitObject(), shared);

    // The last one to let go deletes it and the application object with it.
    first->terminate();
    // The release happens in terminate, before the processor itself is destroyed. The reset that
    // follows must find nothing left to release.
    EXPECT_EQ(kivvst::sharedInitObject(), nullptr);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    first.reset();

    Processor fresh;
    EXPECT_NE(kivvst::sharedInitObject(), nullptr);
}

TEST_F(ProcessorLifecycle, IdleTickRunsOnTheHostRunLoopEvery40Milliseconds)
{
    Processor p;
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_EQ(p.runLoop()->timerCount(), 1);
    EXPECT_EQ(platform::win::timerDriver(p.get().timerId()), platform::win::TimerDriver::RunLoop);
    ProbePlugin* const probe = probeOf(p);

    // advance returns how many timer calls fell due. 39 ms gives none, 1 ms more completes the
    // first period, and another 80 ms gives two, so three in all.
    EXPECT_EQ(p.runLoop()->advance(39), 0);
    EXPECT_EQ(probe->idleCalls, 0);
    EXPECT_EQ(p.runLoop()->advance(1), 1);
    EXPECT_EQ(p.runLoop()->advance(80), 2);
    EXPECT_EQ(probe->idleCalls, 3);
    EXPECT_EQ(probe->guiIdleCalls, 3);

    p.terminate();
    EXPECT_EQ(p.runLoop()->timerCount(), 0);
    // Ten periods pass without a call, so terminate really took the timer off the host's loop.
    EXPECT_EQ(p.runLoop()->advance(400), 0);
}

TEST_F(ProcessorLifecycle, WithoutARunLoopTheTickFallsBackToAQtTimer)
{
    Processor p(false);
    ASSERT_EQ(p.initialize(), kResultOk);
    const std::uintptr_t id = p.get().timerId();
    // An id of 0 means that there is no timer, so this has to hold before its driver is asked for.
    ASSERT_NE(id, 0u);
    EXPECT_EQ(platform::win::timerDriver(id), platform::win::TimerDriver::Qt);
    // Driven by hand here, as a test or a tool does.
    EXPECT_EQ(platform::win::fireTimers(), 1);
    EXPECT_EQ(probeOf(p)->idleCalls, 1);
}

TEST_F(ProcessorLifecycle, RunLoopThatRefusesTimersFallsBackToo)
{
    Processor p;
    // Set before initialize, because that is where the timer is registered with the loop.
    p.runLoop()->setRefuseAll(true);
    ASSERT_EQ(p.initialize(), kResultOk);
    EXPECT_EQ(platform::win::timerDriver(p.get().timerId()), platform::win::TimerDriver::Qt);
}

TEST_F(ProcessorLifecycle, TwoProcessorsOfOneContextTickTheirOwnInstances)
{
    Processor first;
    Processor second(first.contextPtr());
    ASSERT_EQ(first.initialize(), kResultOk);
    ASSERT_EQ(second.initialize(), kResultOk);
    EXPECT_EQ(first.runLoop()->timerCount(), 2);
    // Each timer needs its own id, since a tick finds its processor by that id. The context could
    // not tell the two apart, as it names only the newest instance.
    EXPECT_NE(first.get().timerId(), second.get().timerId());
    first.runLoop()->advance(40);
    EXPECT_EQ(probeOf(first)->idleCalls, 1);
    EXPECT_EQ(probeOf(second)->idleCalls, 1);

    // The context names the newest instance; when that one goes, the other
    // takes the context back.
    IHostApplication* const context = &first.context();
    EXPECT_EQ(kivvst::findInstance(context), second.get().instance());
    second.terminate();
    EXPECT_EQ(kivvst::findInstance(context), first.get().instance());
    first.runLoop()->advance(40);
    // Only the first processor's timer is left, and it has now ticked twice.
    EXPECT_EQ(probeOf(first)->idleCalls, 2);
}

TEST_F(ProcessorLifecycle, DestroyingAnInitializedProcessorStopsItsTimer)
{
    // The run loop and the context are held outside the inner scope, so they outlive the processor
    // and can still be asked about its timer.
    const auto runLoop = makeObject<ormel2host::RunLoop>();
    const auto context = makeObject<ormel2host::HostApplication>(runLoop);
    {
        const auto processor =
            IPtr<IAudioProcessor>::adopt(static_cast<IAudioProcessor*>(KivVstProcess::createInstance()));
        const IPtr<IComponent> component = queryAs<IComponent>(processor.get());
        ASSERT_EQ(component->initialize(static_cast<IHostApplication*>(context.get())), kResultOk);
        ASSERT_EQ(runLoop->timerCount(), 1);
        // The host lets go of it without terminate.
    }
    // The destructor has to do all that terminate does: stop the timer, clear both registries and
    // let go of the init object. A timer left in the loop would call into a destroyed processor on
    // the advance below.
    EXPECT_EQ(runLoop->timerCount(), 0);
    EXPECT_EQ(platform::win::timerCount(), 0);
    EXPECT_TRUE(kivvst::timerProcessorMap().empty());
    EXPECT_TRUE(kivvst::processorInstanceRegistry().empty());
    EXPECT_EQ(kivvst::sharedInitObject(), nullptr);
    EXPECT_EQ(runLoop->advance(400), 0);
}

} // namespace
