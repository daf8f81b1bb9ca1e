#pragma once

// Runs a built tool as a user would, through the shell, its stderr kept.

#include "tools/common/TempDir.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
    int exitCode = -1;
    std::string errors;
};

// tool with the arguments (already quoted where needed) and the shell
// commands or environment settings before it.
inline ToolRun runTool(const ormel2test::TempDir& dir, const std::string& tool, const std::string& arguments,
    const std::string& environment = "")
{
    const std::string log = dir.file("stderr.txt");
    const std::string command = environment + " '" + tool + "' " + arguments + " 2>'" + log + "'";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    std::filesystem::remove(log);
    return run;
}

// Shell commands after which a write past 100 to 200 kB (the shell's unit is
// 512 or 1024 bytes) fails with "File too large" instead of ending the tool.
inline std::string smallFileSizeLimit()
{
    return "trap '' XFSZ; ulimit -f 200;";
}

// The names in folder, sorted.
inline std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tooltest
