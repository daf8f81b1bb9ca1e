#pragma once

#include <QByteArray>

#include <cstdint>

namespace platform::win {

// The X11 counterpart of the mouse messages a modal dialog keeps from other
// windows (WM_LBUTTONDOWN .. WM_XBUTTONDBLCLK, the wheel among them; not
// WM_MOUSEMOVE): a core ButtonPress or ButtonRelease event (X delivers the
// wheel as buttons 4 to 7), as Qt's xcb platform hands it to native event
// filters ("xcb_generic_event_t"). True for such an event, with the window it
// was reported to; false for every other event, type or null message.
bool mouseButtonEventWindow(const QByteArray& eventType, const void* message, std::uint32_t* window);

} // namespace platform::win
