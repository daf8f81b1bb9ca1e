#pragma once

// The virtual key codes and modifier bits of a view's key events
// (IPlugView::onKeyDown and onKeyUp), as the published VST3 interfaces number them.

#include "platform/vst3/Base.h"

namespace vst3 {

enum VirtualKeyCodes : int16 {
    KEY_BACK = 1,
    KEY_TAB = 2,
    KEY_CLEAR = 3,
    KEY_RETURN = 4,
    KEY_PAUSE = 5,
    KEY_ESCAPE = 6,
    KEY_SPACE = 7,
    KEY_NEXT = 8,
    KEY_END = 9,
    KEY_HOME = 10,
    KEY_LEFT = 11,
    KEY_UP = 12,
    KEY_RIGHT = 13,
    KEY_DOWN = 14,
    KEY_PAGEUP = 15,
    KEY_PAGEDOWN = 16,
    KEY_SELECT = 17,
    KEY_PRINT = 18,
    KEY_ENTER = 19,
    KEY_SNAPSHOT = 20,
    KEY_INSERT = 21,
    KEY_DELETE = 22,
    KEY_HELP = 23,
    KEY_SHIFT = 54,
    KEY_CONTROL = 55,
    KEY_ALT = 56,
};

enum KeyModifier : int16 {
    kShiftKey = 1 << 0,
    kAlternateKey = 1 << 1,
    kCommandKey = 1 << 2,
    kControlKey = 1 << 3,
};

} // namespace vst3
