// The factory road: class ids from their text, the VST_IDS keys, the factory
// singleton and what the built module announces to a host.

#include "host/KivVstFactory.h"
#include "host/VstIdentifiers.h"
#include "tools/common/Bytes.h"
#include "tools/common/TempDir.h"

#include "platform/vst3/FObject.h"
#include "platform/vst3/Interfaces.h"

#include <gtest/gtest.h>

#include <QString>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace vst3;

// Returns the parsed id as a std::array, because a TUID is a plain array that can neither be
// returned nor compared with ==. The buffer is filled with 0x55 first: a parser that left bytes
// untouched on bad text would return those instead of the zeros the tests below expect.
std::array<unsigned char, 16> fuid(const char* text)
{
    TUID uid;
    std::memset(uid, 0x55, sizeof uid);
    kivvst::fuidFromText(QByteArray(text), uid);
    std::array<unsigned char, 16> bytes{};
    std::memcpy(bytes.data(), uid, 16);
    return bytes;
}

constexpr std::array<unsigned char, 16> kZero{};

TEST(VstIdentifiers, ClassIdTextInWindowsGuidByteOrder)
{
    // The first eight digits are one 32-bit field and the next two groups of four are 16-bit
    // fields, each stored lowest byte first: 01234567 becomes 67 45 23 01, 89AB becomes AB 89 and
    // CDEF becomes EF CD. The last sixteen digits keep their text order.
    EXPECT_EQ(fuid("0123456789ABCDEF0123456789ABCDEF"),
        (std::array<unsigned char, 16>{
            0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(fuid("0123456789abcdef0123456789abcdef"), fuid("0123456789ABCDEF0123456789ABCDEF"));
}

TEST(VstIdentifiers, ClassIdTextOfAnyOtherShapeGivesZeros)
{
    // One digit short, one too many, no text, a bad last digit, a bad first digit, and a space
    // inside a text of the right length. The bad last digit matters most: fifteen good bytes come
    // before it, and none of them may remain in the result.
    for (const char* text :
        {"0123456789ABCDEF0123456789ABCDE", "0123456789ABCDEF0123456789ABCDEF0", "", "0123456789ABCDEF0123456789ABCDEG",
            "G123456789ABCDEF0123456789ABCDEF", "0123456789ABCDEF 123456789ABCDEF"})
        EXPECT_EQ(fuid(text), kZero) << '"' << text << '"';
}

TEST(VstIdentifiers, Vst2UniqueIdHasTheFirstCharacterInItsLowestByte)
{
    // With the codes 4F, 72, 6D and 32 the number is 0x326D724F. A shorter text leaves the upper
    // bytes zero, so "Or" gives 0x724F, and characters after the fourth are ignored.
    EXPECT_EQ(kivvst::vst2UniqueIdFromText("Orm2"), 'O' | ('r' << 8) | ('m' << 16) | ('2' << 24));
    EXPECT_EQ(kivvst::vst2UniqueIdFromText("Or"), 'O' | ('r' << 8));
    EXPECT_EQ(kivvst::vst2UniqueIdFromText("Orm2x"), kivvst::vst2UniqueIdFromText("Orm2"));
}

TEST(VstIdentifiers, KeysOfTheShippedConfiguration)
{
    EXPECT_EQ(kivvst::readPluginConfigKey("Name"), "Ormel!2");
    EXPECT_EQ(kivvst::readPluginConfigKey("Category"), "Instrument|Synth|Sampler");
    EXPECT_EQ(kivvst::readPluginConfigKey("VSTID2"), "Orm2");
    EXPECT_EQ(kivvst::readPluginConfigKey("IsSynthEffect"), "");
    // Only the children of VST_IDS are keys.
    EXPECT_EQ(kivvst::readPluginConfigKey("SettingsProductName"), "");
    TUID processor;
    TUID controller;
    // Index 0 selects the processor's id and index 1 the controller's. The two must differ, since
    // a host tells the classes apart by id alone.
    kivvst::fuidFromPluginConfig(0, processor);
    kivvst::fuidFromPluginConfig(1, controller);
    EXPECT_NE(std::memcmp(processor, kZero.data(), 16), 0);
    EXPECT_NE(std::memcmp(processor, controller, 16), 0);
}

TEST(VstIdentifiers, BrokenOrMissingConfigurationGivesEmptyTextsAndZeroIds)
{
    const ormel2test::TempDir temp;
    const std::string broken = temp.file("broken.xml");
    // Three ways to fail: XML that breaks off inside a tag, a path with no file, and well-formed
    // XML whose processor id has only 31 digits. In the last one the Category element is absent as
    // well, so the loop below can expect the same answers from all three.
    ormel2test::writeFile(broken, {'<', 'P', 'l', 'u', 'g', 'I', 'n', '>', '<', 'V'});
    const std::string shortId = temp.file("short.xml");
    const std::string text = "<PlugIn><VST_IDS><ProcessorFUID>0123456789ABCDEF0123456789ABCDE</ProcessorFUID>"
                             "<Name>X</Name></VST_IDS></PlugIn>";
    ormel2test::writeFile(shortId, std::vector<char>(text.begin(), text.end()));

    for (const std::string& path : {broken, temp.file("missing.xml"), shortId}) {
        const QString config = QString::fromStdString(path);
        TUID uid;
        std::memset(uid, 0x55, sizeof uid);
        kivvst::fuidFromPluginConfig(0, uid, config);
        EXPECT_EQ(std::memcmp(uid, kZero.data(), 16), 0) << path;
        EXPECT_EQ(kivvst::readPluginConfigKey("Category", config), "") << path;
    }
    // A bad id does not spoil its neighbours: the name in the same file is still read.
    EXPECT_EQ(kivvst::readPluginConfigKey("Name", QString::fromStdString(shortId)), "X");
}

// Two overloads turn the fields of a class record into std::string, picked by the field's type:
// category and subCategories are narrow, while name, vendor and the versions are wide.
std::string text(const char8* field)
{
    return std::string(field);
}

// Keeps the low byte of each unit, which is enough for the ASCII texts compared here, and stops at
// the zero unit, so the field must be terminated.
std::string text(const char16* field)
{
    std::string narrow;
    for (; *field; ++field)
        narrow += static_cast<char>(*field);
    return narrow;
}

TEST(PluginFactory, OneSingletonThatCountsItsReferences)
{
    // The exact counts below hold only if nobody else in this process still holds the factory. A
    // test that takes a reference must therefore give it back before it ends.
    IPluginFactory* const first = GetPluginFactory();
    IPluginFactory* const second = GetPluginFactory();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Two references from the calls: the third call adds the third.
    EXPECT_EQ(first->addRef(), 3u);
    EXPECT_EQ(first->release(), 2u);
    first->release();
    first->release();

    // The last release deletes it; the next call makes a new one that still
    // describes both classes.
    IPluginFactory* const again = GetPluginFactory();
    // The address says nothing about a new object, since the allocator may hand out the same block
    // again, so the test looks at the content instead.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->countClasses(), 2);
    again->release();
}

TEST(PluginFactory, DescribesTheProcessorAndTheController)
{
    IPluginFactory* const factory = GetPluginFactory();
    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Kivvora");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);

    // The wide class records are reached through IPluginFactory3. This pointer holds its own
    // reference until the end of the test, apart from the one that factory->release() gives back
    // on the last line.
    const IPtr<IPluginFactory3> factory3 = queryAs<IPluginFactory3>(factory);
    ASSERT_TRUE(factory3);
    ASSERT_EQ(factory->countClasses(), 2);
    PClassInfoW processor{};
    PClassInfoW controller{};
    // The order of the classes is fixed, processor first, and matches the indexes that
    // fuidFromPluginConfig takes.
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &processor), kResultOk);
    ASSERT_EQ(factory3->getClassInfoUnicode(1, &controller), kResultOk);

    EXPECT_EQ(text(processor.category), kVstAudioEffectClass);
    EXPECT_EQ(text(controller.category), kVstComponentControllerClass);
    for (const PClassInfoW* c : {&processor, &controller}) {
        EXPECT_EQ(text(c->name), "Ormel!2");
        EXPECT_EQ(text(c->version), "2.4.0.82a3f41");
        EXPECT_EQ(text(c->sdkVersion), "VST 3.7.7");
        EXPECT_EQ(text(c->vendor), "");
        EXPECT_EQ(c->cardinality, PClassInfo::kManyInstances);
        // The processor shares its instance with its controller in this
        // process, so neither is offered for running apart.
        EXPECT_EQ(c->classFlags, 0u);
    }
    // The processor's sub-categories are the text of the Category key in VST_IDS; the controller
    // has none.
    EXPECT_EQ(text(processor.subCategories), "Instrument|Synth|Sampler");
    EXPECT_EQ(text(controller.subCategories), "");

    TUID processorCid;
    TUID controllerCid;
    kivvst::fuidFromPluginConfig(0, processorCid);
    kivvst::fuidFromPluginConfig(1, controllerCid);
    EXPECT_EQ(std::memcmp(processor.cid, processorCid, 16), 0);
    EXPECT_EQ(std::memcmp(controller.cid, controllerCid, 16), 0);

    // The processor names its controller's class.
    void* obj = nullptr;
    // The class id is passed as its sixteen raw bytes, not as text; the cast only fits the
    // parameter's type. The object comes back with a reference the caller owns, so adopt takes it
    // over without adding another.
    ASSERT_EQ(factory->createInstance(reinterpret_cast<const char*>(processorCid), IComponent::iid, &obj), kResultOk);
    const auto component = IPtr<IComponent>::adopt(static_cast<IComponent*>(obj));
    TUID named;
    ASSERT_EQ(component->getControllerClassId(named), kResultOk);
    EXPECT_EQ(std::memcmp(named, controllerCid, 16), 0);
    obj = nullptr;
    ASSERT_EQ(
        factory->createInstance(reinterpret_cast<const char*>(controllerCid), IEditController::iid, &obj), kResultOk);
    // Only the creation is checked, so the reference is given back at once.
    static_cast<IEditController*>(obj)->release();
    factory->release();
}

// Collects the standard output of a shell command. The status is the one pclose reports, 0 for a
// normal exit with code 0, or -1 when the pipe could not be opened. Reading goes on to the end of
// the output before pclose waits for the command to finish.
std::string runCommand(const std::string& command, int& status)
{
    std::string output;
    FILE* const pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    status = pclose(pipe);
    return output;
}

TEST(PluginFactory, CommandLineHostListsTheBuiltModule)
{
    int status = 0;
    // The host runs as a separate process and loads the bundle from disk, so this covers the
    // module as built. The single quotes keep a bundle path with spaces one argument.
    const std::string output =
        runCommand(std::string(ORMEL2_HOST_EXECUTABLE) + " --list '" + ORMEL2_MODULE_BUNDLE + "'", status);
    ASSERT_EQ(status, 0) << output;
    // The newline ties the text to the end of its line; without it "classes: 2" would also match
    // "classes: 20".
    const auto expectLine = [&](const std::string& line) {
        EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\nin:\n" << output;
    };
    expectLine("  vendor: Kivvora");
    expectLine("classes: 2");
    expectLine("  category: Audio Module Class");
    expectLine("  category: Component Controller Class");
    expectLine("  sub-categories: Instrument|Synth|Sampler");
    expectLine("  class flags: 0x0");
    // Counts the hits by searching again from one character past the last one. Both classes carry
    // the same name and versions, hence two of each.
    const auto count = [&](const std::string& line) {
        int n = 0;
        for (std::size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("  name: Ormel!2\n"), 2);
    EXPECT_EQ(count("  version: 2.4.0.82a3f41\n"), 2);
    EXPECT_EQ(count("  sdk version: VST 3.7.7\n"), 2);
}

} // namespace
