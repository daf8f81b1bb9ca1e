// Seed writer and replay driver for one fuzz target.
//   fuzzseeds_<name> DIR            writes the seed corpus into DIR
//   fuzzseeds_<name> --replay DIR   writes the seeds, then feeds every file through the target
#include "common/FuzzTarget.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const bool replay = argc == 3 && std::string(argv[1]) == "--replay";
    if (argc != 2 && !replay) {
        std::fprintf(stderr, "usage: %s [--replay] DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[argc - 1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    ormel2WriteSeeds(dir.string());
    if (!replay)
        return 0;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    std::printf("replayed %d seeds\n", count);
    return count > 0 ? 0 : 1;
}
