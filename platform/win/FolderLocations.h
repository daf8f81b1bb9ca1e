#pragma once

#include <QString>

namespace platform::win {

// Folder identifiers of the special-folder lookup (SHGetFolderPathA).
enum SpecialFolder : int {
    kPersonalFolder = 5, // documents
    kAppDataFolder = 26, // per-user settings
    kLocalAppDataFolder = 28, // per-user data
    kCommonAppDataFolder = 35, // data shared by all users
    kProgramFilesFolder = 38,
    kProgramFilesX86Folder = 42,
    kCommonDocumentsFolder = 46,
};

// Stand-in for the special-folder lookup, with '/' separators: both program
// files folders are the environment's ProgramFiles (else the per-user data
// folder), the other identifiers their XDG counterparts. False, with path
// untouched, for an identifier that has none here (common documents) or a
// folder that the system does not name.
bool getFolderPath(int folder, QString* path);

} // namespace platform::win
