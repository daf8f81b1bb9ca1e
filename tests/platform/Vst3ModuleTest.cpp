// Loading bundles through their exports, the factory's answers across the
// module boundary, the command-line listing and what the modules export.

#include "TestGain.h"
#include "ormel2-host/Module.h"

#include "platform/vst3/Interfaces.h"
#include "tools/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

using namespace vst3;
using ormel2host::Module;

const std::string kBundles = ORMEL2_TEST_BUNDLES;
// Built from kBundles, so it must stay below it: namespace-scope objects in one source file are
// initialised in order of definition.
const std::string kTestGain = kBundles + "/TestGain.vst3";

// Runs a command; answers its exit status and collects its standard output.
int run(const std::string& command, std::string& output)
{
    // Cleared before anything can fail, so a caller may reuse one string for several runs, as the
    // listing test does, and finds it empty when popen fails.
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    std::size_t n;
    // Reads to end of file before pclose, so a command with more output than the pipe holds isn't
    // left blocked. The explicit length in append keeps zero bytes in the output.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // pclose gives a wait status, not an exit code: on Linux an exit with 2 arrives as 0x200, and
    // WEXITSTATUS turns it into 2. A shell ended by a signal answers -1, the same as a failed
    // popen.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> definedDynamicSymbols(const std::string& binary)
{
    std::string output;
    // The status check matters to a caller that expects an empty set, because an nm that failed
    // would also yield no names. It is not fatal, so the function still returns whatever it could
    // parse. The single quotes let the path contain spaces.
    EXPECT_EQ(run("nm -D --defined-only '" + binary + "'", output), 0) << binary;
    std::set<std::string> names;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // The name is whatever follows the last space: "0000000000001139 T ModuleEntry" gives
        // "ModuleEntry". A line without a space is skipped.
        const auto space = line.find_last_of(' ');
        if (space != std::string::npos)
            names.insert(line.substr(space + 1));
    }
    return names;
}

// The names between "global:" and "local:" of a version script.
std::set<std::string> exportList(const std::string& path)
{
    std::ifstream file(path);
    std::set<std::string> names;
    std::string word;
    bool global = false;
    // Works on whitespace-separated words, so "global:" must stand alone and each name must have
    // its semicolon attached: "ModuleEntry;" is stored as "ModuleEntry". The "*;" after "local:"
    // is passed over because the flag is off by then. Extraction never yields an empty word, which
    // keeps word.back() valid. A file that can't be opened gives an empty set.
    while (file >> word) {
        if (word == "global:")
            global = true;
        else if (word == "local:")
            global = false;
        else if (global && word.back() == ';')
            names.insert(word.substr(0, word.size() - 1));
    }
    return names;
}

TEST(Vst3Module, BundleBinarySitsUnderContentsMachineLinuxWithTheBundleStem)
{
    // The trailing slash is the edge case: filename() of "/a/B.vst3/" is empty in std::filesystem,
    // yet the stem must still come out as B.
    EXPECT_EQ(Module::binaryPath("/a/B.vst3/"), "/a/B.vst3/Contents/x86_64-linux/B.so");
    EXPECT_TRUE(std::filesystem::is_regular_file(kTestGain + "/Contents/x86_64-linux/TestGain.so"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(ORMEL2_MODULE_BINARY)));
    // Three steps up from the binary: the machine directory, then Contents, then the bundle
    // itself.
    EXPECT_EQ(std::filesystem::path(ORMEL2_MODULE_BINARY).parent_path().parent_path().parent_path().filename(),
        "Ormel2.vst3");
}

