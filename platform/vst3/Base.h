#pragma once

// The root interface, the plug-in base and the class factories. Interfaces
// carry no data and no virtual destructor: their vtables must match the
// published slot order exactly.

#include "platform/vst3/Types.h"

namespace vst3 {

class FUnknown {
    VST3_INTERFACE_ID(FUnknown, void, 0x00000000, 0x00000000, 0xC0000000, 0x00000046)

    // Known id: stores the sub-object with one reference and answers kResultOk.
    // Unknown id: stores null and answers kNoInterface.
    virtual tresult queryInterface(const TUID queriedIid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;
};

class IPluginBase : public FUnknown {
    VST3_INTERFACE_ID(IPluginBase, FUnknown, 0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)

    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};

struct PFactoryInfo {
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1,
        kLicenseCheck = 2,
        kComponentNonDiscardable = 8,
        kUnicode = 16,
    };

    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo {
    enum ClassCardinality : int32 { kManyInstances = 0x7FFFFFFF };

    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

namespace ComponentFlags {
enum : uint32 { kDistributable = 1, kSimpleModeSupported = 2 };
}

struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// Names, vendor and versions in UTF-16; category and sub-categories stay 8-bit.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

class IPluginFactory : public FUnknown {
    VST3_INTERFACE_ID(IPluginFactory, FUnknown, 0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)

    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and iid point at 16 raw id bytes despite their string type.
    virtual tresult createInstance(FIDString cid, FIDString createdIid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
    VST3_INTERFACE_ID(IPluginFactory2, IPluginFactory, 0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)

    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
    VST3_INTERFACE_ID(IPluginFactory3, IPluginFactory2, 0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931)

    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    // A Linux host hands over its context (and through it its run loop) here.
    virtual tresult setHostContext(FUnknown* context) = 0;
};

} // namespace vst3
