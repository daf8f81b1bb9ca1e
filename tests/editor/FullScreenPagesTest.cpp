// The setup page and the missing-content page as an instrument instance
// shows them: their looks (saved under output/editor) and the content
// location chosen on the missing-content page.

#include "EditorRig.h"

#include "editor/CSolvaneController.h"
#include "editor/MissingContentPage.h"
#include "editor/Ormel2Controller.h"
#include "editor/Ormel2GUI.h"
#include "editor/SetupPage.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzPushButton.h"
#include "support/ScriptedDialogs.h"
#include "tools/common/Bytes.h"
#include "tools/common/DemoContent.h"
#include "tools/common/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using editortest::EditorRig;

// Mean luminance and the spread of luminance over a rectangle.
struct RegionStats {
    double mean = 0.0;
    double spread = 0.0;
};

// Works in one pass: the spread is the root of the mean square less the squared mean. Two pixels
// of 100 and 110 give a mean of 105 and 11050 - 11025 = 25, so a spread of 5. The rectangle must
// hold at least one pixel and lie inside the image.
RegionStats statsOf(const QImage& image, const QRect& rect)
{
    double sum = 0.0;
    double squares = 0.0;
    int count = 0;
    // QRect's bottom and right are the last row and column inside it, hence the <=. A rectangle at
    // y 20 with height 400 covers rows 20 to 419.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const double l = qGray(image.pixel(x, y));
            sum += l;
            squares += l * l;
            ++count;
        }
    RegionStats stats;
    stats.mean = sum / count;
    // On an even area rounding can leave the difference slightly below zero, and the root of that
    // would be NaN.
    stats.spread = std::sqrt(std::max(0.0, squares / count - stats.mean * stats.mean));
    return stats;
}

// Until the page's fade and the delayed calls are over.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // Timers and queued calls run in here, which a plain sleep would hold up. The short sleep
        // after it keeps the loop from spinning when nothing is pending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

class FullScreenPages : public testing::Test {
protected:
    // Supplies the folder names that the file dialog answers with and records the calls made to
    // it.
    ormel2test::ScriptedDialogs dialogs;
};

TEST_F(FullScreenPages, SetupPageShowsItsBoxOverThePageBehind)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    editor->attach(nullptr, 0, 0);
    // Opened first, so that the setup page has a page to lie over.
    rig.pages()->triggerAction(QStringLiteral("ShowDefaultPage"));
    rig.pages()->triggerAction(QStringLiteral("SetupPage"));
    auto* const page = qobject_cast<SetupPage*>(rig.pages()->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->CCLabel->text(), "MIDI ASSIGNMENTS");
    settle(1300);
    const QImage look = editortest::grabWidget(editor, QStringLiteral("SetupPage"));
    ASSERT_EQ(look.size(), QSize(860, 537));
    // The box (at 281, 105 in the page) has the buttons and the label on it.
    const RegionStats box = statsOf(look, QRect(281 + 100, 105 + 90, 90, 100));
    // Covers x 20 to 219, which ends left of the box's edge at 281, so it samples the page behind.
    const RegionStats around = statsOf(look, QRect(20, 20, 200, 400));
    // A flat fill would have a spread of 0, so this needs something drawn on the box, while the
    // next check needs the box to differ in brightness from its surroundings.
    EXPECT_GT(box.spread, 8.0);
    EXPECT_GT(std::abs(box.mean - around.mean), 4.0);
}

TEST_F(FullScreenPages, MissingContentPageLocatesTheContent)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->instrumentController(), nullptr);
    // The rig's settings start in an empty temporary folder, so no content is known, and the page
    // below comes up without any action being triggered.
    ASSERT_TRUE(editor->instrumentController()->contentMissing());
    editor->attach(nullptr, 0, 0);
    auto* const page = qobject_cast<MissingContentPage*>(rig.pages()->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(editor->Footer->isEnabled());
    // No folder stored: the default folder without the product's folder.
    const QString defaultLocation = QString::fromStdString(rig.programFiles()) + QStringLiteral("/Kivvora");
    EXPECT_EQ(page->location(), defaultLocation);
    EXPECT_EQ(page->Label->layer(2).text, defaultLocation);
    EXPECT_EQ(page->Label->layer(1).text, "PLEASE LOCATE THE CONTENT FILE \"Ormel2.big\"");
    settle(1300);
    const QImage look = editortest::grabWidget(editor, QStringLiteral("MissingContentPage"));
    // The dialog box is centred in the page frame, with light text on it.
    const RegionStats box = statsOf(look, page->kzFrame_1->geometry().adjusted(40, 80, -40, -140));
    const RegionStats corner = statsOf(look, QRect(5, 5, 60, 60));
    EXPECT_GT(box.spread, 10.0);
    EXPECT_GT(std::abs(box.mean - corner.mean), 4.0);

    // A folder without the archive: the page stays, nothing is stored.
    ormel2test::TempDir empty;
    const QString emptyFolder = QString::fromStdString(empty.path());
    // Leaves exactly one scripted answer in the list, whatever was there before.
    dialogs.fileNames.assign(1, emptyFolder);
    page->browseButton->click();
    EXPECT_EQ(page->location(), emptyFolder);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "Choose Content Location");
    // Gives a delayed page switch time to happen, so that finding the same page afterwards means
    // something.
    settle(300);
    EXPECT_EQ(rig.pages()->currentPage(), page);
    EXPECT_FALSE(editor->Footer->isEnabled());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Content")));

    // A folder with the archive, chosen with a trailing '/' left off as the dialog gives it.
    ormel2test::TempDir content;
    ormel2test::writeFile(content.file("Ormel2.big"), ormel2test::demoArchive());
    const QString contentFolder = QString::fromStdString(content.path());
    dialogs.fileNames.assign(1, contentFolder);
    // The page may be gone after the switch, so the checks below ask the settings, the page
    // controller and the editor instead.
    page->browseButton->click();
    settle(300);
    EXPECT_EQ(QSettings().value(QStringLiteral("Content")).toString(), contentFolder);
    EXPECT_EQ(rig.pages()->currentPageClass(), "MainPage");
    EXPECT_TRUE(editor->Footer->isEnabled());
}

TEST_F(FullScreenPages, LongLocationsAreElidedInTheMiddle)
{
    EditorRig rig;
    // Needs the application object that the rig creates, so it is declared after the rig and
    // destroyed before it.
    MissingContentPage page;
    // 6 + 160 + 4 = 170 characters, meant to be wider than the label.
    const QString longFolder = QStringLiteral("/start") + QString(40, QLatin1Char('x')).repeated(4) + "/end";
    page.setLocationText(longFolder);
    // The full path is kept; the shortening touches just the text in layer 2.
    EXPECT_EQ(page.location(), longFolder);
    const QString shown = page.Label->layer(2).text;
    EXPECT_TRUE(shown.startsWith(QLatin1String("/st"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QLatin1String("end"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // Measured with the label's own font, since a character count says nothing about the width in
    // pixels.
    EXPECT_LE(QFontMetrics(page.Label->font()).horizontalAdvance(shown), page.Label->width());
}

TEST_F(FullScreenPages, DialogStartsInTheNearestFolderThatIsThere)
{
    ormel2test::TempDir base;
    const QString there = QString::fromStdString(base.path());
    struct Case {
        QString stored;
        QString start;
    };
    // A folder that exists is its own start; with one or four missing levels below it, the start
    // is still the existing base folder.
    const Case cases[] = {
        {there, there},
        {there + "/gone", there},
        {there + "/a/b/c/d", there},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MissingContentPage::startFolder(c.stored), c.start) << c.stored.toStdString();
}

} // namespace
