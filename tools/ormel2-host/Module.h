#pragma once

// A VST3 bundle loaded the way a Linux host loads it: the directory
// NAME.vst3/Contents/<machine>-linux/NAME.so, dlopen, ModuleEntry, then
// GetPluginFactory; unloading releases the factory, calls ModuleExit and closes.

#include "platform/vst3/Base.h"
#include "platform/vst3/FObject.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ormel2host {

struct FactoryInfo {
    std::string vendor;
    std::string url;
    std::string email;
    vst3::int32 flags = 0;
};

// One class as a host reads it: through the Unicode, the second or the first
// class info, whichever answers first.
struct ClassInfo {
    std::array<char, 16> cid{};
    vst3::int32 cardinality = 0;
    std::string category;
    std::string name;
    vst3::uint32 classFlags = 0;
    std::string subCategories;
    std::string vendor; // the factory's vendor when the class names none
    std::string version;
    std::string sdkVersion;
    std::string readWith; // "getClassInfoUnicode", "getClassInfo2" or "getClassInfo"
};

class Module {
public:
    // Null with a message (one line per fault) when the bundle does not load.
    // A hostContext is handed to the factory's setHostContext when it has the third interface.
    static std::unique_ptr<Module> load(
        const std::string& bundlePath, std::string& error, vst3::FUnknown* hostContext = nullptr);

    // <bundle>/Contents/<machine>-linux/<bundle stem>.so
    static std::string binaryPath(const std::string& bundlePath);

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();

    const std::string& bundlePath() const { return m_bundlePath; }
    vst3::IPluginFactory* factory() const { return m_factory; }
    FactoryInfo factoryInfo() const;
    // False with a message when a class answers none of the three infos.
    bool readClasses(std::vector<ClassInfo>& classes, std::string& error) const;
    // The id of the first class a host would open as an instrument or
    // effect; false with a message when there is none.
    bool findProcessor(std::array<char, 16>& cid, std::string& error) const;

    vst3::tresult createInstance(const char* cid, const char* iid, void** obj) const;
    template <class I> vst3::IPtr<I> create(const char* cid) const
    {
        void* obj = nullptr;
        if (createInstance(cid, I::iid, &obj) != vst3::kResultOk)
            return {};
        return vst3::IPtr<I>::adopt(static_cast<I*>(obj));
    }

    // Another export of the module, or null.
    void* symbol(const char* name) const;

private:
    Module(std::string bundlePath, void* handle, vst3::IPluginFactory* factory);

    std::string m_bundlePath;
    void* m_handle;
    vst3::IPluginFactory* m_factory;
};

} // namespace ormel2host
