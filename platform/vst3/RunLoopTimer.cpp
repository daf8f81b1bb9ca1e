/*
 * Wraps a callback as a timer handler on the host's run loop. A non-null m_runLoop means
 * registered, and it owns one reference that stop gives back.
 */
#include "platform/vst3/RunLoopTimer.h"

namespace vst3::Linux {

RunLoopTimer::RunLoopTimer(std::function<void()> tick)
    : m_tick(std::move(tick))
{ }

RunLoopTimer::~RunLoopTimer()
{
    stop();
}

tresult RunLoopTimer::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<ITimerHandler>(this, queriedIid, obj);
}

void RunLoopTimer::onTimer()
{
    if (m_tick)
        m_tick();
}

bool RunLoopTimer::start(FUnknown* context, TimerInterval milliseconds)
{
    // A second start replaces the running registration; if it then fails, the timer stays stopped.
    stop();
    IPtr<IRunLoop> runLoop = queryAs<IRunLoop>(context);
    if (!runLoop || runLoop->registerTimer(this, milliseconds) != kResultOk)
        return false;
    m_runLoop = runLoop.get();
    // The local IPtr drops its reference on return, so the member needs its own.
    m_runLoop->addRef();
    return true;
}

void RunLoopTimer::stop()
{
    if (!m_runLoop)
        return;
    // The run loop may hold a reference to this timer, so the call comes first.
    IRunLoop* runLoop = std::exchange(m_runLoop, nullptr);
    runLoop->unregisterTimer(this);
    runLoop->release();
}

} // namespace vst3::Linux
