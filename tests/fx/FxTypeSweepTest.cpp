// Every effect type the factory builds runs the whole robustness grid.
#include "fx/FX.h"
#include "support/ListedEffects.h"
#include "tools/common/FxSweep.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class FxTypeSweep : public ::testing::TestWithParam<int> { };

TEST_P(FxTypeSweep, PassesTheGrid)
{
    const int type = GetParam();
    // The factory may return null for a listed type. The temporary pointer frees the probe at
    // once, and the skip leaves the test before the sweep starts.
    if (!std::unique_ptr<FX>(FX::create(type)))
        GTEST_SKIP() << "type " << type << " is not built";
    const ormel2test::FxSweepReport report = ormel2test::sweepEffectType(type);
    EXPECT_TRUE(report.clean()) << report;
}

// Each listed type becomes its own test, so one failing type does not hide the others.
INSTANTIATE_TEST_SUITE_P(Types, FxTypeSweep, ::testing::ValuesIn(fxtest::listedTypes()), fxtest::typeTestName);

} // namespace
