#include "platform/win/NativeMouseFilter.h"

#include <cstring>

namespace platform::win {

namespace {

// The X protocol's event layout: byte 0 the code (bit 7 marks a sent event),
// then detail, sequence, time and root; the event window at byte 12.
constexpr std::uint8_t kButtonPress = 4;
constexpr std::uint8_t kButtonRelease = 5;
constexpr std::uint8_t kSentEventBit = 0x80;
constexpr std::size_t kEventWindowOffset = 12;

} // namespace

bool mouseButtonEventWindow(const QByteArray& eventType, const void* message, std::uint32_t* window)
{
    if (!message || eventType != "xcb_generic_event_t")
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    const std::uint8_t code = bytes[0] & static_cast<std::uint8_t>(~kSentEventBit);
    if (code != kButtonPress && code != kButtonRelease)
        return false;
    if (window)
        std::memcpy(window, bytes + kEventWindowOffset, sizeof *window);
    return true;
}

} // namespace platform::win
