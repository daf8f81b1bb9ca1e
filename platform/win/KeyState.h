#pragma once

#include <Qt>

namespace platform::win {

// Stand-in for the physical key-state query (GetAsyncKeyState): the modifier
// keys as Qt last saw them, unless a test or tool installed its own source.
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkMenu = 18; // Alt

using KeyModifierSource = Qt::KeyboardModifiers (*)();

// Negative (high bit set) while the key is down, 0 otherwise; only the three
// modifier keys are known.
short getAsyncKeyState(int virtualKey);

// Null restores Qt's own modifier state.
void setKeyModifierSource(KeyModifierSource source);

} // namespace platform::win
