/*
 * Finds the binary inside a bundle directory, loads it, and reads the plug-in factory's vendor and
 * class details into plain structs. Module::load checks the path, the file and the three exports
 * before it runs code through them, and each failure after dlopen closes the handle again. A
 * Module therefore exists only with an open handle and a non-null factory, which the other methods
 * use without checking. Class reading tries the richest info first, and findProcessor picks from
 * that list. Objects created from the factory run code in the library, so they must be released
 * before the Module is destroyed.
 */
#include "Module.h"

#include "HostText.h"
#include "platform/vst3/Strings.h"

#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace ormel2host {

using namespace vst3;

namespace {

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (*)();

// stat follows symbolic links, so a link to a bundle directory counts as one. A path that cannot
// be read answers false, like one that does not exist.
bool isDirectory(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A root path "/" and an empty path stay as they are; "Foo.vst3//" becomes "Foo.vst3". Without
// this, the suffix test would fail and the stem after the last slash would be empty.
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string machineName()
{
    // The machine name becomes part of the directory name, so it has to match the running kernel's
    // spelling, such as x86_64 or aarch64.
    struct utsname name { };
    if (uname(&name) != 0)
        return "x86_64";
    return name.machine;
}

const char kBundleSuffix[] = ".vst3";

bool endsWithBundleSuffix(const std::string& path)
{
    const std::size_t n = std::strlen(kBundleSuffix);
    // The size must be greater than the suffix's 5 characters, so ".vst3" alone does not count:
    // cutting it would leave an empty stem.
    return path.size() > n && path.compare(path.size() - n, n, kBundleSuffix) == 0;
}

template <std::size_t N> std::string fieldText(const char (&field)[N])
{
    // A field filled to its last character may have no terminator, so the length is bounded by N
    // instead of relying on a zero.
    return std::string(field, strnlen(field, N));
}

template <std::size_t N> std::string fieldText(const char16 (&field)[N])
{
    return utf16ToUtf8(field, N);
}

// The second and the Unicode class info name the same fields.
template <class Info> void readFullInfo(const Info& info, ClassInfo& c)
{
    std::memcpy(c.cid.data(), info.cid, 16);
    c.cardinality = info.cardinality;
    c.category = fieldText(info.category);
    c.name = fieldText(info.name);
    c.classFlags = info.classFlags;
    c.subCategories = fieldText(info.subCategories);
    c.vendor = fieldText(info.vendor);
    c.version = fieldText(info.version);
    c.sdkVersion = fieldText(info.sdkVersion);
}

} // namespace

// "/a/Foo.vst3/" on an x86_64 machine gives "/a/Foo.vst3/Contents/x86_64-linux/Foo.so". Nothing is
// looked up on disk here; load tests that the file exists.
std::string Module::binaryPath(const std::string& bundlePath)
{
    const std::string bundle = withoutTrailingSlashes(bundlePath);
    const std::size_t slash = bundle.find_last_of('/');
    std::string stem = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    if (endsWithBundleSuffix(stem))
        stem.resize(stem.size() - std::strlen(kBundleSuffix));
    return bundle + "/Contents/" + machineName() + "-linux/" + stem + ".so";
}

std::unique_ptr<Module> Module::load(const std::string& bundlePath, std::string& error, FUnknown* hostContext)
{
    error.clear();
    const std::string bundle = withoutTrailingSlashes(bundlePath);
    if (!isDirectory(bundle) || !endsWithBundleSuffix(bundle)) {
        error = bundle + " is not a module directory (NAME.vst3)\n";
        return nullptr;
    }
    const std::string binary = binaryPath(bundle);
    if (!isFile(binary)) {
        error = "missing " + binary + "\n";
        return nullptr;
    }
    // With RTLD_LAZY, functions are resolved on first call, so a missing function symbol in the
    // library may not show up here.
    void* handle = dlopen(binary.c_str(), RTLD_LAZY);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the pointer kept. It may
        // answer null, which std::string must not be given.
        const char* reason = dlerror();
        error = std::string("cannot load ") + binary + ": " + (reason ? reason : "unknown error") + "\n";
        return nullptr;
    }
    // All three exports are looked up before the verdict, so one attempt reports every missing
    // name. The empty error text doubles as the success flag, which works because it was cleared
    // at the start.
    auto entry = reinterpret_cast<ModuleEntryFunction>(dlsym(handle, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitFunction>(dlsym(handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(handle, "GetPluginFactory"));
    if (!entry)
        error += "missing export ModuleEntry\n";
    if (!exit)
        error += "missing export ModuleExit\n";
    if (!getFactory)
        error += "missing export GetPluginFactory\n";
    if (!error.empty()) {
        dlclose(handle);
        return nullptr;
    }
    // The entry function receives the dlopen handle. When it refuses, ModuleExit is not called;
    // once it has succeeded, each way out calls ModuleExit before dlclose.
    if (!entry(handle)) {
        error = "ModuleEntry failed\n";
        dlclose(handle);
        return nullptr;
    }
    IPluginFactory* factory = getFactory();
    if (!factory) {
        error = "GetPluginFactory answered null\n";
        exit();
        dlclose(handle);
        return nullptr;
    }
    // The context is set before load returns, so the factory has it before a caller can read
    // classes or create objects. A factory without the third interface loads just the same.
    if (hostContext) {
        if (const IPtr<IPluginFactory3> factory3 = queryAs<IPluginFactory3>(factory))
            factory3->setHostContext(hostContext);
    }
    return std::unique_ptr<Module>(new Module(bundle, handle, factory));
}

// Takes over the reference that GetPluginFactory handed out, without adding one. The destructor's
// release balances it.
Module::Module(std::string bundlePath, void* handle, IPluginFactory* factory)
    : m_bundlePath(std::move(bundlePath))
    , m_handle(handle)
    , m_factory(factory)
{ }

// The order matters: the factory's code and ModuleExit both live in the library, so dlclose comes
// last.
Module::~Module()
{
    // The factory may still hold the host's context; it lets go when released.
    m_factory->release();
    if (auto exit = reinterpret_cast<ModuleExitFunction>(dlsym(m_handle, "ModuleExit")))
        exit();
    dlclose(m_handle);
}

FactoryInfo Module::factoryInfo() const
{
    PFactoryInfo info{};
    FactoryInfo result;
    // A factory that refuses leaves the result at its defaults: empty texts and flags 0.
    if (m_factory->getFactoryInfo(&info) != kResultOk)
        return result;
    result.vendor = fieldText(info.vendor);
    result.url = fieldText(info.url);
    result.email = fieldText(info.email);
    result.flags = info.flags;
    return result;
}

// Classes that can be read are kept even when another one fails, so the list may be partly filled
// on false. A skipped class also shifts the later ones: positions in the list then differ from
// factory indices.
bool Module::readClasses(std::vector<ClassInfo>& classes, std::string& error) const
{
    classes.clear();
    error.clear();
    const IPtr<IPluginFactory2> factory2 = queryAs<IPluginFactory2>(m_factory);
    const IPtr<IPluginFactory3> factory3 = queryAs<IPluginFactory3>(m_factory);
    const std::string factoryVendor = factoryInfo().vendor;
    const int32 count = m_factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        ClassInfo c;
        PClassInfoW infoW{};
        PClassInfo2 info2{};
        PClassInfo info1{};
        // A factory can have a newer interface and still refuse a given index, so each class falls
        // back on its own, not the factory as a whole.
        if (factory3 && factory3->getClassInfoUnicode(i, &infoW) == kResultTrue) {
            readFullInfo(infoW, c);
            c.readWith = "getClassInfoUnicode";
        } else if (factory2 && factory2->getClassInfo2(i, &info2) == kResultTrue) {
            readFullInfo(info2, c);
            c.readWith = "getClassInfo2";
        } else if (m_factory->getClassInfo(i, &info1) == kResultTrue) {
            std::memcpy(c.cid.data(), info1.cid, 16);
            c.cardinality = info1.cardinality;
            c.category = fieldText(info1.category);
            c.name = fieldText(info1.name);
            c.readWith = "getClassInfo";
        } else {
            error += "class " + numberText(i) + " answers none of the class infos\n";
            continue;
        }
        // The plain class info has no vendor field, so classes read that way end up with the
        // factory's vendor.
        if (c.vendor.empty())
            c.vendor = factoryVendor;
        classes.push_back(c);
    }
    return error.empty();
}

bool Module::findProcessor(std::array<char, 16>& cid, std::string& error) const
{
    std::vector<ClassInfo> classes;
    // One unreadable class fails the whole search, even if a processor was among the classes that
    // could be read.
    if (!readClasses(classes, error))
        return false;
    for (const ClassInfo& c : classes) {
        if (c.category == kVstAudioEffectClass) {
            cid = c.cid;
            return true;
        }
    }
    error = "no class of category \"" + std::string(kVstAudioEffectClass) + "\"\n";
    return false;
}

// On success the caller holds a reference to the object; create adopts it into an IPtr.
tresult Module::createInstance(const char* cid, const char* iid, void** obj) const
{
    return m_factory->createInstance(cid, iid, obj);
}

void* Module::symbol(const char* name) const
{
    // The address is valid only as long as this Module exists.
    return dlsym(m_handle, name);
}

} // namespace ormel2host
