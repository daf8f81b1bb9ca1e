#pragma once

namespace ormel2test {

// Puts the process into a comma-decimal locale the way a host does: sets
// LC_ALL in the environment and constructs the one QCoreApplication, which
// calls setlocale(LC_ALL, ""). Answers false when the locale is not installed
// or did not take effect. The application object lives until exit.
bool enterCommaDecimalLocale();

} // namespace ormel2test
