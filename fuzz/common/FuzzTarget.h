#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Writes the target's seed corpus into dir (one file per seed).
void ormel2WriteSeeds(const std::string& dir);

inline void ormel2WriteSeed(const std::string& dir, const std::string& name, const std::vector<char>& bytes)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
