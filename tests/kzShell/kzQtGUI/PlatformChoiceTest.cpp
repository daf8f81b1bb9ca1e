// Which platform plug-in the application object starts on inside a host.
#include "kzShell/kzQtGUI/kzApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformChoice, TheDisplayWhereOneIsNamedElseHeadless)
{
    struct Case {
        const char* qpa;
        const char* display;
        const char* wayland;
        const char* chosen; // "" leaves the environment's choice
    };
    // A platform named in qpa wins over all else and yields the empty answer. After it comes
    // display, even where wayland is also named; wayland leads only without a display. A null
    // pointer means an unset variable and counts the same as an empty string.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "offscreen"},
        {"", "", "", "offscreen"},
        {nullptr, ":0", nullptr, "xcb;offscreen"},
        {nullptr, ":0", "wayland-0", "xcb;offscreen"},
        {nullptr, nullptr, "wayland-0", "wayland;xcb;offscreen"},
        {"offscreen", nullptr, nullptr, ""},
        {"xcb", ":1", nullptr, ""},
        {"minimal", nullptr, "wayland-0", ""},
    };
    for (const Case& c : cases) {
        // std::string must not be built from a null pointer, hence the choice of text for each
        // field.
        SCOPED_TRACE(std::string(c.qpa ? c.qpa : "(unset)") + " / " + (c.display ? c.display : "(unset)") + " / " +
            (c.wayland ? c.wayland : "(unset)"));
        EXPECT_EQ(kzChoosePlatform(c.qpa, c.display, c.wayland), QByteArray(c.chosen));
    }
}

} // namespace
