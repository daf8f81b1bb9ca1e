#pragma once

#include "platform/vst3/Base.h"

// The instrument's own small interfaces between its VST3 classes and the
// host context that the VST2 adapter hands them. Ids of our own choosing,
// fixed for good: both sides of each interface live in this module.

// Answered by a host context that knows which host it runs in.
class IVstHostType : public vst3::FUnknown {
    VST3_INTERFACE_ID(IVstHostType, vst3::FUnknown, 0x4B495648, 0x6F737454, 0x79706500, 0x00000001)

    virtual vst3::int32 getHostType() = 0;
};

namespace kivvst {

// The message a processor sends through its connection point so that the
// controller at the other end knows which processor it belongs to, even when
// several processors share one host context. Attribute: the processor's key.
constexpr const char* kPairingMessageId = "KivVstProcessorKey";
constexpr const char* kPairingKeyAttribute = "key";

} // namespace kivvst