TEST(Vst3Module, LoadRefusesWhatIsNotABundle)
{
    const ormel2test::TempDir temp;
    const std::filesystem::path scratch = temp.path();
    // A bundle whose binary does not carry the bundle's stem.
    std::filesystem::create_directories(scratch / "Other.vst3/Contents/x86_64-linux");
    // The copied binary is the one other tests load successfully, so only its name can cause the
    // refusal: Other.vst3 must contain Other.so, not TestGain.so.
    std::filesystem::copy_file(
        kTestGain + "/Contents/x86_64-linux/TestGain.so", scratch / "Other.vst3/Contents/x86_64-linux/TestGain.so");
    std::filesystem::create_directories(scratch / "Plain");

    struct Case {
        std::string path;
        std::string message;
    };
    // The first three paths share a message for different reasons: a regular file, a directory
    // without the .vst3 suffix, and a suffixed path that doesn't exist. The last case expects all
    // three absent exports to be reported by one load, in this order, rather than just the first.
    const Case cases[] = {
        {kTestGain + "/Contents/x86_64-linux/TestGain.so", "is not a module directory"},
        {(scratch / "Plain").string(), "is not a module directory"},
        {(scratch / "Missing.vst3").string(), "is not a module directory"},
        {(scratch / "Other.vst3").string(),
            "missing " + (scratch / "Other.vst3/Contents/x86_64-linux/Other.so").string()},
        {kBundles + "/NoExports.vst3",
            "missing export ModuleEntry\nmissing export ModuleExit\nmissing export GetPluginFactory\n"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so no message can carry over. The expected text is
        // searched for as a part, which leaves the loader free to add more around it.
        std::string error;
        EXPECT_EQ(Module::load(c.path, error), nullptr) << c.path;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.path << ": " << error;
    }
}

TEST(Vst3Module, ModulesExportTheEntryPointsAndNothingElse)
{
    const std::set<std::string> entryPoints{"GetPluginFactory", "ModuleEntry", "ModuleExit"};
    EXPECT_EQ(definedDynamicSymbols(kTestGain + "/Contents/x86_64-linux/TestGain.so"), entryPoints);
    // A module with no exports at all; the load test above depends on this bundle being empty in
    // this way.
    EXPECT_TRUE(definedDynamicSymbols(kBundles + "/NoExports.vst3/Contents/x86_64-linux/NoExports.so").empty());

    // The instrument's module exports at most what its export list names.
    const std::set<std::string> allowed = exportList(ORMEL2_EXPORTS_MAP);
    // Pins the export list itself, so a name added to the map fails here even if the binary stays
    // within the list. It also catches a map that could not be opened, which would read as an
    // empty set.
    EXPECT_EQ(allowed, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit", "VSTPluginMain"}));
    for (const std::string& name : definedDynamicSymbols(ORMEL2_MODULE_BINARY))
        EXPECT_EQ(allowed.count(name), 1u) << name;
}

TEST(Vst3Module, ListPrintsTheFactoryAndBothClasses)
{
    std::string output;
    ASSERT_EQ(run(std::string(ORMEL2_HOST_EXECUTABLE) + " --list '" + kTestGain + "'", output), 0);
    // The listing is compared as a single string, so a new, renamed or reordered line in the tool
    // has to be matched here. The class name is expected in UTF-8: U+00EB becomes the bytes C3 AB.
    // The \xAB escape ends at the "s" only because that is no hex digit; a following a to f would
    // be taken into it.
    const std::string expected = "module: " + kTestGain +
        "\n"
        "factory\n"
        "  vendor: Ormel2 Tests\n"
        "  url: https://tests.ormel2.invalid\n"
        "  email: support@tests.ormel2.invalid\n"
        "  flags: 0x10 (unicode)\n"
        "classes: 2\n"
        "class 0\n"
        "  cid: 4F524D32544741494E50524F43000001\n"
        "  category: Audio Module Class\n"
        "  name: T\xC3\xABst Gain\n"
        "  vendor: Ormel2 Tests\n"
        "  version: 1.2.3\n"
        "  sdk version: VST 3.7.7\n"
        "  sub-categories: Fx|Stereo\n"
        "  cardinality: 2147483647 (many instances)\n"
        "  class flags: 0x1 (distributable)\n"
        "  read with: getClassInfoUnicode\n"
        "class 1\n"
        "  cid: 4F524D32544741494E43544C52000002\n"
        "  category: Component Controller Class\n"
        "  name: Test Gain Controller\n"
        "  vendor: Ormel2 Tests\n"
        "  version: 1.2.3\n"
        "  sdk version: VST 3.7.7\n"
        "  sub-categories: \n"
        "  cardinality: 2147483647 (many instances)\n"
        "  class flags: 0x0\n"
        "  read with: getClassInfoUnicode\n";
    EXPECT_EQ(output, expected);

    // popen captures standard output only, so standard error is discarded to keep it out of the
    // test log. The exit status tells the cases apart: 1 for a bundle that can't be loaded, 2 for
    // a call without arguments.
    EXPECT_EQ(
        run(std::string(ORMEL2_HOST_EXECUTABLE) + " --list '" + kBundles + "/NoExports.vst3' 2>/dev/null", output), 1);
    EXPECT_EQ(run(std::string(ORMEL2_HOST_EXECUTABLE) + " 2>/dev/null", output), 2);
}

// Gives each test its own freshly loaded module. A fatal failure in SetUp makes GoogleTest skip
// the test body, so the bodies use m_module without checking it.
class Vst3Factory : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        m_module = Module::load(kTestGain, error);
        ASSERT_NE(m_module, nullptr) << error;
    }

    // Destroyed with the fixture, after the test body has ended, so interface pointers held in the
    // body's local variables are released before the module goes.
    std::unique_ptr<Module> m_module;
};

