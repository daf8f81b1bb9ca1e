/*
 * Runs the preset browser against real folders of empty files and checks its listing, stepping,
 * menus, program names and behaviour across threads. The fixture points ProgramFiles at a
 * temporary folder, fills it and only then makes the browser; tests that need other files lay a
 * second PresetFolder over it and make a browser of their own. Loads come back through the
 * loadItem signal, whose handler records the path and makes it the caller's current preset, from
 * which the next step starts. Expected indices are positions in kListing.
 */
#include "Libs/kivPresetBrowser/src/PresetBrowser.h"
#include "Libs/kivPresetBrowser/src/PresetBrowserInterfaces.h"
#include "kzShell/kzQtGUI/kzContextMenu.h"
#include "support/ScopedApplication.h"
#include "tools/common/TempDir.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A program-files folder of its own for every test, so that the browser
// finds and makes its preset folder there.
class PresetFolder {
public:
    PresetFolder()
    {
        // The old value is read before it is overwritten. Folders may nest: an inner one saves the
        // outer one's path and puts it back when it goes, so they have to be destroyed in reverse
        // order, as locals are.
        m_previous = qgetenv("ProgramFiles");
        // An unset and an empty variable both read as an empty array, so whether it was set is
        // kept apart; the destructor needs it to choose between restoring and unsetting.
        m_hadPrevious = qEnvironmentVariableIsSet("ProgramFiles");
        qputenv("ProgramFiles", QByteArray::fromStdString(m_programFiles.path()));
    }
    ~PresetFolder()
    {
        if (m_hadPrevious)
            qputenv("ProgramFiles", m_previous);
        else
            qunsetenv("ProgramFiles");
    }

    // Ends in a slash, so relative names can be appended as they are.
    QString root() const { return QString::fromStdString(m_programFiles.path()) + "/Kivvora/Ormel!2/Presets/"; }
    // Makes an empty file and the folders above it. A failed ASSERT leaves only this function, not
    // the test that called it.
    void add(const QString& relative) const
    {
        const QString path = root() + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

private:
    ormel2test::TempDir m_programFiles;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

std::unique_ptr<PresetBrowser> makeBrowser()
{
    return std::make_unique<PresetBrowser>("Ormel!2", ".tfx", QStringList{QString()}, "Presets");
}

// The tree of the scan tests and its listing, worked out from the scan's
// rules: folders first, each group in case-sensitive name order, four folder
// levels, only names ending in ".tfx".
const char* const kTree[] = {
    "Pads/Soft/Warm.tfx",
    "Pads/Soft/Air.tfx",
    "Pads/Hard.tfx",
    "Root/Inside.tfx",
    "A/B/C/D/Four.tfx",
    "A/B/C/D/E/Five.tfx",
    "Keys/Pads/Keypad.tfx",
    "My.Pad.tfx",
    "X.TFX",
    "Lead.tfx",
    "notes.txt",
};
// Positions matter here: 3 is Pads/Soft/Warm, 4 is Pads/Hard, 6 is Lead and 7 is My.Pad, and tests
// use these numbers directly. Five.tfx is left out for its fifth folder level, X.TFX for the case
// of its ending and notes.txt for its type. A new file in kTree can shift the numbers.
const char* const kListing[] = {
    "A/B/C/D/Four",
    "Keys/Pads/Keypad",
    "Pads/Soft/Air",
    "Pads/Soft/Warm",
    "Pads/Hard",
    "Root/Inside",
    "Lead",
    "My.Pad",
};

// Members are destroyed in reverse order, so the browser goes before its folder and the
// application object outlives both.
class PresetBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The files are laid down before the browser is made, as nothing here asks for another
        // scan later.
        for (const char* file : kTree)
            presets.add(QString::fromUtf8(file));
        browser = makeBrowser();
        // Stands for the root DSP's path notification: a loaded preset
        // becomes the caller's current one.
        QObject::connect(browser.get(), &PresetBrowser::loadItem, [this](int caller, QString path, int) {
            loaded.push_back(path);
            // Cuts the four characters of ".tfx", so "Lead.tfx" becomes "Lead", the form in which
            // fullName() lists it.
            browser->setCurrentPath(caller, path.left(path.size() - 4));
        });
    }

    std::vector<QString> listing()
    {
        std::vector<QString> names;
        for (unsigned int i = 0; i < browser->count(); ++i)
            names.push_back(browser->fullName(i));
        return names;
    }

    ormel2test::ScopedApplication app;
    PresetFolder presets;
    std::unique_ptr<PresetBrowser> browser;
    std::vector<QString> loaded;
};

} // namespace

