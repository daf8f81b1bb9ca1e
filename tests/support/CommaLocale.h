#pragma once

#include <optional>
#include <string>

namespace ormel2test {

// Puts the process into a comma-decimal locale while it lives, the way a host
// does: LC_ALL in the environment, then setlocale(LC_ALL, ""), which the first
// application object of a Qt host calls (a later one does not, so making one
// here would not do). Makes no application object; on leaving, the locale and
// LC_ALL are as they were, so later tests run in the locale they expect.
class CommaDecimalLocale {
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // False when the locale is not installed or did not take effect.
    bool active() const;

private:
    std::string m_previousLocale;
    std::optional<std::string> m_previousLcAll;
};

} // namespace ormel2test
