/*
 * Checks a logger registry that makes console streams from application settings: the value stored
 * under "log/" and a logger's name becomes the stream's prefix, and an empty or absent value means
 * no stream. The fixture sends the settings to a temporary folder and makes a fresh plain registry
 * current before each test. The tests write their settings first and then build the registry,
 * which makes itself current and takes over the cells of the one before it. The current registry
 * is shared by the whole process, so the fixture also makes sure that one is left at the end.
 */
#include "editor/CSolvaneLoggerRegistry.h"

#include "tools/common/TempDir.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FamilyRegistry : public ::testing::Test {
protected:
    FamilyRegistry()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.path()));
        QCoreApplication::setOrganizationName("Kivvora");
        QCoreApplication::setApplicationName("Ormel!2");
        // The plain registry the library makes at load; an earlier test may
        // have deleted the current one or left a family registry current.
        new kiv::LoggerRegistry();
    }

    ~FamilyRegistry() override
    {
        // Each test deletes its own registry, which can leave none current. A new one is made only
        // then, so an existing one is not displaced.
        if (!kiv::LoggerRegistry::current())
            new kiv::LoggerRegistry(); // the process keeps a current registry
    }

    static void set(const char* key, const char* value)
    {
        QSettings settings;
        settings.setValue(key, value);
        settings.sync();
    }

    ormel2test::TempDir dir;
};

TEST_F(FamilyRegistry, StreamsComeOnlyFromNonEmptySettings)
{
    set("log/Strata", "engine");
    set("log/Quiet", "");
    auto* registry = new CSolvaneLoggerRegistry();
    EXPECT_EQ(kiv::LoggerRegistry::current(), registry);

    // The caller owns the stream that createStream() returns.
    std::unique_ptr<kiv::IDebugStream> named(registry->createStream(kiv::makeLoggerId("Strata")));
    auto* console = dynamic_cast<kiv::ConsoleOutputStream*>(named.get());
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->prefix(), "[engine] ");
    EXPECT_EQ(registry->createStream(kiv::makeLoggerId("Quiet")), nullptr);
    EXPECT_EQ(registry->createStream(kiv::makeLoggerId("Absent")), nullptr);
    delete registry;
}

TEST_F(FamilyRegistry, TakenOverCellsGetTheFamilyStreams)
{
    set("log/Strata", "engine");
    kiv::LoggerRegistry* first = kiv::LoggerRegistry::current();
    ASSERT_NE(first, nullptr);
    kiv::LoggerRegistry::Cell* strata = first->getStream(static_cast<std::int64_t>(kiv::makeLoggerId("Strata")));
    kiv::LoggerRegistry::Cell* other = first->getStream(static_cast<std::int64_t>(kiv::makeLoggerId("Other")));
    *strata = first->createStream(kiv::makeLoggerId("Strata"));
    *other = first->createStream(kiv::makeLoggerId("Other"));

    auto* family = new CSolvaneLoggerRegistry();
    // The cell keeps its address across the change of registry, so code that holds a pointer to it
    // gets the new stream through the same cell.
    EXPECT_EQ(family->getStream(static_cast<std::int64_t>(kiv::makeLoggerId("Strata"))), strata);
    auto* console = dynamic_cast<kiv::ConsoleOutputStream*>(*strata);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->prefix(), "[engine] ");
    // "Other" has no setting, so its cell is emptied, whatever the plain registry had put there.
    EXPECT_EQ(*other, nullptr);
    delete family;
}

} // namespace
