#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ormel2test {

std::vector<char> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<char>& bytes);

// Big-endian helpers for building fixtures byte by byte.
void appendBigEndian32(std::vector<char>& bytes, std::uint32_t value);
std::vector<char> bytesOf(const std::vector<int>& values);

} // namespace ormel2test
