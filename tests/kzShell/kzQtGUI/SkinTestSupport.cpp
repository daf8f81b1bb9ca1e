/*
 * Creates the one application object on first request and has a googletest global environment
 * delete it after the last test. Both sides share a file-level pointer, which is null before the
 * first request and again after teardown. The platform is prepared before the application is
 * constructed, because Qt picks its platform plugin at that moment.
 */
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/kzApplication.h"
#include "support/ScopedApplication.h"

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

// googletest takes ownership of the environment and deletes it, so the pointer here only serves to
// run the registration during static initialisation.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

kzApplication& skinTestApplication()
{
    // Qt refers to argc and argv for as long as the application object lives, so they must outlast
    // this call.
    static int argc = 1;
    static char name[] = "test_kzShell";
    static char* argv[] = {name, nullptr};
    if (!g_application) {
        prepareTestPlatform();
        g_application = new kzApplication(argc, argv);
    }
    return *g_application;
}

QImage grabWidget(QWidget* widget, const QString& name)
{
    return grabWidgetInto(widget, QStringLiteral("kzQtGUI"), name);
}

} // namespace ormel2test
