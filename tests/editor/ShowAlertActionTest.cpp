/*
 * Checks how an alert reaches the user: as a log line where no window can be seen, otherwise as a
 * message box that blocks nothing. On the headless platform trigger() takes the logging path, so
 * the box is examined by calling showBox() directly. The fixture builds an application for each of
 * its tests and removes it afterwards. The last test depends on that, as it requires that no
 * application object exists.
 */
#include "editor/ShowAlertAction.h"

#include "support/DebugCapture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An application object of the test's own, on the headless platform the
// tests run Qt on (QT_QPA_PLATFORM=offscreen); gone after the test.
class ShowAlertActionWithApplication : public testing::Test {
protected:
    void SetUp() override
    {
        // QApplication keeps referring to argc and argv for as long as it lives, so they must
        // outlast this function and are static.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        m_application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_application.reset(); }

    static int openBoxes()
    {
        int count = 0;
        // Closed boxes that still await deletion are not counted, because visibility is checked as
        // well as type.
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<QMessageBox*>(widget) && widget->isVisible();
        return count;
    }

    std::unique_ptr<QApplication> m_application;
};

TEST_F(ShowAlertActionWithApplication, AHeadlessPlatformGetsALogLineAndNoWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_FALSE(ShowAlertAction::hasDisplay());
    const ormel2test::DebugCapture log;
    // The line break and the spaces around it become a single space in the log, so the alert stays
    // on one line.
    ShowAlertAction action("incompatible settings", "The settings are newer. \n Please upgrade!");
    // Returns at once: nothing waits for a user who cannot see a window.
    EXPECT_TRUE(action.trigger());
    EXPECT_EQ(openBoxes(), 0);
    EXPECT_TRUE(log.contains("incompatible settings: The settings are newer. Please upgrade!\n")) << log.all();
}

TEST_F(ShowAlertActionWithApplication, TheBoxIsAWarningThatDoesNotBlockAndGoesWhenClosed)
{
    ShowAlertAction action("incompatible settings", "Please upgrade!");
    // The QPointer reads null once the box is deleted, which the end of the test relies on.
    const QPointer<QMessageBox> box = action.showBox();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->windowTitle(), "incompatible settings");
    EXPECT_EQ(box->text(), "Please upgrade!");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box->parent(), nullptr);

    // Its corner lies 150 by 50 pixels up and left of the screen's centre.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // At a width of 301 the left edge comes to 150 - 150 = 0; anything narrower would push the box
    // off the screen. A screen of 800 by 600 at the origin gives the position (249, 249).
    ASSERT_GT(screen.width(), 300);
    EXPECT_EQ(box->pos(),
        QPoint(screen.left() + (screen.width() - 1) / 2 - 150, screen.top() + (screen.height() - 1) / 2 - 50));

    box->close();
    // No event loop runs here, so the deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

TEST_F(ShowAlertActionWithApplication, WithoutAnEditorTheAlertIsLogged)
{
    const ormel2test::DebugCapture log;
    ShowAlertAction action("title", "text");
    // An editor counts as present until the action is told otherwise.
    EXPECT_TRUE(action.editorPresent());
    action.setEditorPresent(false);
    EXPECT_TRUE(action.trigger());
    EXPECT_EQ(openBoxes(), 0);
    EXPECT_TRUE(log.contains("title: text")) << log.all();
}

TEST(ShowAlertAction, WithoutAnApplicationTheAlertIsLogged)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const ormel2test::DebugCapture log;
    ShowAlertAction action("title", "text");
    EXPECT_FALSE(ShowAlertAction::hasDisplay());
    // Qt cannot create a widget without an application object, so showBox() returns null here and
    // trigger() falls back to the log.
    EXPECT_EQ(action.showBox(), nullptr);
    EXPECT_TRUE(action.trigger());
    EXPECT_TRUE(log.contains("title: text")) << log.all();
}

} // namespace
