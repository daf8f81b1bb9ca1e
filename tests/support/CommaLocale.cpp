/*
 * Switches the process locale through LC_ALL in the constructor and undoes it in the destructor,
 * so instances must be nested and not used while other threads read the locale or environment.
 */
#include "support/CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace ormel2test {

CommaDecimalLocale::CommaDecimalLocale()
{
    // Copied, since a later setlocale may overwrite the returned text.
    if (const char* current = std::setlocale(LC_ALL, nullptr))
        m_previousLocale = current;
    if (const char* lcAll = std::getenv("LC_ALL"))
        m_previousLcAll = lcAll;
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    std::setlocale(LC_ALL, "");
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    // An empty optional means LC_ALL was unset, which differs from set but empty.
    if (m_previousLcAll)
        setenv("LC_ALL", m_previousLcAll->c_str(), 1);
    else
        unsetenv("LC_ALL");
    std::setlocale(LC_ALL, m_previousLocale.empty() ? "C" : m_previousLocale.c_str());
}

bool CommaDecimalLocale::active() const
{
    const lconv* conventions = std::localeconv();
    return conventions && std::strcmp(conventions->decimal_point, ",") == 0;
}

} // namespace ormel2test
