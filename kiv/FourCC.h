#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv {

// Packs up to four characters big-endian: the first character lands in the
// highest byte, missing characters count as 0 ("AB" -> 0x41420000).
constexpr std::uint32_t fourCC(const char* text, std::size_t length)
{
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t c = i < length ? static_cast<std::uint8_t>(text[i]) : 0;
        code |= static_cast<std::uint32_t>(c) << (24 - 8 * i);
    }
    return code;
}

template <std::size_t N> constexpr std::uint32_t fourCC(const char (&text)[N])
{
    return fourCC(text, N - 1);
}

inline std::uint32_t fourCC(const std::string& text)
{
    return fourCC(text.data(), text.size());
}

// The four bytes of a code, highest first, without the trailing zero bytes.
inline std::string fourCCToString(std::uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

constexpr std::uint32_t byteSwap32(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

} // namespace kiv