TEST_F(PresetBrowserTest, MakesItsFolderBelowTheProgramFilesFolder)
{
    EXPECT_EQ(browser->rootFolder(), presets.root());
    // Takes over ProgramFiles until the test ends, so the next browser looks here and not in the
    // fixture's folder.
    PresetFolder empty;
    ASSERT_FALSE(QDir(empty.root()).exists());
    const auto fresh = makeBrowser();
    EXPECT_TRUE(QDir(empty.root()).exists());
    EXPECT_EQ(fresh->rootFolder(), empty.root());
    EXPECT_EQ(fresh->count(), 0u);
    QMenu menu;
    // With no presets the fill answers false and leaves the menu without entries.
    EXPECT_FALSE(fresh->fillMenu(&menu, 0, 1));
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST_F(PresetBrowserTest, ScansInFolderOrderWithFullNames)
{
    std::vector<QString> expected(std::begin(kListing), std::end(kListing));
    EXPECT_EQ(listing(), expected);
    // A to E, Keys, Pads, Soft and Root: the fifth level's folder takes an
    // index though its presets are not listed; the two Pads share one.
    EXPECT_EQ(browser->folderCount(), 10);
    // 99 lies past the eight presets; such an index gives an empty name.
    EXPECT_EQ(browser->fullName(99), QString());
}

TEST_F(PresetBrowserTest, EmittedPathsNameTheFilesOnDisk)
{
    for (unsigned int i = 0; i < browser->count(); ++i) {
        // The handler is connected without a receiver object, so it runs inside the call and
        // loaded.back() is already this preset's path. One load per index also makes positions in
        // loaded equal to those in the listing.
        ASSERT_TRUE(browser->loadPatchByIndex(i));
        EXPECT_TRUE(QFileInfo::exists(presets.root() + loaded.back())) << loaded.back().toStdString();
    }
    EXPECT_EQ(loaded[5], "Root/Inside.tfx");
    EXPECT_EQ(loaded[7], "My.Pad.tfx");
    EXPECT_FALSE(browser->loadPatchByIndex(browser->count()));
}

TEST_F(PresetBrowserTest, StepsWrapAroundBothWays)
{
    // Without a current preset: next is the first, previous the last.
    browser->nextPreset(0, 1);
    // A path that is not in the listing counts as no current preset. Without this line the step
    // back would start from Four, which the step before has just made current.
    browser->setCurrentPath(0, "Elsewhere/Gone");
    browser->previousPreset(0, 1);
    EXPECT_THAT(loaded, ElementsAre("A/B/C/D/Four.tfx", "My.Pad.tfx"));
    // From index 7 forward to 0, back to 7, then back to 6: each step starts from the path the
    // handler set for the previous load.
    browser->nextPreset(0, 1);
    EXPECT_EQ(loaded.back(), "A/B/C/D/Four.tfx");
    browser->previousPreset(0, 1);
    EXPECT_EQ(loaded.back(), "My.Pad.tfx");
    browser->previousPreset(0, 1);
    EXPECT_EQ(loaded.back(), "Lead.tfx");
    EXPECT_EQ(browser->currentIndex(), 6u);
    // No admitted variant: nothing.
    browser->nextPreset(0, 0);
    EXPECT_EQ(loaded.size(), 5u);
}

TEST_F(PresetBrowserTest, DefaultPresetIsFoundInAnyLetterCase)
{
    // Soft is only a folder's name. When no preset has the name asked for, the answer is 0, the
    // first preset, and not a negative number.
    EXPECT_EQ(browser->indexOfPreset("soft"), 0);
    EXPECT_EQ(browser->indexOfPreset("my.pad"), 7);
    // The name is given without its folder: HARD finds Pads/Hard.
    EXPECT_EQ(browser->indexOfPreset("HARD"), 4);
}

TEST_F(PresetBrowserTest, MoreFolderNamesThanAByteHoldsAreCapped)
{
    PresetFolder many;
    for (int i = 0; i < 300; ++i)
        many.add(QStringLiteral("f%1/p.tfx").arg(i, 3, 10, QLatin1Char('0')));
    const auto big = makeBrowser();
    // One of the 256 indices belongs to none of these folders, which leaves 255 for f000 to f254;
    // the presets of the 45 folders after them are not listed.
    EXPECT_EQ(big->folderCount(), 256);
    ASSERT_EQ(big->count(), 255u);
    for (unsigned int i = 0; i < big->count(); ++i)
        EXPECT_EQ(big->fullName(i), QStringLiteral("f%1/p").arg(i, 3, 10, QLatin1Char('0')));
}

namespace {

// Looks among the direct entries only and passes over presets of the same title, as these have no
// menu.
QMenu* subMenu(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Finds folders as well as presets, since a submenu's action carries the folder's name as its
// text; the checks of marks rely on that.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList texts(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out << action->text();
    return out;
}

} // namespace

TEST_F(PresetBrowserTest, MenuHasAFolderPerSubmenuAndChecksTheWayToTheCurrentPreset)
{
    // The path is kept per caller: fillMenu() below gets the same caller number, 0, and so marks
    // this preset.
    browser->setCurrentPath(0, "Pads/Soft/Warm");
    CSolvaneContextMenu menu(nullptr);
    ASSERT_TRUE(browser->fillMenu(&menu, 0, 1));
    EXPECT_EQ(texts(&menu), QStringList({"A", "Keys", "Pads", "Root", "Lead", "My.Pad"}));
    QMenu* const pads = subMenu(&menu, "Pads");
    ASSERT_NE(pads, nullptr);
    EXPECT_NE(qobject_cast<CSolvaneContextMenu*>(pads), nullptr);
    EXPECT_EQ(texts(pads), QStringList({"Soft", "Hard"}));
    QMenu* const soft = subMenu(pads, "Soft");
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(texts(soft), QStringList({"Air", "Warm"}));
    // A folder whose presets all lie deeper holds only the way down.
    QMenu* level = subMenu(&menu, "A");
    // Looks at A, B and C in turn, each with a single entry, and ends one level further down, in
    // D.
    for (const char* name : {"B", "C", "D"}) {
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->actions().size(), 1);
        level = subMenu(level, name);
    }
    ASSERT_NE(level, nullptr);
    // E lies in D on disk but gets no submenu, because its only preset is too deep to be listed.
    EXPECT_EQ(texts(level), QStringList({"Four"}));
    // The other Pads folder has its own submenu and presets.
    QMenu* const keysPads = subMenu(subMenu(&menu, "Keys"), "Pads");
    ASSERT_NE(keysPads, nullptr);
    EXPECT_NE(keysPads, pads);
    EXPECT_EQ(texts(keysPads), QStringList({"Keypad"}));

    const struct {
        QMenu* menu;
        const char* text;
        bool checked;
    } marks[] = {
        {&menu, "Pads", true},
        {pads, "Soft", true},
        {soft, "Warm", true},
        {soft, "Air", false},
        {pads, "Hard", false},
        {&menu, "Keys", false},
        {subMenu(&menu, "Keys"), "Pads", false},
        {&menu, "Lead", false},
    };
    for (const auto& mark : marks) {
        QAction* const action = entry(mark.menu, mark.text);
        ASSERT_NE(action, nullptr) << mark.text;
        // Once there is a current preset, entries off its path are checkable too, just not
        // checked.
        EXPECT_TRUE(action->isCheckable()) << mark.text;
        EXPECT_EQ(action->isChecked(), mark.checked) << mark.text;
    }

    // Choosing an entry loads it.
    entry(&menu, "Lead")->trigger();
    EXPECT_THAT(loaded, ElementsAre("Lead.tfx"));
}

