#pragma once

#include <QString>

namespace platform::win {

// Stand-in for the Program Files folder, with '/' separators: the value of
// the environment's ProgramFiles (every '\' turned into '/') when it is set,
// else the per-user data folder of the XDG base directories.
QString programFilesFolder();

} // namespace platform::win
