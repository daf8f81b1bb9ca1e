#pragma once

#include <QByteArray>
#include <QString>

namespace kivPlugin {
class IEditorAssignments;
}

// The MIDI assignment files of one instance: the folder below Program Files,
// "Last.kivMIDI" read when the instance starts and written when it goes, the
// defaults a reset returns to. Lives as long as the instance, not the
// editor: the last assignments reach the table even when no editor is ever
// opened. Not the audio thread.
class AssignmentFiles {
public:
    static constexpr const char* kExtension = ".kivMIDI";
    static constexpr const char* kLastName = "Last.kivMIDI";
    static constexpr const char* kDefaultName = "Default.kivMIDI";
    static constexpr const char* kEmbeddedDefault = ":/MIDIAssignments/Default.kivMIDI";

    // Takes the startup snapshot, makes the folder "<productName>/MIDIAssignments"
    // and reads "Last.kivMIDI" from it into the table. Nothing is owned.
    AssignmentFiles(kivPlugin::IEditorAssignments* table, const QString& productName);

    // Reads one file into the table; a file that does not open changes nothing.
    void load(const QString& path);
    // As load, through the user's choice: it counts as loaded from a file.
    void loadChosen(const QString& path);
    // The table's stream into the file; failures are silent.
    void write(const QString& path) const;
    // Default.kivMIDI of the default folder, else the embedded one, else
    // the startup snapshot.
    void reset();
    // Writes "Last.kivMIDI" when the assignments were learned or loaded from
    // a file. Without a folder nothing is written: the name alone would aim
    // at the file-system root.
    void saveLast() const;

    // Empty when the folder could not be made.
    const QString& folder() const { return m_folder; }
    const QString& defaultFolder() const { return m_defaultFolder; }
    bool loadedFromFile() const { return m_loadedFromFile; }

    // The process's table as the last starter found it, before any file.
    static QByteArray& startupSnapshot();

private:
    kivPlugin::IEditorAssignments* m_table;
    QString m_defaultFolder;
    QString m_folder;
    bool m_loadedFromFile = false;
};
