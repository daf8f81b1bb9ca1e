/*
 * Checks how the plug-in's init object gets its product description from an XML configuration and
 * how it deals with the process-wide Qt application. The first tests use the embedded
 * configuration and follow the application object through creation, destruction and reuse. The
 * others start from an object whose configuration path does not exist, so it holds built-in
 * defaults, and the fixture then feeds it small XML files. The application name is global to the
 * process, so tests that expect it to stay unchanged plant a marker name first.
 */
#include "editor/CSolvaneLoggerRegistry.h"
#include "kiv/FourCC.h"
#include "kivPlugin/CInitObject.h"
#include "kivPlugin/Ormel2InitObject.h"

#include "tools/common/TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

kivPlugin::IShellPluginInfoInterface* pluginInfo(kivPlugin::CInitObject* init)
{
    return kiv::queryInterfaceAs<kivPlugin::IShellPluginInfoInterface>(init, kivPlugin::kPluginInfoId);
}

TEST(InitObject, EmbeddedConfigurationDescribesTheInstrument)
{
    std::unique_ptr<kivPlugin::CInitObject> init(kivPlugin::InitObjectFactory::create("KIVInitObject"));
    ASSERT_NE(init, nullptr);
    kivPlugin::IShellPluginInfoInterface* info = pluginInfo(init.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getProductID(), kiv::fourCC("GDL1"));
    EXPECT_EQ(info->getVendorID(), kiv::fourCC("Kzmo"));
    EXPECT_EQ(info->getProductVersion(), 1);
    EXPECT_EQ(info->getProductCategory(), 2048);
    EXPECT_EQ(info->getInputStemFormat(), 1);
    EXPECT_EQ(info->getOutputStemFormat(), 1);
    EXPECT_EQ(info->getSidechainStemFormat(), -100);
    EXPECT_EQ(info->getNumMidiChannels(), 4);
    EXPECT_EQ(info->getFeatures(), 0);
    EXPECT_STREQ(info->getProductNames(), "Ormel!2\nOrml");
    EXPECT_STREQ(info->getVendorNames(), "Kivvora");
    EXPECT_STREQ(info->getAuxOutputNames(), "");
    EXPECT_STREQ(info->getReservedText(), "");
    EXPECT_EQ(info->getReservedValue(), 0);
    EXPECT_EQ(QCoreApplication::organizationName(), "Kivvora");
    EXPECT_EQ(QCoreApplication::applicationName(), "Ormel!2");
    // The cast succeeds only for a QApplication, so a plain QCoreApplication would fail here
    // although instance() is not null.
    EXPECT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_NE(dynamic_cast<CSolvaneLoggerRegistry*>(kiv::LoggerRegistry::current()), nullptr);
}

TEST(InitObject, CreatedAndDestroyedTwice)
{
    // The second round shows that the first left nothing behind: Qt allows one application object
    // at a time, and a leftover one would be reused instead of owned.
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<kivPlugin::CInitObject> init(kivPlugin::InitObjectFactory::create("KIVInitObject"));
        ASSERT_NE(pluginInfo(init.get()), nullptr);
        // The cast is unchecked and relies on the factory creating an Ormel2InitObject for this
        // name.
        EXPECT_TRUE(static_cast<Ormel2InitObject*>(init.get())->ownsApplication());
        ASSERT_NE(QCoreApplication::instance(), nullptr);
        init.reset();
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
    }
}

TEST(InitObject, ReusesTheHostsApplication)
{
    // QApplication keeps references to argc and argv for its whole life, so they are static, and
    // the name is a writable array because argv holds char pointers.
    static int argc = 1;
    static char name[] = "host";
    static char* argv[] = {name, nullptr};
    auto hostApplication = std::make_unique<QApplication>(argc, argv);
    {
        // The inner scope destroys the init object while the host's application still lives; the
        // check after it shows that an application that is not owned survives.
        Ormel2InitObject init;
        EXPECT_FALSE(init.ownsApplication());
        EXPECT_EQ(QCoreApplication::instance(), hostApplication.get());
    }
    EXPECT_EQ(QCoreApplication::instance(), hostApplication.get());
}

