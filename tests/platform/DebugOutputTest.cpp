/*
 * Checks that a live DebugCapture collects the texts given to outputDebugString, with a null text
 * leaving no entry, and that they go to standard error again once the capture's scope has ended.
 */
#include "platform/win/DebugOutput.h"

#include "support/DebugCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugOutput, CaptureCollectsTextsAndRestoresStandardError)
{
    {
        ormel2test::DebugCapture capture;
        platform::win::outputDebugString("Strata load\n");
        platform::win::outputDebugString(nullptr);
        platform::win::outputDebugString("second\n");
        ASSERT_EQ(capture.texts().size(), 2u);
        EXPECT_TRUE(capture.contains("Strata load"));
        EXPECT_EQ(capture.all(), "Strata load\nsecond\n");
    }
    testing::internal::CaptureStderr();
    platform::win::outputDebugString("to stderr\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
}

} // namespace
