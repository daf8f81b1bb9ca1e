/*
 * Runs repeating procedures from one of three drivers: a host run loop, a QTimer or a fireTimers
 * pass. Each driver goes through call(), which looks the id up in the shared map, so a driver that
 * fires after its timer was killed finds nothing to run. Drivers stopped while a procedure runs
 * are parked in g_retired, and sweepRetired drops them on a later set, kill or call at depth zero.
 * The map, id counter and depth have no lock, so all use belongs on one thread.
 */
#include "platform/win/Timer.h"

#include "platform/vst3/RunLoopTimer.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace platform::win {

namespace {

// runLoopTimer is filled only by setTimer and rules out the other two drivers. While
// lateRunLoopTimer is set, qtTimer, if there is one, is stopped but kept for the way back.
struct Timer {
    TimerProc proc = nullptr;
    std::uint32_t milliseconds = 0;
    vst3::IPtr<vst3::Linux::RunLoopTimer> runLoopTimer;
    std::unique_ptr<QTimer> qtTimer;
    // A run loop given after setTimer, by setTimerRunLoop.
    vst3::IPtr<vst3::Linux::RunLoopTimer> lateRunLoopTimer;
};

std::map<std::uintptr_t, Timer>& timers()
{
    static std::map<std::uintptr_t, Timer> map;
    return map;
}

std::uintptr_t g_lastId = 0;
// A procedure may kill the timer that is calling it: what a kill stops then
// is kept until no procedure runs.
int g_callDepth = 0;
std::vector<Timer> g_retired;

void sweepRetired()
{
    if (g_callDepth == 0)
        g_retired.clear();
}

std::uint32_t tickCount()
{
    using namespace std::chrono;
    // The count wraps after 2^32 ms, about 49.7 days; unsigned subtraction still gives the time
    // between two close readings.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Nobody runs Qt's event loop inside a host: whoever drives a timer from
// outside Qt hands Qt its window-system and posted events too.
void pumpQtEvents()
{
    QCoreApplication* const app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        QCoreApplication::processEvents();
}

// The procedure may kill its own timer or others: look the id up each time.
bool call(std::uintptr_t id)
{
    sweepRetired();
    const auto it = timers().find(id);
    if (it == timers().end())
        return false;
    // Copied out first, because the procedure may erase this map entry and leave the iterator
    // dangling.
    const TimerProc proc = it->second.proc;
    ++g_callDepth;
    proc(nullptr, kTimerMessage, id, tickCount());
    --g_callDepth;
    return true;
}

vst3::IPtr<vst3::Linux::RunLoopTimer> makeRunLoopTimer(std::uintptr_t id)
{
    return vst3::makeObject<vst3::Linux::RunLoopTimer>([id] {
        if (call(id))
            pumpQtEvents();
    });
}

} // namespace

std::uintptr_t setTimer(
    std::uint32_t milliseconds, TimerProc proc, std::initializer_list<vst3::FUnknown*> runLoopSources)
{
    sweepRetired();
    if (!proc)
        return 0;
    // Incrementing first makes the first id 1, which leaves 0 to mean failure.
    const std::uintptr_t id = ++g_lastId;
    Timer& timer = timers()[id];
    timer.proc = proc;
    timer.milliseconds = milliseconds;

    auto runLoopTimer = makeRunLoopTimer(id);
    for (vst3::FUnknown* source : runLoopSources) {
        if (source && runLoopTimer->start(source, milliseconds)) {
            timer.runLoopTimer = std::move(runLoopTimer);
            return id;
        }
    }
    if (QCoreApplication::instance()) {
        timer.qtTimer = std::make_unique<QTimer>();
        timer.qtTimer->setInterval(static_cast<int>(milliseconds));
        // No pumpQtEvents here: this timeout already comes from Qt's own event processing.
        QObject::connect(timer.qtTimer.get(), &QTimer::timeout, [id] { call(id); });
        timer.qtTimer->start();
    }
    return id;
}

bool killTimer(std::uintptr_t id)
{
    const auto it = timers().find(id);
    if (it == timers().end())
        return false;
    Timer timer = std::move(it->second);
    timers().erase(it);
    if (timer.runLoopTimer)
        timer.runLoopTimer->stop();
    if (timer.lateRunLoopTimer)
        timer.lateRunLoopTimer->stop();
    if (timer.qtTimer)
        timer.qtTimer->stop();
    // The driver may be the one now calling the procedure, so it must outlive this function.
    if (g_callDepth > 0)
        g_retired.push_back(std::move(timer));
    sweepRetired();
    return true;
}

bool setTimerRunLoop(std::uintptr_t id, vst3::FUnknown* source)
{
    const auto it = timers().find(id);
    if (it == timers().end() || it->second.runLoopTimer)
        return false;
    Timer& timer = it->second;
    // The run loop may be calling the timer that goes: it is kept until no procedure runs.
    const auto retireLate = [&timer] {
        if (!timer.lateRunLoopTimer)
            return;
        timer.lateRunLoopTimer->stop();
        if (g_callDepth > 0)
            g_retired.push_back(Timer{nullptr, 0, {}, {}, std::move(timer.lateRunLoopTimer)});
        timer.lateRunLoopTimer = {};
    };
    if (!source) {
        if (!timer.lateRunLoopTimer)
            return false;
        retireLate();
        if (timer.qtTimer)
            timer.qtTimer->start();
        return true;
    }
    // The new driver has to start before the old one goes, so a source that refuses leaves the
    // timer driven as before.
    auto late = makeRunLoopTimer(id);
    if (!late->start(source, timer.milliseconds))
        return false;
    retireLate();
    timer.lateRunLoopTimer = std::move(late);
    if (timer.qtTimer)
        timer.qtTimer->stop();
    return true;
}

TimerDriver timerDriver(std::uintptr_t id)
{
    const auto it = timers().find(id);
    if (it == timers().end())
        return TimerDriver::Manual;
    const Timer& timer = it->second;
    if (timer.runLoopTimer || timer.lateRunLoopTimer)
        return TimerDriver::RunLoop;
    return timer.qtTimer ? TimerDriver::Qt : TimerDriver::Manual;
}

bool timerExists(std::uintptr_t id)
{
    return timers().count(id) != 0;
}

int timerCount()
{
    return static_cast<int>(timers().size());
}

int fireTimers()
{
    // Procedures may set or kill timers during the pass, so it walks a copy of the ids. With 1, 2
    // and 3 set, if 1 kills 2 and sets 4, this pass calls 1 and 3 and answers 2.
    std::vector<std::uintptr_t> ids;
    for (const auto& entry : timers())
        ids.push_back(entry.first);
    int calls = 0;
    for (const std::uintptr_t id : ids) {
        if (call(id)) {
            ++calls;
            pumpQtEvents();
        }
    }
    return calls;
}

} // namespace platform::win
