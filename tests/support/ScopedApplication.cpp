/*
 * Fixes Qt's platform and scaling through the environment, creates an application only when none
 * exists, and grabs widgets as images in one pixel format. The settings must precede the
 * application, because Qt reads them while constructing it.
 */
#include "support/ScopedApplication.h"

#include "kzShell/kzQtGUI/kzApplication.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace ormel2test {

namespace {

// Qt keeps references to argc and argv for the application's whole life, so they have static
// storage.
int g_argc = 1;
char g_name[] = "ormel2-test";
char* g_argv[] = {g_name, nullptr};

} // namespace

void prepareTestPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
}

QImage grabWidgetInto(QWidget* widget, const QString& folder, const QString& name)
{
    const QPixmap pixmap = widget->grab();
    // A wrong ratio marks the test as failed but does not stop it, so the image is still saved and
    // returned.
    EXPECT_EQ(pixmap.devicePixelRatio(), 1.0);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("output/") + folder);
    QDir().mkpath(path);
    image.save(path + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
    return image;
}

ScopedApplication::ScopedApplication()
{
    // Returning here leaves m_owned empty, so the destructor deletes nothing.
    if (QCoreApplication::instance())
        return;
    prepareTestPlatform();
    // Qt may lower argc when it strips arguments it recognises, so each new application starts
    // again from 1.
    g_argc = 1;
    m_owned = std::make_unique<kzApplication>(g_argc, g_argv);
}

// Defined here because unique_ptr needs the complete kzApplication type to delete it.
ScopedApplication::~ScopedApplication() = default;

kzApplication* ScopedApplication::application() const
{
    return kzApplication::instance();
}

} // namespace ormel2test
