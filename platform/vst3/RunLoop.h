#pragma once

// The Linux host's user-interface run loop. A plug-in gets it by querying the
// frame given to setFrame or the context given to IPluginFactory3::setHostContext.
// A host may answer kNotImplemented to every call: keep a fallback.

#include "platform/vst3/Base.h"

namespace vst3::Linux {

using FileDescriptor = int;
using TimerInterval = uint64; // milliseconds

class IEventHandler : public FUnknown {
    VST3_INTERFACE_ID(IEventHandler, FUnknown, 0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983)

    virtual void onFDIsSet(FileDescriptor fd) = 0;
};

class ITimerHandler : public FUnknown {
    VST3_INTERFACE_ID(ITimerHandler, FUnknown, 0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9)

    virtual void onTimer() = 0;
};

class IRunLoop : public FUnknown {
    VST3_INTERFACE_ID(IRunLoop, FUnknown, 0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389)

    // The handler is called whenever fd is readable.
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    // The handler is called repeatedly until it is unregistered.
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

} // namespace vst3::Linux
