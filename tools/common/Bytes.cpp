/*
 * Moves whole files to and from memory as raw bytes, in binary mode so that line endings survive,
 * and builds byte vectors for fixtures.
 */
#include "tools/common/Bytes.h"

#include <fstream>
#include <iterator>

namespace ormel2test {

std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void appendBigEndian32(std::vector<char>& bytes, std::uint32_t value)
{
    // Most significant byte first, whatever the host's order: 0x01020304 appends 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::vector<char> bytesOf(const std::vector<int>& values)
{
    std::vector<char> bytes;
    bytes.reserve(values.size());
    // Each value keeps only its low eight bits.
    for (int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

} // namespace ormel2test
