// The assignment files of the editor's controller node: the file dialogs,
// the reset to the defaults and "Last.kivMIDI" at close and start.

#include "EditorRig.h"

#include "editor/Action.h"
#include "editor/CSolvaneController.h"
#include "editor/Ormel2GUI.h"
#include "editor/SetupPage.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kzShell/kzQtGUI/kzPushButton.h"
#include "parameters/kzDSP.h"
#include "support/ScriptedDialogs.h"
#include "tools/common/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace {

using editortest::EditorRig;

// The marker is this parameter bound to slot 99. markTable() writes that pair and hasMarker()
// looks for it, so both have to use these two constants.
constexpr int kPartAPan = 14;
constexpr int kMarkerSlot = 99;

// Ties together the three things the tests compare: answer() queues a path for the next dialog, an
// action on rig.pages() uses it, and hasMarker() then tells whether the table is the one
// markTable() left. The rigs are locals of the test bodies, so the scripted dialogs and the
// temporary folder outlive each of them.
class AssignmentFiles : public testing::Test {
protected:
    // The next dialog answers path; an empty path cancels.
    void answer(const QString& path) { dialogs.fileNames.assign(1, path); }

    // Takes the root as an argument instead of a rig, because some tests run two rigs in turn on
    // one root or check its files when no rig is alive.
    static QString folderOf(const std::string& programFiles)
    {
        return QString::fromStdString(programFiles) + QStringLiteral("/Kivvora/Ormel!2/MIDIAssignments");
    }
    static QString lastFile(const std::string& programFiles)
    {
        return folderOf(programFiles) + QStringLiteral("/Last.kivMIDI");
    }
    // Only the marker assignment on slot 99.
    static void markTable(EditorRig& rig)
    {
        InstanceAssignments* const table = rig.assignments();
        // A new rig already holds default assignments, so each slot is emptied first. Without that
        // the tests that expect a count of exactly 1 after a reload would fail.
        for (int slot = 0; slot < InstanceAssignments::kSlotCount; ++slot)
            table->removeAssignments(slot, [](const kivPlugin::AssignedParameter&) { return true; });
        table->addAssignment(rig.root(), kMarkerSlot, kPartAPan);
    }
    static bool hasMarker(EditorRig& rig)
    {
        // The parameter alone is not enough, since another table could bind it to a different
        // slot. Slot 99 must also hold exactly one entry, so an empty slot fails and so does one
        // with a second entry.
        return rig.assignments()->findFirstAssignment(rig.root(), kPartAPan) != nullptr &&
            rig.assignments()->assignments(kMarkerSlot).size() == 1;
    }

    // Answers each file dialog from fileNames and records it in calls with its kind, parent, start
    // folder and filter.
    ormel2test::ScriptedDialogs dialogs;
    ormel2test::TempDir files;
};

TEST_F(AssignmentFiles, FoldersLieBelowTheProgramFilesFolder)
{
    EditorRig rig;
    CSolvaneController* const pages = rig.pages();
    EXPECT_EQ(pages->assignmentFolder(), folderOf(rig.programFiles()));
    EXPECT_EQ(pages->defaultAssignmentFolder(), folderOf(rig.programFiles()));
    // Nothing has been saved yet, so building the rig must already have made the folder.
    EXPECT_TRUE(QFileInfo(folderOf(rig.programFiles())).isDir());
}

TEST_F(AssignmentFiles, SavedNamesGetTheExtensionAndForwardSlashes)
{
    EditorRig rig;
    markTable(rig);
    const QString dir = QString::fromStdString(files.path());
    struct Case {
        QString typed;
        QString written;
    };
    // The four written names all differ, so a file left by an earlier row cannot satisfy a later
    // one.
    const Case cases[] = {
        {dir + "/plain", dir + "/plain.kivMIDI"},
        {dir + "/kept.kivMIDI", dir + "/kept.kivMIDI"},
        // The comparison is case-sensitive.
        {dir + "/upper.KIVMIDI", dir + "/upper.KIVMIDI.kivMIDI"},
        {dir + "\\slashed", dir + "/slashed.kivMIDI"},
    };
    for (const Case& c : cases) {
        answer(c.typed);
        rig.pages()->action(QStringLiteral("SaveAssignments"))->trigger();
        QFile file(c.written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written.toStdString();
        // The file is the bare assignment stream with nothing around it, which allows a
        // byte-for-byte comparison.
        EXPECT_EQ(file.readAll(), rig.assignments()->assignmentStream()) << c.typed.toStdString();
    }
    ASSERT_FALSE(dialogs.calls.empty());
    // Three saves have gone to the temporary folder before this last one, yet the dialog still
    // starts in the assignment folder: the place used last is not remembered.
    EXPECT_EQ(dialogs.calls.back().path, rig.pages()->assignmentFolder());
    EXPECT_EQ(dialogs.calls.back().filter, "MIDI Assignments (*.kivMIDI)");
    // Cancelled: nothing is written, no flag is set.
    answer(QString());
    // Counting the files catches a save under any name, such as an extension added to the empty
    // path.
    const int before = QDir(dir).entryList(QDir::Files).size();
    rig.pages()->action(QStringLiteral("SaveAssignments"))->trigger();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), before);
    EXPECT_FALSE(rig.pages()->loadedFromFile());
}

