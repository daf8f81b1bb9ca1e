/*
 * Converts text between UTF-8 and UTF-16 and copies it into fixed fields that always end in a
 * terminator. Capacities count units of the destination, terminator included. The converters never
 * fail: input that cannot be decoded turns into U+FFFD and reading goes on. copyUtf8ToUtf16
 * converts the whole text first and cuts afterwards, so it can see where a character would be
 * split.
 */
#pragma once

// Texts across the boundary: UTF-16 names and fixed 8-bit fields. Header-only.

#include "platform/vst3/Types.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace vst3 {

// Copies at most capacity - 1 units and terminates (nothing when capacity is 0).
template <class Char> void copyString(Char* dst, std::size_t capacity, const Char* src)
{
    if (!dst || capacity == 0)
        return;
    std::size_t n = 0;
    if (src) {
        // Keeps one unit for the terminator: capacity 4 and "hello" give "hel". The cut ignores
        // character boundaries, so multi-unit text needs a caller that repairs the end.
        while (n + 1 < capacity && src[n])
            ++n;
        std::char_traits<Char>::copy(dst, src, n);
    }
    dst[n] = 0;
}

inline void copyString128(String128 dst, const std::u16string& src)
{
    copyString(dst, 128, src.c_str());
}

// Malformed bytes become U+FFFD.
inline std::u16string utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = s[i];
        char32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else {
            std::size_t extra = 0;
            char32_t minimum = 0;
            if ((lead & 0xE0) == 0xC0) {
                extra = 1, code = lead & 0x1F, minimum = 0x80;
            } else if ((lead & 0xF0) == 0xE0) {
                extra = 2, code = lead & 0x0F, minimum = 0x800;
            } else if ((lead & 0xF8) == 0xF0) {
                extra = 3, code = lead & 0x07, minimum = 0x10000;
            }
            // A stray continuation byte or an impossible lead leaves extra at 0 and fails here, as
            // does a sequence running past the end.
            bool valid = extra > 0 && i + extra < size;
            for (std::size_t k = 1; valid && k <= extra; ++k) {
                if ((s[i + k] & 0xC0) != 0x80)
                    valid = false;
                else
                    code = (code << 6) | (s[i + k] & 0x3F);
            }
            // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. On any failure
            // length stays 1, so only the lead is skipped and the next byte is judged afresh.
            // Example: E2 82 AC passes as 0x20AC.
            if (valid && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
                length = extra + 1;
            else
                code = 0xFFFD;
        }
        if (code >= 0x10000) {
            // Example: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower bits 0x200
            // give DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

// Reads up to the terminator; unpaired surrogates become U+FFFD.
inline std::string utf16ToUtf8(const char16* text, std::size_t maxUnits = std::string::npos)
{
    std::string out;
    if (!text)
        return out;
    for (std::size_t i = 0; i < maxUnits && text[i]; ++i) {
        char32_t code = text[i];
        // The limit is checked before looking ahead, so a high surrogate in the last allowed unit
        // becomes U+FFFD.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

// A UTF-8 text into a fixed UTF-16 field, cut at whole characters.
inline void copyUtf8ToUtf16(char16* dst, std::size_t capacity, const char* utf8)
{
    if (!dst || capacity == 0)
        return;
    const std::u16string wide = utf8ToUtf16(utf8 ? utf8 : "");
    std::size_t n = std::min(wide.size(), capacity - 1);
    // Example: capacity 3 and the units 0061 D83D DE00 give n = 2, which would end on D83D, so
    // only 0061 is kept.
    if (n > 0 && n < wide.size() && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF)
        --n; // never split a surrogate pair
    std::char_traits<char16>::copy(dst, wide.data(), n);
    dst[n] = 0;
}

} // namespace vst3
