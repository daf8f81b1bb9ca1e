// Where the instrument looks for its content archive and what it does when
// the archive is not there.

#include "HostRig.h"

#include "editor/Ormel2Controller.h"
#include "engine/content/KZStrataContent.h"
#include "engine/root/gdl_DSP.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/contracts/Interfaces.h"

#include <gtest/gtest.h>

#include "tools/common/Bytes.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vst3;
using hosttest::IsolatedSettings;

// Starts an instrument against a prepared folder tree and reads the outcome in two places: the
// controller's contentMissing() flag and the number of banks in the DSP's content index. The
// lookup runs while the processor initialises, so a test puts archive and settings in place before
// start(). Later loads go through loadContent(), which reports by its return value and leaves the
// flag as start() set it.
const std::string kProductFolder = "/Kivvora/Ormel!2";

// A null content index counts as 0 banks, the same as an index with no bank loaded, so a result of
// 0 does not show that an index exists.
int patchBanks(const KZStrataContent* content)
{
    int banks = 0;
    for (int slot = 0; content && slot < KZStrataContent::kBankCount; ++slot)
        banks += content->getBank(slot, 1) != nullptr;
    return banks;
}

TEST(ContentFolder, DefaultIsProgramFilesWithForwardSlashes)
{
    {
        // The literal stands for C:\Program Files\Sub; both backslashes come back as '/', while
        // the drive letter and the space stay.
        const IsolatedSettings settings(std::string("C:\\Program Files\\Sub"));
        EXPECT_EQ(defaultContentFolder(), "C:/Program Files/Sub");
    }
    {
        const IsolatedSettings settings(std::string("/opt/programs"));
        EXPECT_EQ(defaultContentFolder(), "/opt/programs");
    }
    {
        // Without the entry: the per-user data folder stands in for it.
        const IsolatedSettings settings;
        EXPECT_EQ(defaultContentFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        EXPECT_FALSE(defaultContentFolder().isEmpty());
    }
}

// An instrument made the way a host makes it, with the settings and the
// Program Files folder of the fixture.
class ContentLocation : public testing::Test {
protected:
    ContentLocation()
        : m_settings(std::string())
    { }

    void SetUp() override
    {
        m_programFiles = m_settings.folder().path() + "/programs";
        // The last argument replaces a value already in the environment, which the whole process
        // shares. It has to happen before start(), since the folder is looked up there.
        setenv("ProgramFiles", m_programFiles.c_str(), 1);
        std::filesystem::create_directories(m_programFiles + kProductFolder);
    }

    // Each call makes the new processor before the assignment destroys the old one; tests that
    // must keep the two apart reset m_processor first. Fetch the controller anew after each start.
    Ormel2Controller* start()
    {
        m_processor = std::make_unique<hosttest::Processor>();
        EXPECT_EQ(m_processor->initialize(), kResultOk);
        auto* const plugin = dynamic_cast<Ormel2Plugin*>(m_processor->get().instance());
        return plugin ? plugin->controller() : nullptr;
    }

    // Needs a processor from start(). The index comes from the root DSP; the controller is only
    // checked for null, in which case the result is null too.
    KZStrataContent* contentOf(Ormel2Controller* controller)
    {
        auto* const plugin = dynamic_cast<Ormel2Plugin*>(m_processor->get().instance());
        auto* const root = dynamic_cast<gdl_DSP*>(plugin->rootDsp());
        return root && controller ? root->contentIndex() : nullptr;
    }

    IsolatedSettings m_settings;
    std::string m_programFiles;
    std::unique_ptr<hosttest::Processor> m_processor;
};

TEST_F(ContentLocation, WithoutASettingTheArchiveIsLookedForBelowProgramFiles)
{
    hosttest::writeDemoContent(m_programFiles + kProductFolder);
    Ormel2Controller* const controller = start();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->contentMissing());
    EXPECT_GT(patchBanks(contentOf(controller)), 0);
}

TEST_F(ContentLocation, NoArchiveSetsContentMissing)
{
    Ormel2Controller* const controller = start();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->contentMissing());
    EXPECT_EQ(patchBanks(contentOf(controller)), 0);
}