TEST_F(AssignmentFiles, LoadingReplacesTheTableAndMarksTheLoad)
{
    EditorRig rig;
    markTable(rig);
    answer(QString::fromStdString(files.file("marker.kivMIDI")));
    rig.pages()->action(QStringLiteral("SaveAssignments"))->trigger();
    // Takes the marker out of the table again. Otherwise the load further down would find it
    // already there and prove nothing.
    rig.pages()->resetAssignments();
    ASSERT_FALSE(hasMarker(rig));

    // The cancelled load has to come before the successful one, because afterwards the flag is
    // true and could no longer show that a cancel leaves it alone.
    answer(QString());
    rig.pages()->action(QStringLiteral("LoadAssignments"))->trigger();
    EXPECT_FALSE(rig.pages()->loadedFromFile());
    EXPECT_FALSE(hasMarker(rig));

    answer(QString::fromStdString(files.file("marker.kivMIDI")));
    rig.pages()->action(QStringLiteral("LoadAssignments"))->trigger();
    EXPECT_TRUE(rig.pages()->loadedFromFile());
    EXPECT_TRUE(hasMarker(rig));

    // A file that does not open changes nothing, but the load through the dialog counts.
    answer(QString::fromStdString(files.file("missing.kivMIDI")));
    rig.pages()->action(QStringLiteral("LoadAssignments"))->trigger();
    // The marker is still there from the load before, so a loader that cleared the table before
    // opening the file would fail here.
    EXPECT_TRUE(hasMarker(rig));
}

TEST_F(AssignmentFiles, ResetPrefersTheDefaultFileOfTheFolder)
{
    EditorRig rig;
    // The count a new rig starts with is the yardstick for the first reset, which runs before this
    // test has saved a Default.kivMIDI.
    const int defaults = rig.assignments()->assignmentCount();
    ASSERT_GT(defaults, 0);
    markTable(rig);
    rig.pages()->resetAssignments();
    EXPECT_EQ(rig.assignments()->assignmentCount(), defaults);
    EXPECT_FALSE(hasMarker(rig));

    markTable(rig);
    // Saving under this name changes what the next reset does: it now brings back the marker table
    // instead of the built-in one.
    answer(rig.pages()->defaultAssignmentFolder() + QStringLiteral("/Default.kivMIDI"));
    rig.pages()->action(QStringLiteral("SaveAssignments"))->trigger();
    // Four zero bytes load as a table without assignments. Starting from empty, the marker can
    // come back only through the reset.
    rig.assignments()->loadAssignmentStream(QByteArray(4, '\0'));
    ASSERT_EQ(rig.assignments()->assignmentCount(), 0);
    rig.pages()->action(QStringLiteral("ResetAssignments"))->trigger();
    EXPECT_TRUE(hasMarker(rig));
    // One entry means the default file replaces the table and the built-in defaults are not merged
    // in. Reading it through a reset does not count as a load either, so the flag below stays
    // false.
    EXPECT_EQ(rig.assignments()->assignmentCount(), 1);
    EXPECT_FALSE(rig.pages()->loadedFromFile());
}

