#pragma once

// Number texts of the host's output, independent of the process locale.

#include <charconv>
#include <cstdint>
#include <string>
#include <type_traits>

namespace ormel2host {

template <class T> std::string numberText(T value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

inline std::string hexText(std::uint32_t value)
{
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value, 16);
    std::string digits(text, result.ptr);
    for (char& c : digits)
        c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return "0x" + digits;
}

} // namespace ormel2host
