#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/kzApplication.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

namespace ormel2test {

namespace {

kzApplication* g_application = nullptr;

class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete g_application;
        g_application = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

kzApplication& skinTestApplication()
{
    static int argc = 1;
    static char name[] = "test_kzShell";
    static char* argv[] = {name, nullptr};
    if (!g_application) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Grabs compare pixels one to one.
        qputenv("QT_SCALE_FACTOR", "1");
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
        qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
        QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
        g_application = new kzApplication(argc, argv);
    }
    return *g_application;
}

QImage grabWidget(QWidget* widget, const QString& name)
{
    const QPixmap pixmap = widget->grab();
    EXPECT_EQ(pixmap.devicePixelRatio(), 1.0);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("output/kzQtGUI"));
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
    return image;
}

} // namespace ormel2test