TEST_F(Vst3Factory, AllThreeClassInfosDescribeTheSameClasses)
{
    IPluginFactory* factory = m_module->factory();
    const IPtr<IPluginFactory3> factory3 = queryAs<IPluginFactory3>(factory);
    ASSERT_TRUE(factory3);
    // Two classes make 0 and 1 the valid indexes; the loop at the end probes -1 and 2, just
    // outside on either side.
    ASSERT_EQ(factory->countClasses(), 2);

    PClassInfo info1{};
    PClassInfo2 info2{};
    PClassInfoW infoW{};
    ASSERT_EQ(factory->getClassInfo(0, &info1), kResultOk);
    ASSERT_EQ(factory3->getClassInfo2(0, &info2), kResultOk);
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
    EXPECT_TRUE(uidEquals(info1.cid, testgain::kProcessorCid));
    EXPECT_TRUE(uidEquals(info2.cid, testgain::kProcessorCid));
    EXPECT_TRUE(uidEquals(infoW.cid, testgain::kProcessorCid));
    EXPECT_STREQ(info1.name, testgain::kProcessorName);
    EXPECT_STREQ(info2.subCategories, testgain::kSubCategories);
    // The wide record holds UTF-16, where the accented letter is one code unit, while the
    // command-line listing shows the same name as UTF-8.
    EXPECT_EQ(std::u16string(infoW.name), u"T\u00EBst Gain");
    EXPECT_EQ(std::u16string(infoW.version), u"1.2.3");
    EXPECT_STREQ(infoW.category, kVstAudioEffectClass);
    EXPECT_EQ(infoW.classFlags, ComponentFlags::kDistributable);

    for (const int32 index : {-1, 2}) {
        EXPECT_NE(factory->getClassInfo(index, &info1), kResultOk);
        EXPECT_NE(factory3->getClassInfo2(index, &info2), kResultOk);
        EXPECT_NE(factory3->getClassInfoUnicode(index, &infoW), kResultOk);
    }
}

TEST_F(Vst3Factory, CreateInstanceAnswersTheRequestedInterfaceOrNoInterface)
{
    struct Case {
        const char* what;
        const int8* cid;
        const int8* iid;
        tresult result;
    };
    const Uid unknownCid{0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
    // The refusals cover both reasons, a known class without the requested interface and a class
    // id the factory doesn't have; both must answer kNoInterface.
    const Case cases[] = {
        {"processor as IComponent", testgain::kProcessorCid, IComponent::iid, kResultOk},
        {"processor as IAudioProcessor", testgain::kProcessorCid, IAudioProcessor::iid, kResultOk},
        {"processor as IPluginBase", testgain::kProcessorCid, IPluginBase::iid, kResultOk},
        {"processor as FUnknown", testgain::kProcessorCid, FUnknown::iid, kResultOk},
        {"controller as IEditController", testgain::kControllerCid, IEditController::iid, kResultOk},
        {"controller as IUnitInfo", testgain::kControllerCid, IUnitInfo::iid, kResultOk},
        {"processor as IEditController", testgain::kProcessorCid, IEditController::iid, kNoInterface},
        {"controller as IAudioProcessor", testgain::kControllerCid, IAudioProcessor::iid, kNoInterface},
        {"unknown class", unknownCid, IComponent::iid, kNoInterface},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so finding null after a refusal proves that createInstance
        // wrote it.
        void* obj = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(m_module->createInstance(c.cid, c.iid, &obj), c.result) << c.what;
        if (c.result == kResultOk) {
            // Fatal, because the next step calls release() through this pointer. Casting the void
            // pointer to FUnknown relies on the interfaces having FUnknown at their start.
            ASSERT_NE(obj, nullptr) << c.what;
            // The answer carries the only reference.
            EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u) << c.what;
        } else {
            EXPECT_EQ(obj, nullptr) << c.what;
        }
    }
}

