/*
 * Rebuilds each logger's output stream from the user's settings, so a logger without a prefix
 * there ends up with a null stream.
 */
#include "editor/CSolvaneLoggerRegistry.h"

#include <QSettings>

CSolvaneLoggerRegistry::CSolvaneLoggerRegistry()
{
    for (auto& entry : cells()) {
        Cell* cell = entry.second;
        // The old stream is freed before its pointer is overwritten; deleting a null one does
        // nothing.
        delete *cell;
        *cell = createStream(entry.first);
    }
}

CSolvaneLoggerRegistry::~CSolvaneLoggerRegistry() = default;

kiv::IDebugStream* CSolvaneLoggerRegistry::createStream(std::uint64_t id)
{
    QSettings settings;
    const QString key = QStringLiteral("log/") + QString::fromStdString(kiv::loggerIdToName(id));
    const QString prefix = settings.value(key).toString();
    if (prefix.isEmpty())
        return nullptr;
    return new kiv::ConsoleOutputStream("[" + prefix.toStdString() + "] ");
}
