#pragma once

// Messages between processor and controller. The plug-in gets a message from
// IHostApplication::createInstance with the IMessage id as class and interface.

#include "platform/vst3/Base.h"

namespace vst3 {

class IAttributeList : public FUnknown {
    VST3_INTERFACE_ID(IAttributeList, FUnknown, 0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4)

    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // sizeInBytes is the buffer's size in bytes, not in characters.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
    VST3_INTERFACE_ID(IMessage, FUnknown, 0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613)

    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;
};

class IConnectionPoint : public FUnknown {
    VST3_INTERFACE_ID(IConnectionPoint, FUnknown, 0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1)

    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;
};

} // namespace vst3