TEST_F(PresetBrowserTest, WithoutACurrentPresetNothingIsCheckable)
{
    QMenu menu;
    ASSERT_TRUE(browser->fillMenu(&menu, 0, 1));
    QMenu* const pads = subMenu(&menu, "Pads");
    ASSERT_NE(pads, nullptr);
    // A plain menu's submenus take its look.
    EXPECT_EQ(pads->metaObject(), &QMenu::staticMetaObject);
    for (QAction* action : menu.actions() + pads->actions())
        EXPECT_FALSE(action->isCheckable()) << action->text().toStdString();
}

TEST_F(PresetBrowserTest, SubmenusGoWithTheNextFillAndWithTheBrowser)
{
    CSolvaneContextMenu menu(nullptr);
    ASSERT_TRUE(browser->fillMenu(&menu, 0, 1));
    // A QPointer turns null when its object is deleted, which is how the test sees submenus go.
    const QPointer<QMenu> first = subMenu(&menu, "Pads");
    ASSERT_FALSE(first.isNull());
    // Empties the menu and drops its signal connections, so that the second fill starts as the
    // first did.
    menu.clear();
    menu.disconnect();
    ASSERT_TRUE(browser->fillMenu(&menu, 0, 1));
    EXPECT_TRUE(first.isNull());
    const QPointer<QMenu> second = subMenu(&menu, "Pads");
    const QPointer<QMenu> keysPads = subMenu(subMenu(&menu, "Keys"), "Pads");
    ASSERT_FALSE(second.isNull());
    ASSERT_FALSE(keysPads.isNull());
    // The menu itself is still alive here, so the submenus, nested ones included, go with the
    // browser and not with the menu they hang in.
    browser.reset();
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(keysPads.isNull());
}

