/*
 * Formats, scans and copies text in buffers the caller supplies. Each conversion holds a
 * CLocaleScope, which switches the calling thread alone to one shared C locale and puts the
 * previous one back on return.
 */
#include "kiv/Text.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace kiv {

namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the C locale for one conversion.
class CLocaleScope {
public:
    // uselocale answers the locale it replaces, which the destructor restores. Had newlocale
    // failed, its null would leave the thread's locale as it was.
    CLocaleScope()
        : m_previous(uselocale(cLocale()))
    { }
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

// Made while the library loads, so no conversion allocates later.
[[maybe_unused]] const locale_t g_cLocaleAtLoad = cLocale();

} // namespace

int formatTextV(char* text, std::size_t size, const char* format, std::va_list args)
{
    if (!text || size == 0)
        return 0;
    if (!format) {
        text[0] = 0;
        return 0;
    }
    CLocaleScope scope;
    // n is the length the whole text needs, so n >= size means it was cut; debugPrintf relies on
    // this to size its second buffer.
    const int n = std::vsnprintf(text, size, format, args);
    if (n < 0)
        text[0] = 0;
    return n;
}

int formatText(char* text, std::size_t size, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const int n = formatTextV(text, size, format, args);
    va_end(args);
    return n;
}

int scanText(const char* text, const char* format, ...)
{
    if (!text || !format)
        return 0;
    CLocaleScope scope;
    std::va_list args;
    va_start(args, format);
    const int n = std::vsscanf(text, format, args);
    va_end(args);
    return n;
}

void copyText(char* text, std::size_t size, const char* source)
{
    if (!text || size == 0)
        return;
    if (!source) {
        text[0] = 0;
        return;
    }
    // Looks at no more than size - 1 bytes, which leaves room for the terminator: size 4 turns
    // "abcdef" into "abc".
    const std::size_t n = strnlen(source, size - 1);
    std::memcpy(text, source, n);
    text[n] = 0;
}

} // namespace kiv
