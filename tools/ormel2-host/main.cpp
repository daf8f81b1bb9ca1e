// ormel2-host: the project's command-line host. Loads a VST3 bundle through
// its exports and prints what its factory describes.

#include "HostText.h"
#include "Module.h"

#include "platform/vst3/Base.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace ormel2host;

// Gives the value in hex and, when at least one named bit is set, the names in brackets after it,
// separated by commas. A set bit that has no name in the list adds no text but still shows in the
// hex number.
std::string flagNames(vst3::uint32 flags, const std::vector<std::pair<vst3::uint32, const char*>>& names)
{
    std::string text;
    for (const auto& [bit, name] : names) {
        if (flags & bit)
            text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text.empty() ? hexText(flags) : hexText(flags) + " (" + text + ")";
}

void printClass(std::size_t index, const ClassInfo& c)
{
    // Room for the 32 hex digits of a 16-byte class id and the closing zero.
    char cid[33];
    vst3::uidToText(c.cid.data(), cid);
    std::cout << "class " << index << "\n";
    std::cout << "  cid: " << cid << "\n";
    std::cout << "  category: " << c.category << "\n";
    std::cout << "  name: " << c.name << "\n";
    std::cout << "  vendor: " << c.vendor << "\n";
    std::cout << "  version: " << c.version << "\n";
    std::cout << "  sdk version: " << c.sdkVersion << "\n";
    std::cout << "  sub-categories: " << c.subCategories << "\n";
    std::cout << "  cardinality: " << numberText(c.cardinality)
              << (c.cardinality == vst3::PClassInfo::kManyInstances ? " (many instances)" : "") << "\n";
    std::cout << "  class flags: "
              << flagNames(c.classFlags,
                     {{vst3::ComponentFlags::kDistributable, "distributable"},
                         {vst3::ComponentFlags::kSimpleModeSupported, "simple mode"}})
              << "\n";
    std::cout << "  read with: " << c.readWith << "\n";
}

// The return value becomes the exit code of the process: 0 when the module loaded and its classes
// were read completely, 1 otherwise. The listing goes to standard output and messages to standard
// error, so a script can take the two apart.
int list(const std::string& bundle)
{
    std::string error;
    const auto module = Module::load(bundle, error);
    if (!module) {
        std::cerr << error;
        return 1;
    }
    const FactoryInfo info = module->factoryInfo();
    std::cout << "module: " << module->bundlePath() << "\n";
    std::cout << "factory\n";
    std::cout << "  vendor: " << info.vendor << "\n";
    std::cout << "  url: " << info.url << "\n";
    std::cout << "  email: " << info.email << "\n";
    std::cout << "  flags: "
              << flagNames(static_cast<vst3::uint32>(info.flags),
                     {{vst3::PFactoryInfo::kClassesDiscardable, "classes discardable"},
                         {vst3::PFactoryInfo::kLicenseCheck, "license check"},
                         {vst3::PFactoryInfo::kComponentNonDiscardable, "component non discardable"},
                         {vst3::PFactoryInfo::kUnicode, "unicode"}})
              << "\n";
    std::vector<ClassInfo> classes;
    // The outcome is kept until the classes have been printed, so when reading stops part way,
    // those already gathered still appear ahead of the error.
    const bool complete = module->readClasses(classes, error);
    std::cout << "classes: " << numberText(classes.size()) << "\n";
    for (std::size_t i = 0; i < classes.size(); ++i)
        printClass(i, classes[i]);
    if (!complete) {
        std::cerr << error;
        return 1;
    }
    return 0;
}

// Code 2 sets a wrong command line apart from a module that failed to load or list, which gives 1.
int usage()
{
    std::cerr << "usage: ormel2-host --list BUNDLE.vst3\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The count includes the program's own name, so 3 means the option and exactly one bundle
    // path; anything else ends in the usage text.
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0)
        return list(argv[2]);
    return usage();
}
