/*
 * Moves the assignment table to and from files as one byte stream. Construction snapshots the
 * table, then loads the last saved state, which saveLast later writes back to the same file name.
 * reset tries the default file, then the embedded one, then the snapshot.
 */
#include "editor/AssignmentFiles.h"

#include "kiv/Logger.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "platform/win/FolderLocations.h"

#include <QDir>
#include <QFile>

AssignmentFiles::AssignmentFiles(kivPlugin::IEditorAssignments* table, const QString& productName)
    : m_table(table)
{
    // Must precede the load below, which would otherwise put the file's contents into the snapshot
    // that reset falls back on.
    startupSnapshot() = table ? table->assignmentStream() : QByteArray();
    QString base;
    QString programFiles;
    if (platform::win::getFolderPath(platform::win::kProgramFilesFolder, &programFiles))
        base = QString(programFiles).replace(QLatin1Char('\\'), QLatin1Char('/')) + QStringLiteral("/Kivvora/");
    const QString relative = productName + QStringLiteral("/MIDIAssignments");
    QDir(base).mkpath(relative);
    m_folder = m_defaultFolder = base + relative;
    // An empty m_folder turns saveLast into a no-op, while reset still looks in m_defaultFolder.
    if (QDir(m_folder).exists())
        load(m_folder + QLatin1Char('/') + QLatin1String(kLastName));
    else
        m_folder.clear();
}

QByteArray& AssignmentFiles::startupSnapshot()
{
    // One snapshot serves all instances; each construction overwrites it.
    static QByteArray snapshot;
    return snapshot;
}

void AssignmentFiles::load(const QString& path)
{
    QFile file(path);
    if (!m_table || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    m_table->loadAssignmentStream(bytes);
}

void AssignmentFiles::loadChosen(const QString& path)
{
    load(path);
    m_loadedFromFile = true;
}

void AssignmentFiles::write(const QString& path) const
{
    const QByteArray bytes = m_table ? m_table->assignmentStream() : QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(bytes);
    file.close();
}

void AssignmentFiles::reset()
{
    const QString file = m_defaultFolder + QLatin1Char('/') + QLatin1String(kDefaultName);
    if (QFile::exists(file)) {
        load(file);
    } else if (QFile::exists(QLatin1String(kEmbeddedDefault))) {
        load(QLatin1String(kEmbeddedDefault));
    } else {
        debugPrintf("%s not found, reverting to the startup state.\n", file.toUtf8().constData());
        if (m_table)
            m_table->loadAssignmentStream(startupSnapshot());
    }
}

void AssignmentFiles::saveLast() const
{
    if (!m_table || m_folder.isEmpty())
        return;
    // A file taken through loadChosen is saved even when the table reports no modification, so the
    // next construction loads that choice again.
    if (!m_table->assignmentsModified() && !m_loadedFromFile)
        return;
    write(m_folder + QLatin1Char('/') + QLatin1String(kLastName));
}
