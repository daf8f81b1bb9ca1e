/*
 * Maps numeric folder identifiers to paths from QStandardPaths or programFilesFolder. Each case
 * only fills a local string, and one check after the switch turns an empty result into failure
 * before the caller's path is written.
 */
#include "platform/win/FolderLocations.h"

#include "platform/win/ProgramFilesFolder.h"

#include <QStandardPaths>

namespace platform::win {

namespace {

QString writable(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

// The first system-wide data folder (XDG_DATA_DIRS), not the user's own.
QString sharedDataFolder()
{
    const QString own = writable(QStandardPaths::GenericDataLocation);
    // Qt lists the writable folder first, so it is skipped: with ~/.local/share, /usr/local/share
    // and /usr/share the answer is /usr/local/share.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (folder != own)
            return folder;
    }
    return QString();
}

} // namespace

bool getFolderPath(int folder, QString* path)
{
    QString found;
    switch (folder) {
    case kProgramFilesFolder:
    case kProgramFilesX86Folder:
        found = programFilesFolder();
        break;
    case kCommonAppDataFolder:
        found = sharedDataFolder();
        break;
    case kAppDataFolder:
        found = writable(QStandardPaths::GenericConfigLocation);
        break;
    case kLocalAppDataFolder:
        found = writable(QStandardPaths::GenericDataLocation);
        break;
    case kPersonalFolder:
        found = writable(QStandardPaths::DocumentsLocation);
        break;
    default:
        return false;
    }
    if (found.isEmpty())
        return false;
    // A null path makes the call a plain test of whether the folder is known.
    if (path)
        *path = found;
    return true;
}

} // namespace platform::win
