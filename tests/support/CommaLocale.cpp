#include "support/CommaLocale.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace ormel2test {

bool enterCommaDecimalLocale()
{
    if (!QCoreApplication::instance()) {
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        static int argc = 1;
        static char name[] = "ormel2-test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    const lconv* conventions = std::localeconv();
    return conventions && std::strcmp(conventions->decimal_point, ",") == 0;
}

} // namespace ormel2test
