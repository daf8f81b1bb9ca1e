#include "editor/ShowAlertAction.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ShowAlertAction, ShowsAWarningWithItsTitleAndText)
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    ShowAlertAction action("incompatible settings", "Please upgrade!");
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal; close it from inside its own event loop.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    EXPECT_TRUE(action.trigger());
    EXPECT_EQ(title, "incompatible settings");
    EXPECT_EQ(text, "Please upgrade!");
    EXPECT_EQ(icon, QMessageBox::Warning);
}

TEST(ShowAlertAction, WithoutAnApplicationShowsNothing)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ShowAlertAction action("title", "text");
    EXPECT_FALSE(action.trigger());
}

} // namespace
