#pragma once

#include "platform/vst3/Strings.h"

#include <algorithm>
#include <cstddef>
#include <string>

// Texts towards VST2 hosts: UTF-8 (what Linux hosts show), cut on a
// character boundary, always terminated.
namespace kivvst {

// Writes at most maxBytes bytes of text and a NUL behind them (maxBytes + 1
// in all); a character that does not fit whole is left out. Nothing without
// a buffer.
inline void copyUtf8(char* dst, std::size_t maxBytes, const std::string& text)
{
    if (!dst)
        return;
    std::size_t n = std::min(text.size(), maxBytes);
    // Back over continuation bytes to the start of the character that was cut.
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    text.copy(dst, n);
    dst[n] = 0;
}

inline void copyUtf8(char* dst, std::size_t maxBytes, const vst3::char16* text)
{
    copyUtf8(dst, maxBytes, vst3::utf16ToUtf8(text, 128));
}

// ASCII letters compared without case; anything else byte by byte.
inline bool equalsIgnoringCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (;; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

inline bool containsIgnoringCase(const std::string& text, const std::string& part)
{
    const auto lower = [](std::string s) {
        for (char& c : s) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

} // namespace kivvst
