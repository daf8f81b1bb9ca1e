// Seed writer and replay driver for one fuzz target.
//   fuzzseeds_<name> DIR                       writes the seed corpus into DIR
//   fuzzseeds_<name> --replay DIR [CORPUS...]  writes the seeds, then feeds every file of DIR and of
//                                              each CORPUS folder (the kept corpus, with the
//                                              regression seeds) through the target
#include "common/FuzzTarget.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Every file of dir through the target; -1 when dir cannot be listed.
int replay(const std::filesystem::path& dir)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(dir, error);
    if (error) {
        std::fprintf(stderr, "cannot list %s: %s\n", dir.c_str(), error.message().c_str());
        return -1;
    }
    int count = 0;
    for (const auto& entry : entries) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    const bool isReplay = argc >= 3 && std::string(argv[1]) == "--replay";
    if (argc != 2 && !isReplay) {
        std::fprintf(stderr, "usage: %s [--replay] DIR [CORPUS...]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[isReplay ? 2 : 1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    ormel2WriteSeeds(dir.string());
    if (!isReplay)
        return 0;
    int total = 0;
    for (int i = 2; i < argc; ++i) {
        // A kept corpus removed since the build was configured has nothing to replay.
        if (i > 2 && !std::filesystem::exists(argv[i])) {
            std::printf("no folder %s\n", argv[i]);
            continue;
        }
        const int count = replay(argv[i]);
        if (count <= 0) {
            std::fprintf(stderr, "no seeds in %s\n", argv[i]);
            return 1;
        }
        std::printf("replayed %d seeds of %s\n", count, argv[i]);
        total += count;
    }
    std::printf("replayed %d seeds\n", total);
    return 0;
}
