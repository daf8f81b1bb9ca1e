#include "support/ScopedApplication.h"

#include "kzShell/kzQtGUI/kzApplication.h"

namespace ormel2test {

namespace {

int g_argc = 1;
char g_name[] = "ormel2-test";
char* g_argv[] = {g_name, nullptr};

} // namespace

ScopedApplication::ScopedApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Grabs compare pixels one to one.
    qputenv("QT_SCALE_FACTOR", "1");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    g_argc = 1;
    m_owned = std::make_unique<kzApplication>(g_argc, g_argv);
}

ScopedApplication::~ScopedApplication() = default;

kzApplication* ScopedApplication::application() const
{
    return kzApplication::instance();
}

} // namespace ormel2test