namespace {

// The default implementations do the work and only ask here which browser to use. The pointer is
// borrowed, so the browser has to outlive the calls.
struct Programs : kivPresetBrowser::ProgramChangeDefaultImpl, kivPresetBrowser::ProgramListDefaultImpl {
    PresetBrowser* browser = nullptr;
    PresetBrowser* getPresetBrowser() override { return browser; }
};

} // namespace

TEST_F(PresetBrowserTest, ProgramNamesAreCutToTheGivenSize)
{
    PresetFolder eight;
    eight.add("Sub/Eightchr.tfx");
    const auto list = makeBrowser();
    Programs programs;
    programs.browser = list.get();
    EXPECT_EQ(programs.getProgramCount(), 1);
    // The size passed in includes the terminating zero, so 8 leaves room for seven characters. It
    // comes back as the smaller of that size and the name's length: 9 becomes 8 for the eight
    // letters of Eightchr, while 5 stays 5 although "Sub/" has four.
    const struct {
        bool full;
        unsigned int size;
        bool result;
        const char* text; // null: nothing written
        unsigned int sizeAfter;
    } cases[] = {
        {false, 8, true, "Eightch", 8},
        {false, 9, true, "Eightchr", 8},
        {false, 0, false, nullptr, 0},
        {true, 64, true, "Sub/Eightchr", 12},
        {true, 5, true, "Sub/", 5},
    };
    for (const auto& c : cases) {
        char buffer[64];
        // The fill shows whether anything was written, and a missing terminator would leave x's
        // behind the text.
        std::memset(buffer, 'x', sizeof buffer);
        unsigned int size = c.size;
        const bool result =
            c.full ? programs.getProgramFullName(0, buffer, &size) : programs.getProgramName(0, buffer, &size);
        EXPECT_EQ(result, c.result) << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.size;
        if (c.text)
            EXPECT_STREQ(buffer, c.text);
        else
            EXPECT_EQ(buffer[0], 'x');
    }
    char buffer[8] = "keep";
    unsigned int size = sizeof buffer;
    // Only index 0 exists; for any other the call fails and sets the size to 0.
    EXPECT_FALSE(programs.getProgramName(3, buffer, &size));
    EXPECT_EQ(size, 0u);
}

using PresetBrowserThreaded = PresetBrowserTest;

// Off the main thread setProgram() only notes the program, and applyPendingProgram() loads it
// later on the main thread.
TEST_F(PresetBrowserThreaded, AProgramSetOffTheMainThreadWaitsForNoOne)
{
    Programs programs;
    programs.browser = browser.get();
    // The main thread sits in join: a call that waited for it would never return.
    std::thread host([&] { programs.setProgram(3); });
    host.join();
    EXPECT_TRUE(loaded.empty());
    programs.applyPendingProgram();
    EXPECT_THAT(loaded, ElementsAre("Pads/Soft/Warm.tfx"));
    // The first call has used up the noted program, so this one loads nothing.
    programs.applyPendingProgram();
    EXPECT_EQ(loaded.size(), 1u);
    // On the main thread the load happens within the call, with nothing left to apply.
    programs.setProgram(4);
    EXPECT_EQ(loaded.back(), "Pads/Hard.tfx");
    EXPECT_EQ(programs.getProgram(), 4);
}

// Folders of the same name share one index, so comparing a submenu's own folder with the current
// preset's is not enough: B/Soft would be checked along with A/Soft. The whole way down has to
// match.
TEST_F(PresetBrowserTest, AFolderOfTheSameNameElsewhereIsNotChecked)
{
    PresetFolder twins;
    twins.add("A/Soft/One.tfx");
    twins.add("B/Soft/Two.tfx");
    const auto list = makeBrowser();
    list->setCurrentPath(0, "A/Soft/One");
    QMenu menu;
    ASSERT_TRUE(list->fillMenu(&menu, 0, 1));
    QMenu* const a = subMenu(&menu, "A");
    QMenu* const b = subMenu(&menu, "B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(entry(a, "Soft")->isChecked());
    EXPECT_FALSE(entry(&menu, "B")->isChecked());
    EXPECT_FALSE(entry(b, "Soft")->isChecked());
    EXPECT_EQ(texts(subMenu(b, "Soft")), QStringList({"Two"}));
}