TEST_F(ContentLocation, TheContentSettingNamesTheFolderAndContentLocationIsIgnored)
{
    const std::string elsewhere = m_settings.folder().path() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    hosttest::writeDemoContent(elsewhere);
    // With a trailing '/', the doubled separator is still the folder.
    m_settings.setContent("Content", elsewhere + "/");
    // The Program Files folder holds no archive in this test, so finding one proves that the
    // setting was followed.
    EXPECT_FALSE(start()->contentMissing());
    m_processor.reset();

    m_settings.setContent("Content", m_settings.folder().path() + "/nowhere");
    m_settings.setContent("ContentLocation", elsewhere);
    // A good archive lies in the folder that ContentLocation names and is still not found, so that
    // key is not even a fallback.
    EXPECT_TRUE(start()->contentMissing());
    m_processor.reset();

    // A value that is no folder at all is used as it stands.
    m_settings.setContent("Content", elsewhere + "/Ormel2.big");
    EXPECT_TRUE(start()->contentMissing());
}

TEST_F(ContentLocation, DamagedArchiveCountsAsMissing)
{
    // The file exists but holds just six bytes, so the flag depends on reading the archive and not
    // on its presence.
    ormel2test::writeFile(m_programFiles + kProductFolder + "/Ormel2.big", {'P', 'K', 3, 4, 0, 0});
    EXPECT_TRUE(start()->contentMissing());
    std::filesystem::create_directories(m_programFiles + kProductFolder + "/dir/Ormel2.big");
    EXPECT_FALSE(start()->loadContent(QString::fromStdString(m_programFiles + kProductFolder + "/dir/")));
}

TEST_F(ContentLocation, LaterLoadFromAnotherFolderChangesNeitherTheFlagNorTheSettings)
{
    Ormel2Controller* const controller = start();
    ASSERT_TRUE(controller->contentMissing());
    EXPECT_EQ(controller->contentSettingsKey(), "Content");
    const std::string picked = m_settings.folder().path() + "/picked";
    std::filesystem::create_directories(picked);
    hosttest::writeDemoContent(picked);

    EXPECT_TRUE(controller->loadContent(QString::fromStdString(picked + "/")));
    // The flag records how the start went: it stays true although the banks of the picked folder
    // are now loaded.
    EXPECT_TRUE(controller->contentMissing());
    EXPECT_GT(patchBanks(contentOf(controller)), 0);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Content")));
}

// Runs in a folder of its own: the listing goes to the current folder.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder)
        : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    // Runs also when an ASSERT leaves the test early; otherwise later tests would start in the
    // work folder.
    ~CurrentFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

TEST_F(ContentLocation, DebugFlagWritesTheListingOnlyForALoadedArchive)
{
    Ormel2Controller* const controller = start();
    const std::string work = m_settings.folder().path() + "/work";
    std::filesystem::create_directories(work);
    const CurrentFolder current(work);
    // Set after start(), so the two loads below are the ones that run with the flag on.
    contentOf(controller)->setDebug(true);

    EXPECT_FALSE(controller->loadContent(QString::fromStdString(m_programFiles + kProductFolder + "/")));
    EXPECT_FALSE(std::filesystem::exists(work + "/content.txt"));

    hosttest::writeDemoContent(m_programFiles + kProductFolder);
    EXPECT_TRUE(controller->loadContent(QString::fromStdString(m_programFiles + kProductFolder + "/")));
    ASSERT_TRUE(std::filesystem::exists(work + "/content.txt"));
    EXPECT_GT(std::filesystem::file_size(work + "/content.txt"), 0u);
}

} // namespace

namespace {

// A FIFO opens only once a writer comes: read as a file, it would hold the
// host until then.
TEST_F(ContentLocation, AFifoForTheArchiveOrTheSettingsIsNoFile)
{
    const std::string archive = m_programFiles + kProductFolder + "/Ormel2.big";
    ASSERT_EQ(mkfifo(archive.c_str(), 0600), 0);
    EXPECT_TRUE(start()->contentMissing());
    m_processor.reset();
    // The FIFO has to go first: writing the archive to the same path would open it and wait for a
    // reader.
    std::filesystem::remove(archive);
    hosttest::writeDemoContent(m_programFiles + kProductFolder);

    const std::string settings = m_settings.folder().path() + "/Kivvora/Ormel!2.conf";
    std::filesystem::create_directories(m_settings.folder().path() + "/Kivvora");
    std::filesystem::remove(settings);
    ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
    // The settings give no folder here, so the Program Files default applies and finds the archive
    // just written.
    EXPECT_FALSE(start()->contentMissing());
}

} // namespace
