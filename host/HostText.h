#pragma once

#include "platform/vst3/Types.h"

#include <cstddef>

namespace kivvst {

// The instrument's 8-bit texts (parameter names, value texts, program names)
// are Windows-1252 bytes; hosts read and write UTF-16.
namespace detail {
// 0x80-0x9F; the undefined bytes keep their own value.
inline constexpr vst3::char16 k1252[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};
} // namespace detail

// Copies at most maxChars characters (and never more than capacity - 1) and
// terminates.
inline void widenText(vst3::char16* dst, std::size_t capacity, const char* src, std::size_t maxChars)
{
    using detail::k1252;
    if (!dst || capacity == 0)
        return;
    std::size_t n = 0;
    if (src) {
        for (; n + 1 < capacity && n < maxChars && src[n]; ++n) {
            const auto byte = static_cast<unsigned char>(src[n]);
            dst[n] = byte >= 0x80 && byte < 0xA0 ? k1252[byte - 0x80] : static_cast<vst3::char16>(byte);
        }
    }
    dst[n] = 0;
}

// A host's UTF-16 text as the instrument's Windows-1252 bytes: a character
// that Windows-1252 lacks becomes '?'. Copies at most capacity - 1
// characters and terminates.
inline void narrowText(char* dst, std::size_t capacity, const vst3::char16* src)
{
    if (!dst || capacity == 0)
        return;
    std::size_t n = 0;
    for (; src && n + 1 < capacity && src[n]; ++n) {
        const vst3::char16 c = src[n];
        char byte = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = static_cast<char>(c);
        } else {
            for (int i = 0; i < 32; ++i)
                if (detail::k1252[i] == c)
                    byte = static_cast<char>(0x80 + i);
        }
        dst[n] = byte;
    }
    dst[n] = 0;
}

} // namespace kivvst
