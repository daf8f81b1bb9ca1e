#include "platform/win/ProgramFilesFolder.h"

#include <QStandardPaths>

#include <cstdlib>

namespace platform::win {

QString programFilesFolder()
{
    // Environment names are case-sensitive here, as the entry lookup is there.
    if (const char* value = std::getenv("ProgramFiles")) {
        QString folder = QString::fromLocal8Bit(value);
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return folder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace platform::win
