// Writes the demo content archive: ormel2-contentgen OUTDIR -> OUTDIR/Ormel2.big
// OUTDIR is made when it is missing, but not its parents: a mistyped path
// makes no folders anywhere else.
#include "tools/common/DemoContent.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        std::filesystem::create_directory(dir, error);
        if (error) {
            std::fprintf(
                stderr, "ormel2-contentgen: cannot make the folder %s: %s\n", dir.c_str(), error.message().c_str());
            return 1;
        }
    }
    const std::filesystem::path path = dir / "Ormel2.big";
    ormel2test::ContentWriter content;
    ormel2test::addDemoContent(content);
    std::string reason;
    if (!content.write(path.string(), &reason)) {
        std::fprintf(stderr, "ormel2-contentgen: %s\n", reason.c_str());
        return 1;
    }
    std::printf(
        "wrote %s (%ju bytes)\n", path.c_str(), static_cast<std::uintmax_t>(std::filesystem::file_size(path, error)));
    return 0;
}