TEST_F(AssignmentFiles, LastAssignmentsAreWrittenAtCloseOnlyWhenLearnedOrLoaded)
{
    enum Step { kNothing, kLearned, kLoaded, kResetOnly };
    struct Case {
        Step step;
        bool written;
    };
    // The kNothing row still edits the table and saves it to a file, so it shows that neither
    // makes the table worth keeping at close.
    const Case cases[] = {{kNothing, false}, {kLearned, true}, {kLoaded, true}, {kResetOnly, false}};
    for (const Case& c : cases) {
        // Each case gets its own root, declared outside the block so that it survives the rig: the
        // file is checked after the rig is gone and read by the next one.
        ormel2test::TempDir programFiles;
        {
            EditorRig rig(programFiles.path());
            markTable(rig);
            answer(QString::fromStdString(files.file("marker.kivMIDI")));
            // Every case saves the marker file although only kLoaded reads it back, so the rows
            // differ in nothing but their step.
            rig.pages()->saveAssignmentsDialog(nullptr);
            if (c.step == kLearned)
                rig.assignments()->markModified();
            if (c.step == kLoaded) {
                answer(QString::fromStdString(files.file("marker.kivMIDI")));
                rig.pages()->loadAssignmentsDialog(nullptr);
            }
            if (c.step == kResetOnly)
                rig.pages()->resetAssignments();
            // This is the close at which Last.kivMIDI is written, so the step under test has to
            // come before it.
            rig.releasePlugin();
        }
        EXPECT_EQ(QFile::exists(lastFile(programFiles.path())), c.written) << c.step;
        if (!c.written)
            continue;
        // The next instance starts from it.
        EditorRig next(programFiles.path());
        EXPECT_TRUE(hasMarker(next)) << c.step;
        EXPECT_EQ(next.assignments()->assignmentCount(), 1) << c.step;
    }
}

TEST_F(AssignmentFiles, AnInstanceWhoseEditorIsNeverBuiltStillKeepsTheLastAssignments)
{
    ormel2test::TempDir programFiles;
    {
        // The false keeps the editor from being built, as the next line checks. The table exists
        // all the same, so it can be marked and flagged as modified.
        EditorRig rig(programFiles.path(), false);
        ASSERT_EQ(rig.editor(), nullptr);
        markTable(rig);
        rig.assignments()->markModified();
        rig.releasePlugin();
    }
    ASSERT_TRUE(QFile::exists(lastFile(programFiles.path())));
    EditorRig next(programFiles.path(), false);
    EXPECT_EQ(next.editor(), nullptr);
    // Reading the file at the start does not need an editor either.
    EXPECT_TRUE(hasMarker(next));
    EXPECT_EQ(next.assignments()->assignmentCount(), 1);
    // An editor built later works on the same files and finds the table as it is.
    next.plugin()->queryInterface(kivPlugin::kEditorId);
    ASSERT_NE(next.pages(), nullptr);
    EXPECT_EQ(next.pages()->assignmentFolder(), folderOf(programFiles.path()));
    EXPECT_TRUE(hasMarker(next));
}

TEST_F(AssignmentFiles, WithoutAnAssignmentFolderNothingIsWrittenAtTheRoot)
{
    // An empty folder joined with "/Last.kivMIDI" gives exactly this path, so this is where a
    // write without a folder check would land.
    const QString atRoot = QStringLiteral("/Last.kivMIDI");
    if (QFile::exists(atRoot))
        GTEST_SKIP() << "a Last.kivMIDI lies at the root already";
    // The folder cannot be made below a plain file.
    const std::string blocker = files.file("plain-file");
    {
        QFile file(QString::fromStdString(blocker));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        EditorRig rig(blocker);
        EXPECT_TRUE(rig.pages()->assignmentFolder().isEmpty());
        answer(QString::fromStdString(files.file("any.kivMIDI")));
        rig.pages()->saveAssignmentsDialog(nullptr);
        answer(QString::fromStdString(files.file("any.kivMIDI")));
        rig.pages()->loadAssignmentsDialog(nullptr);
        // Loaded and modified are both set before the release, and either is enough to write the
        // file at close. If none appears, the empty folder is the reason.
        ASSERT_TRUE(rig.pages()->loadedFromFile());
        rig.assignments()->markModified();
        rig.releasePlugin();
    }
    EXPECT_FALSE(QFile::exists(atRoot));
}

TEST_F(AssignmentFiles, SetupPageButtonsRunTheFileActions)
{
    EditorRig rig;
    rig.pages()->triggerAction(QStringLiteral("SetupPage"));
    auto* const page = qobject_cast<SetupPage*>(rig.pages()->currentPage());
    ASSERT_NE(page, nullptr);
    answer(QString::fromStdString(files.file("from-button.kivMIDI")));
    const QString path = QString::fromStdString(files.file("from-button.kivMIDI"));
    page->saveButton->click();
    EXPECT_TRUE(QFile::exists(path));
    // One click opens one dialog, so the entry at index 0 belongs to the save button and the one
    // at index 1 to the load button.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    // The button that sent the trigger parents the dialog.
    EXPECT_EQ(dialogs.calls[0].parent, page->saveButton);
    answer(path);
    page->loadButton->click();
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].kind, ormel2test::ScriptedDialogs::Call::OpenFile);
    EXPECT_TRUE(rig.pages()->loadedFromFile());
    // The close button leaves the page through the toggle.
    page->leaveSetupPage->click();
    EXPECT_NE(rig.pages()->currentPageClass(), "SetupPage");
}

} // namespace
