#pragma once

#include "platform/vst3/Base.h"

namespace vst3 {

// The host context given to initialize and to IPluginFactory3::setHostContext.
class IHostApplication : public FUnknown {
    VST3_INTERFACE_ID(IHostApplication, FUnknown, 0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5)

    virtual tresult getName(String128 name) = 0;
    // cid and iid point at 16 id bytes; IMessage for both gives a new message.
    virtual tresult createInstance(TUID cid, TUID createdIid, void** obj) = 0;
};

} // namespace vst3
