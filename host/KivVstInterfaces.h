#pragma once

#include "platform/vst3/Base.h"
#include "platform/vst3/FObject.h"

#include <cstdint>

// The instrument's own small interfaces between its VST3 classes and the
// host context that the VST2 adapter hands them. Ids of our own choosing,
// fixed for good: both sides of each interface live in this module.

// Answered by a host context that knows which host it runs in.
class IVstHostType : public vst3::FUnknown {
    VST3_INTERFACE_ID(IVstHostType, vst3::FUnknown, 0x4B495648, 0x6F737454, 0x79706500, 0x00000001)

    virtual vst3::int32 getHostType() = 0;
};

// Answered by the VST2 adapter: the host's vendor-specific call and its names.
class IVstHostVendorSpecific : public vst3::FUnknown {
    VST3_INTERFACE_ID(IVstHostVendorSpecific, vst3::FUnknown, 0x4B495648, 0x6F737456, 0x656E6453, 0x70656300)

    // audioMasterVendorSpecific with these arguments; 0 without a host.
    virtual std::intptr_t hostVendorSpecific(vst3::int32 index, std::intptr_t value, void* ptr, float opt) = 0;
    // The host's texts, empty when it gives none; valid until the next call.
    virtual const char* getHostVendorString() = 0;
    virtual const char* getHostProductString() = 0;
};

// Answered by the VST2 adapter: the program it reports to the host.
class IVstSetCurrentProgram : public vst3::FUnknown {
    VST3_INTERFACE_ID(IVstSetCurrentProgram, vst3::FUnknown, 0x4B495648, 0x6F737450, 0x726F6772, 0x616D0000)

    virtual void setCurrentProgram(vst3::int32 program) = 0;
};

// The processor's answers to the VST2 adapter's capability and
// vendor-specific questions (the adapter reaches it by a cast: both live
// in this module).
class KivVST2Interface {
public:
    virtual int canDo(const char* text) = 0;
    virtual std::intptr_t vendorSpecific(vst3::int32 opcode, std::intptr_t value, void* ptr, float opt) = 0;

protected:
    ~KivVST2Interface() = default;
};

namespace vst2 {
struct VstParameterProperties;
} // namespace vst2

// The edit controller's answers to the VST2 adapter.
class IVstParameterProperties : public vst3::FUnknown {
    VST3_INTERFACE_ID(IVstParameterProperties, vst3::FUnknown, 0x4B495656, 0x73745061, 0x72616D50, 0x726F7073)

    virtual vst3::tresult getParameterProperties(vst3::int32 index, vst2::VstParameterProperties* properties) = 0;
};

// What the controller would pass the properties request on to: the plug-in
// instance under id 5002. Nothing in this system offers it.
class IKivVstParameterProperties {
public:
    virtual ~IKivVstParameterProperties() = default;
    virtual vst3::tresult getParameterProperties(vst3::int32 index, vst2::VstParameterProperties* properties) = 0;
};

class IVstProgramChange : public vst3::FUnknown {
    VST3_INTERFACE_ID(IVstProgramChange, vst3::FUnknown, 0x4B495656, 0x73745072, 0x6F674368, 0x616E6765)

    // False when the program change is not the controller's to make.
    virtual bool setProgram(vst3::int32 program) = 0;
};

class IVstPostInit : public vst3::FUnknown {
    VST3_INTERFACE_ID(IVstPostInit, vst3::FUnknown, 0x4B495656, 0x73745073, 0x74496E69, 0x74000000)

    virtual bool postInit() = 0;
};

class IVstGetProgramName : public vst3::FUnknown {
    VST3_INTERFACE_ID(IVstGetProgramName, vst3::FUnknown, 0x4B495656, 0x73744765, 0x7450726F, 0x674E616D)

    // Writes at most *size bytes into name; large: the long-name buffer of
    // the VST2 adapter, fullName: with the folder names in front.
    virtual void getProgramName(vst3::int32 program, char* name, vst3::uint32* size, bool large, bool fullName) = 0;
};

class IKivVstHasEditor : public vst3::FUnknown {
    VST3_INTERFACE_ID(IKivVstHasEditor, vst3::FUnknown, 0x4B495656, 0x73744861, 0x73456469, 0x746F7200)

    virtual bool hasEditor() = 0;
};

namespace kivvst {

// What the adapter answers to the capability "hasPaxExtensions".
constexpr std::intptr_t kPaxHandshake = 0x50617848; // 'PaxH'
// What the processor answers to its own handshakes, and the adapter to a
// program-name request.
constexpr std::intptr_t kKivHandshake = 0x4B697648; // 'KivH'

// The host types that decide something on this side (the VST2 adapter
// tells the others apart too).
constexpr vst3::int32 kUnknownHostType = -1;
constexpr vst3::int32 kQelHostType = 0;
constexpr vst3::int32 kJoxHostType = 4;

// What the context says of its host; kUnknownHostType when it says nothing.
inline vst3::int32 hostTypeOf(vst3::FUnknown* context)
{
    const vst3::IPtr<IVstHostType> host = vst3::queryAs<IVstHostType>(context);
    return host ? host->getHostType() : kUnknownHostType;
}

// Host types 0 and 4: the hosts for which the program list mirrors the
// instance's presets and the editor's host flag is set. False when the
// context does not say which host it is.
inline bool isProgramListHost(vst3::FUnknown* context)
{
    const vst3::int32 type = hostTypeOf(context);
    return type == kQelHostType || type == kJoxHostType;
}

// The message a processor sends through its connection point so that the
// controller at the other end knows which processor it belongs to, even when
// several processors share one host context. Attribute: the processor's key.
constexpr const char* kPairingMessageId = "KivVstProcessorKey";
constexpr const char* kPairingKeyAttribute = "key";

} // namespace kivvst