TEST_F(Vst3Factory, ObjectsAnswerEachInterfaceAtItsOwnSubObjectAndOneUnknown)
{
    const IPtr<IComponent> component = m_module->create<IComponent>(testgain::kProcessorCid);
    ASSERT_TRUE(component);
    const IPtr<IAudioProcessor> processor = queryAs<IAudioProcessor>(component.get());
    const IPtr<IConnectionPoint> connection = queryAs<IConnectionPoint>(component.get());
    const IPtr<FUnknown> viaComponent = queryAs<FUnknown>(component.get());
    const IPtr<FUnknown> viaProcessor = queryAs<FUnknown>(processor.get());
    ASSERT_TRUE(processor && connection && viaComponent);
    // Compared as void pointers to get the raw addresses: one object implements both interfaces,
    // each through a base of its own.
    EXPECT_NE(static_cast<void*>(processor.get()), static_cast<void*>(component.get()));
    // The COM identity rule: asking for FUnknown through any interface of an object gives the same
    // pointer, which is how callers tell whether two interfaces belong to one object.
    EXPECT_EQ(viaComponent.get(), viaProcessor.get());

    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(component->queryInterface(IEditController::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // Every pointer handed out carries a reference: 1 + 4 here.
    EXPECT_EQ(component->addRef(), 6u);
    // Takes back the probing addRef. The five left belong to component, processor, connection,
    // viaComponent and viaProcessor, which drop them at the end of the test; the refused query
    // added none.
    EXPECT_EQ(component->release(), 5u);
}

TEST(Vst3ModuleEntry, EntryCountsAndExitRefusesToGoBelowZero)
{
    std::string error;
    auto module = Module::load(kTestGain, error);
    ASSERT_NE(module, nullptr) << error;
    const auto entry = reinterpret_cast<bool (*)(void*)>(module->symbol("ModuleEntry"));
    const auto exit = reinterpret_cast<bool (*)()>(module->symbol("ModuleExit"));
    ASSERT_TRUE(entry && exit);
    // The load has already entered once, so the count goes from 1 to 2 here and back to 1 with the
    // exit below, leaving the unload its own entry to give back.
    EXPECT_TRUE(entry(nullptr));
    EXPECT_TRUE(exit());
    module.reset();
    // After a reload the count holds the load's one entry.
    module = Module::load(kTestGain, error);
    ASSERT_NE(module, nullptr) << error;
    // Both symbols are looked up again, since the earlier pointers belong to the unloaded library
    // and may no longer point at its code.
    const auto exitAgain = reinterpret_cast<bool (*)()>(module->symbol("ModuleExit"));
    const auto entryAgain = reinterpret_cast<bool (*)(void*)>(module->symbol("ModuleEntry"));
    // Uses up the load's entry, 1 to 0, so that the next call finds nothing to undo and must
    // answer false.
    EXPECT_TRUE(exitAgain());
    EXPECT_FALSE(exitAgain());
    // Restore the load's own entry for the unload.
    EXPECT_TRUE(entryAgain(nullptr));
}

TEST(Vst3ModuleEntry, FactoryStaysOneObjectWhileHeld)
{
    std::string error;
    const auto module = Module::load(kTestGain, error);
    ASSERT_NE(module, nullptr) << error;
    const auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(module->symbol("GetPluginFactory"));
    IPluginFactory* second = getFactory();
    // The module still holds its factory, so a second call must hand out that same object with one
    // more reference instead of making another.
    EXPECT_EQ(second, module->factory());
    // The load's reference, this call's and the addRef.
    EXPECT_EQ(second->addRef(), 3u);
    // Returns the addRef and the reference from getFactory, 3 down to 1; the last one is the
    // module's to release.
    second->release();
    second->release();
}

} // namespace
