#pragma once

#include "platform/vst3/Base.h"
#include "platform/vst3/FObject.h"

#include <vector>

namespace vst3 {

// The class factory of a module: a factory description and the registered
// class descriptions with their creators. Answers all three factory
// interfaces; the third keeps the host context a Linux host hands over.
// Deleted when the last reference goes; a module that keeps a singleton
// clears it in a subclass's destructor.
class PluginFactory : public FObject, public IPluginFactory3 {
public:
    // Answers a new object carrying one reference, or null.
    using CreateFunction = FUnknown* (*)(void* context);

    PluginFactory(const char* vendor, const char* url, const char* email, int32 flags);

    // Keeps the description; a second class with the same id is refused.
    bool registerClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);

    // The context from setHostContext, or null; no reference is added.
    FUnknown* getHostContext() const { return m_hostContext; }

    tresult queryInterface(const TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(FIDString cid, FIDString createdIid, void** obj) override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult setHostContext(FUnknown* context) override;

protected:
    ~PluginFactory() override;

private:
    struct ClassEntry {
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };

    const ClassEntry* entry(int32 index) const;

    PFactoryInfo m_info;
    std::vector<ClassEntry> m_classes;
    FUnknown* m_hostContext = nullptr;
};

// A class description with every text cut to its field and the id copied.
PClassInfo2 makeClassInfo2(const TUID cid, int32 cardinality, const char* category, const char* name, uint32 classFlags,
    const char* subCategories, const char* vendor, const char* version, const char* sdkVersion);

} // namespace vst3
