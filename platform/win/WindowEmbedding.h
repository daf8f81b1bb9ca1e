#pragma once

#include <cstdint>

namespace platform::win {

// Stand-ins for the window functions that put a window of this process into
// a host's window (GetWindowLongW and SetWindowLongW with GWL_STYLE,
// SetParent, MoveWindow). A handle is a native window id of Qt's platform
// (an X11 window with the xcb platform). The window handled must be a Qt
// window of this process that has its native window; a parent may be a Qt
// window too or any native window of another client, which Qt then wraps
// (QWindow::fromWinId) for as long as a window of this process lies in it.
// User-interface thread only.
using WindowHandle = std::uintptr_t;

constexpr int kGwlStyle = -16;
constexpr std::uint32_t kWsPopup = 0x80000000u;
constexpr std::uint32_t kWsChild = 0x40000000u;

// The style word last written for the window; 0 before any, or for another index.
std::uint32_t getWindowLongW(WindowHandle window, int index);
// Keeps the style word (native windows here have none to change) and answers the previous one.
std::uint32_t setWindowLongW(WindowHandle window, int index, std::uint32_t value);
// Makes parent the window's parent; 0 makes it stand on its own. Answers the
// previous parent, 0 when there was none or the call failed: a window that
// is not Qt's, a platform that cannot take foreign windows (the window then
// stays where it was).
WindowHandle setParent(WindowHandle window, WindowHandle parent);
// 0 when the window has no parent or is not Qt's.
WindowHandle getParent(WindowHandle window);
// Places the window at (x, y) inside its parent with that size; false for a
// window that is not Qt's. repaint asks for an update of its contents.
bool moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint);
// Foreign parents wrapped at the moment, for tests.
int foreignWindowCount();

} // namespace platform::win
