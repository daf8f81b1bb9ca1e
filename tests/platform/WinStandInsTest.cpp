// Stand-ins for the Windows calls of the widget toolkit.
#include "platform/win/FolderLocations.h"
#include "platform/win/KeyState.h"
#include "platform/win/NativeMouseFilter.h"
#include "platform/win/WindowMessages.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace platform::win;

TEST(NativeMouseFilter, ButtonPressesAndReleasesAreMouseButtonEvents)
{
    struct Case {
        const char* eventType;
        unsigned char code;
        bool button;
    };
    // X11 sets the top bit of the type in events sent by a client, so 0x84 is 0x80 + 4 and must
    // count as type 4. The last case has a matching code but another event type name, so both have
    // to agree.
    const Case cases[] = {
        {"xcb_generic_event_t", 4, true}, // ButtonPress, the wheel included
        {"xcb_generic_event_t", 5, true}, // ButtonRelease
        {"xcb_generic_event_t", 0x84, true}, // a ButtonPress sent by a client
        {"xcb_generic_event_t", 6, false}, // MotionNotify
        {"xcb_generic_event_t", 2, false}, // KeyPress
        {"xcb_generic_event_t", 7, false}, // EnterNotify
        {"windows_generic_MSG", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eventType << " " << int(c.code));
        // The event window is the 32-bit word at byte 12, in host order.
        unsigned char event[32] = {};
        event[0] = c.code;
        const std::uint32_t sent = 0x04a00017u;
        // Copied bytewise because a char array has no guaranteed alignment for a 32-bit access.
        std::memcpy(event + 12, &sent, sizeof sent);
        std::uint32_t window = 0;
        EXPECT_EQ(mouseButtonEventWindow(c.eventType, event, &window), c.button);
        // A refused event must leave the window at its initial 0.
        EXPECT_EQ(window, c.button ? sent : 0u);
    }
    std::uint32_t window = 0;
    EXPECT_FALSE(mouseButtonEventWindow("xcb_generic_event_t", nullptr, &window));
}

Qt::KeyboardModifiers shiftAndAlt()
{
    return Qt::ShiftModifier | Qt::AltModifier;
}

TEST(KeyState, ModifierKeysReadFromTheInstalledSource)
{
    setKeyModifierSource(&shiftAndAlt);
    // As in Windows, a held key sets the top bit of a signed 16-bit value, which makes it
    // negative.
    EXPECT_LT(getAsyncKeyState(kVkShift), 0);
    EXPECT_EQ(getAsyncKeyState(kVkControl), 0);
    EXPECT_LT(getAsyncKeyState(kVkMenu), 0);
    EXPECT_EQ(getAsyncKeyState('A'), 0);
    // The source is shared by the whole process; left installed, it would make later tests see
    // Shift and Alt held.
    setKeyModifierSource(nullptr);
    // No application object: nothing is down.
    if (!QCoreApplication::instance()) {
        EXPECT_EQ(getAsyncKeyState(kVkShift), 0);
    }
}

TEST(WindowMessages, RegisteredMessagesKeepTheirNumbersAndAreCounted)
{
    const unsigned repaint = registerWindowMessage("WM_TEST_REPAINT");
    EXPECT_NE(repaint, 0u);
    EXPECT_EQ(registerWindowMessage("WM_TEST_REPAINT"), repaint);
    const unsigned other = registerWindowMessage("WM_TEST_OTHER");
    EXPECT_NE(other, repaint);
    // 0 is the failure value, so an empty name gets no message number.
    EXPECT_EQ(registerWindowMessage(""), 0u);

    // Counts last as long as the process, so the two sends are measured as a difference from the
    // count before them.
    const long before = sentMessageCount(repaint);
    EXPECT_EQ(sendMessage(nullptr, repaint, 0, 0), 0);
    sendMessage(nullptr, repaint, 0, 0);
    EXPECT_EQ(sentMessageCount(repaint), before + 2);
    EXPECT_EQ(sentMessageCount(other), 0);
}

TEST(SpecialFolderLookup, ProgramFilesComeFromTheEnvironmentOthersFromXdg)
{
    const char* old = std::getenv("ProgramFiles");
    // Copied because setenv may invalidate the text that getenv points to; afterwards old serves
    // only to tell whether the variable was set.
    const std::string kept = old ? old : "";
    setenv("ProgramFiles", "C:\\Program Files", 1);
    for (int folder : {kProgramFilesFolder, kProgramFilesX86Folder}) {
        QString path;
        ASSERT_TRUE(getFolderPath(folder, &path)) << folder;
        // Both folders read the same variable, and the backslashes must come back as forward
        // slashes.
        EXPECT_EQ(path, QStringLiteral("C:/Program Files"));
    }
    // Refused lookups must leave the caller's string as it was.
    QString untouched = QStringLiteral("x");
    EXPECT_FALSE(getFolderPath(kCommonDocumentsFolder, &untouched));
    EXPECT_FALSE(getFolderPath(9999, &untouched));
    EXPECT_EQ(untouched, QStringLiteral("x"));
    for (int folder : {kAppDataFolder, kLocalAppDataFolder, kPersonalFolder}) {
        QString path;
        EXPECT_TRUE(getFolderPath(folder, &path)) << folder;
        EXPECT_FALSE(path.isEmpty()) << folder;
    }
    // An unset variable is removed again, since restoring it as "" would leave it set but empty.
    if (old)
        setenv("ProgramFiles", kept.c_str(), 1);
    else
        unsetenv("ProgramFiles");
}

} // namespace
