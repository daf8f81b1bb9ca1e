#pragma once

#include "platform/vst3/Base.h"

#include <cstdint>
#include <initializer_list>

namespace platform::win {

// Stand-in for a thread timer (SetTimer without a window): the procedure
// runs repeatedly on the thread that set the timer, with the timer's id.
using TimerProc = void (*)(void* window, unsigned message, std::uintptr_t id, std::uint32_t time);

constexpr unsigned kTimerMessage = 0x0113;

enum class TimerDriver {
    RunLoop, // a host's run loop calls it; Qt's events are pumped after each call
    Qt, // a Qt timer, for a process that runs Qt's event loop
    Manual, // only fireTimers calls it
};

// Starts a timer and answers its id (never 0). The first of runLoopSources
// (host contexts or plug frames; null entries are skipped) that offers a run
// loop taking the timer drives it; otherwise a Qt timer when an application
// object exists, else nothing but fireTimers. User-interface thread only.
std::uintptr_t setTimer(
    std::uint32_t milliseconds, TimerProc proc, std::initializer_list<vst3::FUnknown*> runLoopSources = {});
// False for an id that runs no timer.
bool killTimer(std::uintptr_t id);
// Lets a run loop found after setTimer (an editor view's plug frame) drive a
// timer that no host run loop drives; its Qt timer rests meanwhile. Null
// gives the timer back to its Qt timer (or to fireTimers). False when the
// timer does not exist, runs on a host run loop from setTimer already, or
// the source offers no run loop that takes it.
bool setTimerRunLoop(std::uintptr_t id, vst3::FUnknown* source);

// For tests and tools that drive the timers by hand.
TimerDriver timerDriver(std::uintptr_t id);
bool timerExists(std::uintptr_t id);
int timerCount();
// Calls every timer's procedure once, in the order they were set (pumping
// Qt's events after each, as a run loop does); answers the number of calls.
int fireTimers();

} // namespace platform::win