TEST(InitObject, UnreadableConfigurationKeepsTheDefaults)
{
    QCoreApplication::setApplicationName("untouched");
    CSolvaneInitObject init("/nonexistent/PluginConfig.xml");
    kivPlugin::IShellPluginInfoInterface* info = pluginInfo(&init);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getProductID(), kiv::fourCC("SVpl"));
    EXPECT_EQ(info->getVendorID(), kiv::fourCC("Kzmo"));
    EXPECT_STREQ(info->getVendorNames(), "Kivvora\nKIV");
    EXPECT_STREQ(info->getProductNames(), "SV unknown\nUnkn");
    EXPECT_EQ(info->getProductCategory(), 2048);
    EXPECT_EQ(info->getSidechainStemFormat(), -100);
    EXPECT_EQ(info->getNumMidiChannels(), 0);
    EXPECT_EQ(QCoreApplication::applicationName(), "untouched");
}

class Configuration : public ::testing::Test {
protected:
    // Writes a document with the info elements ahead of the shell element, reads it and keeps the
    // reader's answer in result. The returned interface is the fixture's own init object, so it
    // stays valid until the test ends.
    kivPlugin::IShellPluginInfoInterface* read(const std::string& shell, const std::string& info = "")
    {
        const std::string path = dir.file("config.xml");
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        file.write("<?xml version=\"1.0\"?>\n"
                   "<!DOCTYPE PlugIn [ <!ENTITY one \"1\"> <!ENTITY four \"4\"> ]>\n"
                   "<PlugIn><Info>");
        file.write((info + shell).c_str());
        file.write("</Info></PlugIn>");
        // Closing flushes QFile's buffer; without it the reader could open an incomplete file.
        file.close();
        result = init.readPluginConfig(path.c_str());
        return &init;
    }

    ormel2test::TempDir dir;
    CSolvaneInitObject init{"/nonexistent"};
    bool result = false;
};

TEST_F(Configuration, FeaturesAreOredAndEntitiesExpanded)
{
    // The repeated elements use separate bits, so they combine without overlap: 1 | 4 = 5 for the
    // features and 1 | 8 = 9 for the categories.
    auto* info = read("<Shell><feature>&one;</feature><feature>&four;</feature>"
                      "<productCategory>&one;</productCategory><productCategory>8</productCategory></Shell>");
    EXPECT_TRUE(result);
    EXPECT_EQ(info->getFeatures(), 5);
    EXPECT_EQ(info->getProductCategory(), 9);
}

TEST_F(Configuration, ShortIdsPadWithZeroBytes)
{
    auto* info = read("<Shell><productID>AB</productID><vendorID></vendorID></Shell>");
    EXPECT_TRUE(result);
    // The first character takes the highest byte: 'A' is 0x41 and 'B' is 0x42, followed by two
    // zero bytes. The empty vendor id below becomes 0 and does not keep the default.
    EXPECT_EQ(info->getProductID(), 0x41420000u);
    EXPECT_EQ(info->getVendorID(), 0u);
    EXPECT_EQ(info->getProductVersion(), 0); // absent numbers read as 0
}

TEST_F(Configuration, EmptySettingsProductNameFallsBackToName)
{
    // The empty Shell element has to be there, because without one the read fails and no name is
    // applied.
    read("<Shell/>", "<Name>Fallback</Name><SettingsProductName></SettingsProductName>");
    EXPECT_TRUE(result);
    EXPECT_EQ(QCoreApplication::applicationName(), "Fallback");
}

TEST_F(Configuration, WithoutShellNothingIsApplied)
{
    QCoreApplication::setApplicationName("before");
    auto* info = read("", "<Name>Other</Name>");
    EXPECT_FALSE(result);
    // The default id and the marker name both survive, although the document does supply a name.
    EXPECT_EQ(info->getProductID(), kiv::fourCC("SVpl"));
    EXPECT_EQ(QCoreApplication::applicationName(), "before");
}

TEST_F(Configuration, LongNamesAreCutToTheirFields)
{
    // Of 100 characters the first 63 remain, and the result is still zero-terminated, since a
    // string is built from the bare pointer.
    const std::string longName(100, 'n');
    auto* info = read("<Shell><productNames>" + longName + "</productNames></Shell>");
    EXPECT_EQ(std::string(info->getProductNames()), longName.substr(0, 63));
}

} // namespace
