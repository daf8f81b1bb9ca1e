#include "SkinTestSupport.h"

#include <gtest/gtest.h>

namespace ormel2test {

namespace {

QApplication* g_application = nullptr;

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

QApplication& skinTestApplication()
{
    static int argc = 1;
    static char name[] = "test_kzShell";
    static char* argv[] = {name, nullptr};
    if (!g_application)
        g_application = new QApplication(argc, argv);
    return *g_application;
}

} // namespace ormel2test
