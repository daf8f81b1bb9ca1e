#pragma once

#include "platform/vst3/FObject.h"
#include "platform/vst3/RunLoop.h"

#include <functional>

namespace vst3::Linux {

// A repeating timer on a host's run loop, for plug-in code on the host's
// user-interface thread. start answers false when the host has no run loop
// to give or refuses the timer; the caller then needs its own fallback.
// The run loop may hold a reference while the timer runs: stop it before
// letting it go.
class RunLoopTimer : public FObject, public ITimerHandler {
public:
    explicit RunLoopTimer(std::function<void()> tick);

    tresult queryInterface(const TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    void onTimer() override;

    // Asks context (a host context or a plug frame) for its run loop.
    bool start(FUnknown* context, TimerInterval milliseconds);
    void stop();
    bool isRunning() const { return m_runLoop != nullptr; }

protected:
    ~RunLoopTimer() override;

private:
    std::function<void()> m_tick;
    IRunLoop* m_runLoop = nullptr;
};

} // namespace vst3::Linux
