// Runs the built ormel2-contentgen as a user would.
#include "tools/common/TempDir.h"

#include "ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using tooltest::ToolRun;

ToolRun runTool(const ormel2test::TempDir& dir, const std::string& arguments, const std::string& environment = "")
{
    return tooltest::runTool(dir, ORMEL2_CONTENTGEN_TOOL, arguments, environment);
}

TEST(ContentGenTool, MakesTheNamedFolderButNoneAboveIt)
{
    ormel2test::TempDir dir;
    // The single quotes keep the path together as one argument even if it holds spaces; a path
    // with a single quote in it would break the command.
    const ToolRun made = runTool(dir, "'" + dir.file("content") + "'");
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_GT(std::filesystem::file_size(dir.file("content/Ormel2.big")), 0u);
    // Into a folder that is there already.
    EXPECT_EQ(runTool(dir, "'" + dir.file("content") + "'").exitCode, 0);

    // The parent folder "missing" does not exist, so the run must fail and name the full path, and
    // the last check shows that the parent was not made on the way.
    const ToolRun run = runTool(dir, "'" + dir.file("missing/content") + "'");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("cannot make the folder " + dir.file("missing/content")), std::string::npos)
        << run.errors;
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(ContentGenTool, WritesTheArchiveWholeOrNotAtAll)
{
    ormel2test::TempDir dir;
    std::filesystem::create_directory(dir.file("content"));
    // The archive is 600 kB.
    const ToolRun cut = runTool(dir, "'" + dir.file("content") + "'", tooltest::smallFileSizeLimit());
    EXPECT_NE(cut.exitCode, 0);
    EXPECT_NE(cut.errors.find("File too large"), std::string::npos) << cut.errors;
    // An empty folder means that the failed write left neither a cut archive nor a temporary file
    // under another name.
    EXPECT_TRUE(tooltest::namesIn(dir.file("content")).empty());

    // A FIFO is never opened (that would wait for a reader), nor replaced.
    ASSERT_EQ(mkfifo(dir.file("content/Ormel2.big").c_str(), 0600), 0);
    const ToolRun fifo = runTool(dir, "'" + dir.file("content") + "'");
    EXPECT_NE(fifo.exitCode, 0);
    EXPECT_NE(fifo.errors.find("is not a regular file"), std::string::npos) << fifo.errors;
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("content/Ormel2.big")));
    // Nothing may stand beside the FIFO either: a refused run leaves no half-made file next to the
    // target name.
    EXPECT_EQ(tooltest::namesIn(dir.file("content")), std::vector<std::string>{"Ormel2.big"});
}

} // namespace
