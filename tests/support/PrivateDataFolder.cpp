// Every test process gets its own per-user data folder (XDG_DATA_HOME), made
// before any test runs and removed at exit: editors create their MIDI
// assignment folder there and a closing instance may leave "Last.kivMIDI",
// which would otherwise reach the user's folder and every later test run.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateDataFolder {
    PrivateDataFolder()
    {
        char pattern[] = "/tmp/ormel2-testdata.XXXXXX";
        if (const char* made = mkdtemp(pattern)) {
            path = made;
            setenv("XDG_DATA_HOME", made, 1);
        }
    }
    ~PrivateDataFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const PrivateDataFolder g_folder;

} // namespace
